// Without a drive on the build machine only the refusals can be checked: letters that name no
// CD device, and requests on handles that are not open.
#include <gtest/gtest.h>

#include "platform/device_io.h"
#include "platform/pass_through.h"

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

}  // namespace
}  // namespace platform
