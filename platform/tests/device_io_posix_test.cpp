// Without a drive on the build machine only the refusals can be checked: letters that name no
// CD device, and requests on handles that are not open.
#include "platform/posix/device_io_posix.h"

#include <gtest/gtest.h>

#include "platform/device_io.h"
#include "platform/pass_through.h"
#include "platform/posix/cd_devices.h"

namespace platform {
namespace {

TEST(PosixDeviceIoTest, LettersWithoutACdDeviceAreNoDrivesAndDoNotOpen) {
  DeviceIo& devices = SystemDeviceIo();
  for (char letter : {'A', 'B', 'C', 'Z'}) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(devices.DriveType(letter), 1u);  // DRIVE_NO_ROOT_DIR
    EXPECT_EQ(devices.Open(letter, kGenericRead | kGenericWrite, kFileShareRead), kInvalidDevice);
    EXPECT_EQ(devices.LastError(), 31u);
  }
}

TEST(PosixDeviceIoTest, RequestsOnAnInvalidHandleFailWithInvalidHandle) {
  DeviceIo& devices = SystemDeviceIo();
  uint8_t block[kPassThroughBlockSize] = {};
  uint32_t returned = 99;
  EXPECT_FALSE(devices.Control(kInvalidDevice, kIoctlScsiPassThroughDirect, block, sizeof block,
                               block, sizeof block, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(devices.LastError(), kErrorInvalidHandle);
}

// The layer sends MODE SELECT without a direction; SG_IO must still carry its list out to the
// drive, or the block-size switch never arrives.
TEST(PosixDeviceIoTest, TheTransferDirectionOfARequest) {
  using posix::TransferDirection;
  struct Case {
    const char* name;
    uint8_t dataIn;
    uint32_t length;
    uint8_t opcode;
    TransferDirection direction;
  };
  const Case cases[] = {
      {"data in", kScsiIoctlDataIn, 2352, 0xBE, TransferDirection::FromDevice},
      {"data out", kScsiIoctlDataOut, 12, 0x15, TransferDirection::ToDevice},
      {"no data", kScsiIoctlDataIn, 0, 0x00, TransferDirection::None},
      {"unspecified, no data", kScsiIoctlDataUnspecified, 0, 0x1B, TransferDirection::None},
      {"unspecified MODE SELECT(6)", kScsiIoctlDataUnspecified, 12, 0x15,
       TransferDirection::ToDevice},
      {"unspecified MODE SELECT(10)", kScsiIoctlDataUnspecified, 16, 0x55,
       TransferDirection::ToDevice},
      {"unspecified READ TOC", kScsiIoctlDataUnspecified, 804, 0x43, TransferDirection::FromDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t cdb[6] = {c.opcode, 0, 0, 0, 0x0C, 0};
    EXPECT_EQ(posix::SgDirectionFor(c.dataIn, c.length, cdb, sizeof cdb), c.direction);
  }
}

TEST(PosixCdDevicesTest, DevicesStandForLettersFromDOnInTheirOrder) {
  struct Case {
    char letter;
    std::vector<int> numbers;
    const char* path;
  };
  const Case cases[] = {
      {'D', {0, 1}, "/dev/sr0"},
      {'e', {0, 1}, "/dev/sr1"},
      {'F', {0, 1}, ""},
      {'D', {2, 5}, "/dev/sr2"},
      {'E', {2, 5}, "/dev/sr5"},
      {'C', {0}, ""},
      {'A', {0}, ""},
      {'D', {}, ""},
      {'[', {0}, ""},
      {'Z', std::vector<int>(23, 7), "/dev/sr7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(posix::CdDevicePathFor(c.letter, c.numbers), c.path);
  }
}

TEST(PosixCdDevicesTest, TheHostComesFromTheDeviceLink) {
  EXPECT_EQ(posix::HostFromDeviceLink("../../../2:0:0:0"), 2);
  EXPECT_EQ(posix::HostFromDeviceLink("../../devices/pci0000:00/host6/target6:0:0/6:0:0:0"), 6);
  EXPECT_EQ(posix::HostFromDeviceLink("12:1:3:4"), 12);
  for (const char* bad : {"", "../../../host2", "2:0:0", "2:0:0:0x", "-1:0:0:0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(posix::HostFromDeviceLink(bad), std::nullopt);
  }
}

// Enumeration reaches adapters 0 to (number of different ports) - 1 only: ranks keep every
// drive within that range, whatever its host number.
TEST(PosixCdDevicesTest, PortsAreTheRanksOfTheHostsWithCdDevices) {
  struct Case {
    int host;
    std::vector<int> hosts;
    uint8_t port;
  };
  const Case cases[] = {
      {3, {3}, 0},       {6, {1, 6}, 1},    {1, {6, 1}, 0}, {6, {6, 1, 6}, 1},
      {0, {0, 4, 9}, 0}, {9, {0, 4, 9}, 2}, {5, {}, 0},     {5, {2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(posix::PortNumberFor(c.host, c.hosts), c.port);
  }
}

}  // namespace
}  // namespace platform
