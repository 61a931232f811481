/*
 * Exercises emulated CD volumes through the calls a Win32 host makes: open a letter, send control
 * codes to the handle, read the last error, close. Fake SCSI targets stand behind the letters and
 * keep a list of the requests that reach them. A typical case scripts a target's reply or switches
 * on a failure, builds a block with Request, passes it through Send, and then checks the returned
 * block, the last error and the target's list. The fixture is built anew for each of its tests, so
 * a switched-on failure does not carry over. The last test builds its volumes from a whole bus
 * instead.
 */
#include "sim/virtual_volumes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "mmc/mmc.h"
#include "platform/pass_through.h"
#include "sim/tests/fake_scsi_target.h"

namespace sim {
namespace {

using platform::kGenericRead;
using platform::kGenericWrite;
using testing::CheckCondition;
using testing::FakeTarget;
using testing::NeverCompletes;
constexpr uint32_t kReadWrite = kGenericRead | kGenericWrite;

// The 80-byte block the pass-through variant sends: the request, then room for sense data.
struct Block {
  // The alignment is needed because request() views these bytes as a structure that contains a
  // pointer. Starting from zero leaves the fields that Request does not set at 0.
  alignas(8) uint8_t bytes[platform::kPassThroughBlockSize] = {};
  // Refers into the block itself, so a field changed here goes out with the next Send, and the
  // results of that Send are read back through the same call.
  platform::ScsiPassThroughDirect& request() {
    return *reinterpret_cast<platform::ScsiPassThroughDirect*>(bytes);
  }
  uint8_t* sense() { return bytes + platform::kPassThroughSenseOffset; }
};

Block Request(std::initializer_list<uint8_t> cdb, uint8_t dataIn, void* buffer, uint32_t length,
              uint8_t senseLength = 24) {
  Block block;
  auto& r = block.request();
  r.Length = platform::kPassThroughLength;
  r.CdbLength = static_cast<uint8_t>(cdb.size());
  // The Cdb field holds 16 bytes, so the command passed in must not be longer. The test of an
  // overlong command changes CdbLength afterwards instead.
  std::copy(cdb.begin(), cdb.end(), r.Cdb);
  r.DataIn = dataIn;
  // Only the pointer is stored. The caller's buffer must live until the block has been sent.
  r.DataBuffer = buffer;
  r.DataTransferLength = length;
  r.SenseInfoLength = senseLength;
  r.SenseInfoOffset = platform::kPassThroughSenseOffset;
  r.TimeOutValue = 5;
  return block;
}

// The same block serves as input and output, as the status and sense length are written back into
// the request. After a good command SenseInfoLength is 0, so a block sent again no longer asks for
// sense data unless the length is set anew.
bool Send(VirtualVolumes& volumes, platform::DeviceHandle device, Block& block) {
  uint32_t returned = 0;
  return volumes.Control(device, platform::kIoctlScsiPassThroughDirect, block.bytes,
                         sizeof block.bytes, block.bytes, sizeof block.bytes, &returned);
}

Block TestUnitReady() {
  return Request({0x00, 0, 0, 0, 0, 0}, platform::kScsiIoctlDataUnspecified, nullptr, 0);
}

class VirtualVolumesTest : public ::testing::Test {
 protected:
  // The numbers are port, path, target and LUN. They differ between the two volumes, so an answer
  // taken from the wrong one shows. The members declared below are already constructed when this
  // body runs.
  VirtualVolumesTest() {
    volumes.AddVolume('D', drive, VolumeAddress{2, 0, 1, 0});
    volumes.AddVolume('F', other, VolumeAddress{0, 1, 5, 3});
  }
  // The argument is the byte this target fills data-in buffers with. Sharing ownership lets a test
  // script the drive and inspect it while the volumes use it.
  std::shared_ptr<FakeTarget> drive = std::make_shared<FakeTarget>(0x5A);
  std::shared_ptr<FakeTarget> other = std::make_shared<FakeTarget>(0x6B);
  VirtualVolumes volumes;
};

// Lower-case 'f' must find the volume added as 'F'. E was neither added nor given a type, so it
// reports that there is no such root.
TEST_F(VirtualVolumesTest, DriveTypesOfLetters) {
  volumes.SetDriveType('C', 3);
  EXPECT_EQ(volumes.DriveType('D'), platform::kDriveCdRom);
  EXPECT_EQ(volumes.DriveType('f'), platform::kDriveCdRom);
  EXPECT_EQ(volumes.DriveType('C'), 3u);
  EXPECT_EQ(volumes.DriveType('E'), VirtualVolumes::kDriveNoRootDir);
}

TEST_F(VirtualVolumesTest, OpenSucceedsOnlyForCdLettersThatAllowTheAccess) {
  volumes.SetDriveType('C', 3);
  // Refuses just this combination of access rights. F still opens for reading alone, which is what
  // lets a host fall back from read/write.
  volumes.RefuseOpenAccess('F', kReadWrite);
  struct Case {
    char letter;
    uint32_t access;
    bool opens;
    uint32_t error;
  } cases[] = {
      {'D', kReadWrite, true, 0},
      {'D', kGenericRead, true, 0},
      {'C', kGenericRead, false, VirtualVolumes::kErrorFileNotFound},
      {'E', kGenericRead, false, VirtualVolumes::kErrorFileNotFound},
      {'F', kReadWrite, false, VirtualVolumes::kErrorAccessDenied},
      {'F', kGenericRead, true, 0},
  };
  for (const auto& c : cases) {
    const platform::DeviceHandle handle =
        volumes.Open(c.letter, c.access, platform::kFileShareRead);
    EXPECT_EQ(handle != platform::kInvalidDevice, c.opens)
        << c.letter << " " << std::hex << c.access;
    // The last error is compared only after a failed open; the 0 in the other rows is not checked.
    if (!c.opens) {
      EXPECT_EQ(volumes.LastError(), c.error) << c.letter;
    }
    ASSERT_FALSE(volumes.Calls().empty());
    // Refused opens are recorded as well, so the last entry belongs to the open just made, whether
    // or not it succeeded.
    const auto& call = volumes.Calls().back();
    EXPECT_EQ(call.kind, VirtualVolumes::CallKind::Open);
    EXPECT_EQ(call.letter, c.letter);
    EXPECT_EQ(call.access, c.access);
    EXPECT_EQ(call.succeeded, c.opens);
  }
  // Unlike RefuseOpenAccess, this takes no access mask: the read-only open that worked in the
  // table now fails, until AllowOpen lifts the refusal.
  volumes.RefuseOpen('D');
  EXPECT_EQ(volumes.Open('D', kGenericRead, 0), platform::kInvalidDevice);
  volumes.AllowOpen('D');
  EXPECT_NE(volumes.Open('D', kReadWrite, 0), platform::kInvalidDevice);
}

TEST_F(VirtualVolumesTest, AddressQueryReportsEachVolumesAddress) {
  struct Case {
    char letter;
    // The leading 8 is the structure's own Length: a 4-byte length and four one-byte fields. For D
    // the rest reads port 2, path 0, target 1, LUN 0.
    platform::ScsiAddress expected;
  } cases[] = {{'D', {8, 2, 0, 1, 0}}, {'F', {8, 0, 1, 5, 3}}};
  for (const auto& c : cases) {
    const auto handle = volumes.Open(c.letter, kGenericRead, 0);
    platform::ScsiAddress address{};
    address.Length = sizeof address;
    uint32_t returned = 0;
    ASSERT_TRUE(volumes.Control(handle, platform::kIoctlScsiGetAddress, nullptr, 0, &address,
                                sizeof address, &returned));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(address.Length, 8u);
    EXPECT_EQ(address.PortNumber, c.expected.PortNumber) << c.letter;
    EXPECT_EQ(address.PathId, c.expected.PathId);
    EXPECT_EQ(address.TargetId, c.expected.TargetId);
    EXPECT_EQ(address.Lun, c.expected.Lun);
  }
}

// The command is the same in all three rows, so the direction the drive sees can only come from
// the request's DataIn field.
TEST_F(VirtualVolumesTest, PassThroughInEachDirection) {
  const auto handle = volumes.Open('D', kReadWrite, 0);
  struct Case {
    uint8_t dataIn;
    DataDirection direction;
  } cases[] = {{platform::kScsiIoctlDataIn, DataDirection::In},
               {platform::kScsiIoctlDataOut, DataDirection::Out},
               {platform::kScsiIoctlDataUnspecified, DataDirection::None}};
  for (const auto& c : cases) {
    drive->seen.clear();
    std::array<uint8_t, 12> data{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    // Copied before sending, because the data-in row overwrites the buffer.
    const std::vector<uint8_t> before(data.begin(), data.end());
    auto block = Request({0x15, 0x10, 0, 0, 12, 0}, c.dataIn, data.data(), data.size());
    ASSERT_TRUE(Send(volumes, handle, block)) << int(c.dataIn);
    EXPECT_EQ(block.request().ScsiStatus, kStatusGood);
    // The request offered 24 bytes of sense room. A good command produces no sense, and the length
    // comes back as 0.
    EXPECT_EQ(block.request().SenseInfoLength, 0);
    ASSERT_EQ(drive->seen.size(), 1u);
    const auto& seen = drive->seen[0];
    EXPECT_EQ(seen.cdb, (std::vector<uint8_t>{0x15, 0x10, 0, 0, 12, 0}));
    EXPECT_EQ(seen.direction, c.direction) << int(c.dataIn);
    EXPECT_EQ(seen.dataLength, 12u);
    // Holds for the data-in row too: the target records the buffer as it was handed over, before
    // filling it.
    EXPECT_EQ(seen.dataOut, before);
    if (c.direction == DataDirection::In) {
      EXPECT_EQ(data[0], 0x5A);
      EXPECT_EQ(data[11], 0x5A);
    } else {
      EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), before);
    }
  }
}

// The drive has 18 bytes of sense to give, and the number copied is the smaller of that and the
// room offered: 24 gives 18, 8 gives 8, 0 gives 0.
TEST_F(VirtualVolumesTest, CheckConditionIsASuccessfulCallWithStatusTwoAndSense) {
  drive->reply = CheckCondition(mmc::kNotReady, mmc::kMediumNotPresent.asc, 0x01);
  const auto handle = volumes.Open('D', kReadWrite, 0);
  struct Case {
    uint8_t senseLength;
    uint8_t copied;
  } cases[] = {{24, 18}, {0, 0}, {8, 8}};
  for (const auto& c : cases) {
    auto block = TestUnitReady();
    block.request().SenseInfoLength = c.senseLength;
    // The marker byte reveals writes past the reported length. With room for 8, bytes 0 to 7 are
    // sense and bytes 8 to 23 must still be 0xEE.
    std::memset(block.sense(), 0xEE, 24);
    // The call itself succeeds, since the command was delivered and answered. The refusal by the
    // drive shows in ScsiStatus alone, so a host must look at both.
    ASSERT_TRUE(Send(volumes, handle, block)) << int(c.senseLength);
    EXPECT_EQ(block.request().ScsiStatus, kStatusCheckCondition);
    EXPECT_EQ(block.request().SenseInfoLength, c.copied);
    for (int i = 0; i < 24; ++i) {
      EXPECT_EQ(block.sense()[i], i < c.copied ? drive->reply.sense[i] : 0xEE)
          << int(c.senseLength) << " " << i;
    }
  }
}

// A change can be signalled by the drive or set on the volume by letter. Both must act alike: one
// pass-through fails without being delivered, and that failure uses the signal up.
TEST_F(VirtualVolumesTest, MediaChangeFailsExactlyTheNextPassThrough) {
  const auto handle = volumes.Open('D', kReadWrite, 0);
  for (bool fromDevice : {true, false}) {
    if (fromDevice) {
      drive->mediaChanged = true;
    } else {
      volumes.SignalMediaChanged('D');
    }
    drive->seen.clear();
    auto first = TestUnitReady();
    EXPECT_FALSE(Send(volumes, handle, first));
    EXPECT_EQ(volumes.LastError(), platform::kErrorMediaChanged);
    EXPECT_TRUE(drive->seen.empty()) << "the failed request never reached the drive";
    auto second = TestUnitReady();
    EXPECT_TRUE(Send(volumes, handle, second));
    // Just the second request is in the list, which was cleared before the first was sent.
    EXPECT_EQ(drive->seen.size(), 1u);
  }
}

TEST_F(VirtualVolumesTest, InvalidatedAndUnknownHandlesFailWithInvalidHandle) {
  const auto stale = volumes.Open('D', kReadWrite, 0);
  const auto fresh = volumes.Open('F', kReadWrite, 0);
  volumes.InvalidateHandle(stale);
  auto block = TestUnitReady();
  EXPECT_FALSE(Send(volumes, stale, block));
  EXPECT_EQ(volumes.LastError(), platform::kErrorInvalidHandle);
  // A handle value that Open did not give out here must fail in the same way as an invalidated
  // one.
  EXPECT_FALSE(Send(volumes, 0x7777, block));
  EXPECT_EQ(volumes.LastError(), platform::kErrorInvalidHandle);
  EXPECT_TRUE(Send(volumes, fresh, block));
  // The invalidated handle no longer counts as open, which leaves the one on F.
  EXPECT_EQ(volumes.OpenHandleCount(), 1);

  // Works by letter, where InvalidateHandle above took a single handle.
  volumes.InvalidateHandles('F');
  EXPECT_FALSE(Send(volumes, fresh, block));
  EXPECT_EQ(volumes.LastError(), platform::kErrorInvalidHandle);
  volumes.Close(fresh);
  EXPECT_FALSE(Send(volumes, fresh, block)) << "a closed handle is unknown";
  // Invalidation struck the handles that existed at that moment. The volume itself stays usable,
  // and a new open gives a working handle.
  const auto reopened = volumes.Open('F', kReadWrite, 0);
  EXPECT_TRUE(Send(volumes, reopened, block));
}

// Each failure is tied to one kind of request on one letter, so every refusal is paired with a
// similar request that must still work: the other probe on the same volume, or the same probe on
// the other volume.
TEST_F(VirtualVolumesTest, ConfiguredProbeFailures) {
  volumes.FailInquiry('D', true);
  volumes.FailAddressQuery('F', true, 1117);
  std::array<uint8_t, 100> inquiry{};
  // Builds a new block for each call, so results written back by one INQUIRY cannot affect the
  // next. The data lands in the shared array, whose content is not examined.
  auto inquire = [&](platform::DeviceHandle handle) {
    auto block = Request({0x12, 0, 0, 0, 100, 0}, platform::kScsiIoctlDataIn, inquiry.data(),
                         inquiry.size());
    return Send(volumes, handle, block);
  };
  auto address = [&](platform::DeviceHandle handle) {
    platform::ScsiAddress a{};
    uint32_t returned = 0;
    return volumes.Control(handle, platform::kIoctlScsiGetAddress, nullptr, 0, &a, sizeof a,
                           &returned);
  };
  const auto d = volumes.Open('D', kReadWrite, 0);
  const auto f = volumes.Open('F', kReadWrite, 0);
  EXPECT_FALSE(inquire(d));
  // FailInquiry was given no error code, and this is the one it reports. The address query reports
  // the 1117 it was given.
  EXPECT_EQ(volumes.LastError(), VirtualVolumes::kErrorNotSupported);
  EXPECT_TRUE(address(d));
  auto tur = TestUnitReady();
  EXPECT_TRUE(Send(volumes, d, tur)) << "only INQUIRY fails";
  EXPECT_TRUE(inquire(f));
  EXPECT_FALSE(address(f));
  EXPECT_EQ(volumes.LastError(), 1117u);

  // The switches act on handles that are already open: d and f are used again without reopening.
  volumes.FailInquiry('D', false);
  volumes.FailAddressQuery('F', false);
  EXPECT_TRUE(inquire(d));
  EXPECT_TRUE(address(f));
}

TEST_F(VirtualVolumesTest, MalformedRequestsAreRefusedBeforeTheDrive) {
  const auto handle = volumes.Open('D', kReadWrite, 0);
  std::array<uint8_t, 8> data{};
  struct Case {
    const char* name;
    // Breaks one field of a request that is otherwise good, so the refusal can be traced to that
    // field. For example, sense at offset 70 with 24 bytes of room would end at 94, past the
    // 80-byte block, and 17 command bytes exceed the 16 that fit.
    void (*spoil)(platform::ScsiPassThroughDirect&);
  } cases[] = {
      {"wrong length", [](platform::ScsiPassThroughDirect& r) { r.Length = 40; }},
      {"no command", [](platform::ScsiPassThroughDirect& r) { r.CdbLength = 0; }},
      {"command too long", [](platform::ScsiPassThroughDirect& r) { r.CdbLength = 17; }},
      {"unknown direction", [](platform::ScsiPassThroughDirect& r) { r.DataIn = 3; }},
      {"no buffer", [](platform::ScsiPassThroughDirect& r) { r.DataBuffer = nullptr; }},
      {"sense past the block", [](platform::ScsiPassThroughDirect& r) { r.SenseInfoOffset = 70; }},
  };
  for (const auto& c : cases) {
    auto block =
        Request({0x12, 0, 0, 0, 8, 0}, platform::kScsiIoctlDataIn, data.data(), data.size());
    c.spoil(block.request());
    EXPECT_FALSE(Send(volumes, handle, block)) << c.name;
    EXPECT_EQ(volumes.LastError(), VirtualVolumes::kErrorInvalidParameter) << c.name;
  }
  uint32_t returned = 0;
  // An unknown control code is told apart from a malformed request by its error: invalid function,
  // not invalid parameter.
  EXPECT_FALSE(volumes.Control(handle, 0x2D4800, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(volumes.LastError(), VirtualVolumes::kErrorInvalidFunction);
  // One check for all the requests above: none of them reached the drive.
  EXPECT_TRUE(drive->seen.empty());
}

// A command that never completes ends as a failed call with a last error. There is no SCSI status
// to report, unlike a CHECK CONDITION, where the call succeeds.
TEST_F(VirtualVolumesTest, AHungDriveTimesOut) {
  drive->reply = NeverCompletes();
  const auto handle = volumes.Open('D', kReadWrite, 0);
  auto block = TestUnitReady();
  EXPECT_FALSE(Send(volumes, handle, block));
  EXPECT_EQ(volumes.LastError(), VirtualVolumes::kErrorSemTimeout);
}

TEST_F(VirtualVolumesTest, EveryCallIsRecordedInOrder) {
  volumes.RefuseOpenAccess('D', kReadWrite);
  const auto refused = volumes.Open('D', kReadWrite, platform::kFileShareRead);
  const auto handle = volumes.Open('D', kGenericRead, platform::kFileShareRead);
  auto block = TestUnitReady();
  // The results of these calls are ignored, because the record they leave is what is being tested.
  Send(volumes, handle, block);
  platform::ScsiAddress address{};
  uint32_t returned = 0;
  volumes.Control(handle, platform::kIoctlScsiGetAddress, nullptr, 0, &address, sizeof address,
                  &returned);
  volumes.Close(handle);
  using K = VirtualVolumes::CallKind;
  const auto& calls = volumes.Calls();
  ASSERT_EQ(calls.size(), 5u);
  // The refused open is recorded with the handle value its caller received.
  EXPECT_TRUE(calls[0].kind == K::Open && calls[0].access == kReadWrite && !calls[0].succeeded &&
              calls[0].handle == refused);
  EXPECT_TRUE(calls[1].kind == K::Open && calls[1].access == kGenericRead && calls[1].succeeded);
  EXPECT_TRUE(calls[2].kind == K::Control &&
              calls[2].code == platform::kIoctlScsiPassThroughDirect && calls[2].succeeded &&
              calls[2].letter == 'D');
  EXPECT_TRUE(calls[3].kind == K::Control && calls[3].code == platform::kIoctlScsiGetAddress);
  // The entry for the close still names the letter, so it has to be found before the handle is
  // forgotten.
  EXPECT_TRUE(calls[4].kind == K::Close && calls[4].handle == handle && calls[4].letter == 'D');
  volumes.ClearCalls();
  EXPECT_TRUE(volumes.Calls().empty());
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

// There are 25 drives but just 23 letters from D to Z, so the last two drives get none, and their
// presence must not disturb the others.
TEST(VolumesFromBus, LettersFromDInBusOrderWithTheBusAddress) {
  VirtualBus bus;
  for (int i = 0; i < 25; ++i) {
    // The remainders give neighbouring drives different addresses. Drive 10, for example, becomes
    // letter N with port 1, target 10 and LUN 2. Its target fills data-in buffers with 10, which
    // identifies it below.
    bus.devices.push_back(BusDevice{static_cast<uint8_t>(i % 3), static_cast<uint8_t>(i),
                                    static_cast<uint8_t>(i % 8),
                                    std::make_shared<FakeTarget>(static_cast<uint8_t>(i))});
  }
  auto volumes = VolumesFromBus(bus);
  EXPECT_EQ(volumes->DriveType('C'), VirtualVolumes::kDriveNoRootDir);
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const int i = letter - 'D';
    ASSERT_EQ(volumes->DriveType(letter), platform::kDriveCdRom) << letter;
    const auto handle = volumes->Open(letter, kGenericRead, 0);
    platform::ScsiAddress address{};
    uint32_t returned = 0;
    ASSERT_TRUE(volumes->Control(handle, platform::kIoctlScsiGetAddress, nullptr, 0, &address,
                                 sizeof address, &returned));
    EXPECT_EQ(address.PortNumber, i % 3) << letter;
    // The bus address has no path part, so the volume reports 0.
    EXPECT_EQ(address.PathId, 0);
    EXPECT_EQ(address.TargetId, i) << letter;
    EXPECT_EQ(address.Lun, i % 8) << letter;
    std::array<uint8_t, 4> data{};
    auto block =
        Request({0x12, 0, 0, 0, 4, 0}, platform::kScsiIoctlDataIn, data.data(), data.size());
    ASSERT_TRUE(Send(*volumes, handle, block));
    // The address could be right while the requests went to another drive; the fill byte rules
    // that out.
    EXPECT_EQ(data[0], i) << "the volume is carried by its own drive";
  }
}

}  // namespace
}  // namespace sim
