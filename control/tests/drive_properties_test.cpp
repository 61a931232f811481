// The drive and track properties: clamps, the handle they re-create, letters, Eject.
#include <functional>

#include "control/tests/control_fixture.h"
#include "platform/mul_div.h"

namespace control {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Pointee;
using ::testing::Return;

using DrivePropertiesTest = ControlTest;

// Numbers are clamped to 1 up to the number of drives found: with two drives, 99 reads as 2 and -3
// as 1. The name follows the clamped number, and no error event is fired.
TEST_F(DrivePropertiesTest, DriveNumIsClampedToTheDrivesFound) {
  CreateWithTwoDrives();
  const struct {
    int32_t put;
    int32_t reads;
    const char* name;
  } cases[] = {{0, 1, "Drive One"},
               {-3, 1, "Drive One"},
               {2, 2, "Drive Two"},
               {99, 2, "Drive Two"},
               {1, 1, "Drive One"}};
  for (const auto& test : cases) {
    c().put_driveNum(test.put);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_driveNum), test.reads) << test.put;
    EXPECT_EQ(ReadText(c(), &RipvaneControl::get_driveName), test.name) << test.put;
  }
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(DrivePropertiesTest, DriveNumWithNoDrivesStaysOneWithAnEmptyName) {
  // With no drives the upper bound would be 0, yet the number stays at 1, so the name and letter
  // properties need answers of their own: an empty text and Z.
  Create({});
  c().put_driveNum(3);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_driveNum), 1);
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_driveName), "");
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_driveLetter), "Z:");
}

TEST_F(DrivePropertiesTest, DriveNumLogsTheZeroBasedIndex) {
  CreateWithTwoDrives();
  MarkLog();
  c().put_driveNum(99);
  // The parameter is logged as it came, 99, and the result as an index from zero: drive 2 is
  // logged as 1.
  EXPECT_THAT(LogLinesSinceMark(),
              ElementsAre("PutDriveNum Property. Parameter:  99", "Drive Num Set in: 1",
                          "PutDriveNum Property End.", ""));
  MarkLog();
  ReadText(c(), &RipvaneControl::get_driveName);
  EXPECT_THAT(LogLinesSinceMark(), ElementsAre("GetDriveName Property", "Drive:", "Drive Two",
                                               "GetDriveName Property End", ""));
}

// The exact lines each member writes around its value, from the entry line to the empty one.
TEST_F(DrivePropertiesTest, EveryMemberWritesItsOwnLines) {
  CreateWithTwoDrives();
  // Two tracks, so that putting track 9 below is clamped to 2 and the count reads 2.
  Access::SetAudioTracks(c(), {100, 200});
  EXPECT_CALL(disc, OpenCdHandle(_)).WillRepeatedly(Return(4));
  EXPECT_CALL(disc, CloseCdHandle(4)).WillRepeatedly(Return(1));
  EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillRepeatedly(Return(1));
  EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillRepeatedly(Return(1));
  int32_t n = 0;
  int16_t b = 0;
  // The rows share one control and run in order: the track number is read as 1 before a later row
  // puts it to 2. The texts are compared letter for letter, irregular capitals and full stops
  // included, and the empty string at the end is a line of its own.
  const struct {
    std::function<void(RipvaneControl&)> call;
    std::vector<std::string> lines;
  } cases[] = {
      {[&](RipvaneControl& r) { r.get_driveNum(&n); },
       {"GetDriveNum Property", "GetDriveNum Property end.", ""}},
      {[&](RipvaneControl& r) { r.get_driveCount(&n); },
       {"GetDriveCount Property", "GetDrivecount Property End", ""}},
      {[&](RipvaneControl& r) { r.get_driveReadType(&n); },
       {"GetDriveReadType Property", "GetDriveReadType Property End", ""}},
      {[&](RipvaneControl& r) { r.put_driveReadType(2); },
       {"PutDriveReadType Property. Parameter:  2", "Release CD Handle", "New Read Type:  2",
        "Create CD Handle", "PutDriveReadType Property end.", ""}},
      {[&](RipvaneControl& r) { r.get_driveSpeed(&n); },
       {"GetDriveSpeed Property", "GetDriveSpeed Property end", ""}},
      {[&](RipvaneControl& r) { r.get_driveSpinUpTime(&n); },
       {"GetDriveSpinUpTime Property", "GetDriveSpinUpTime Property end.", ""}},
      {[&](RipvaneControl& r) { r.put_driveSpinUpTime(-1); },
       {"PutDriveSpinUpTime Property. Parameter:  -1", "New drive spin up time set in:  0",
        "PutDriveSpinUpTime Property end.", ""}},
      {[&](RipvaneControl& r) { r.get_driveLockCDTrayDuringGrab(&b); },
       {"GetDriveLockCDTrayDuringGrab Property.", "GetDriveLockCDTrayDuringGrab Property end.",
        ""}},
      {[&](RipvaneControl& r) { r.put_driveLockCDTrayDuringGrab(kVariantTrue); },
       {"PutDriveLockCDTrayDuringGrab Property. Parameter:  -1",
        "PutDriveLockCDTrayDuringGrab Property end.", ""}},
      {[&](RipvaneControl& r) { r.get_grabUseExternalASPI(&b); },
       {"GetGrabUseExtrnalASPI Property.", "GetGrabUseExternalASPI Property end.", ""}},
      {[&](RipvaneControl& r) { r.put_grabUseExternalASPI(0); },
       {"PutGrabUseExternalASPI Property", "Release CD Handle", "UnloadSCSI Manager",
        "Load SCSI Manager", "Create CD Handle", "PutGrabUseExternalASPI Property end.", ""}},
      {[&](RipvaneControl& r) { r.get_trackNum(&n); },
       {"GetTrarckNum Property", "Track Num is: 1", "GetTrackNum Property end", ""}},
      {[&](RipvaneControl& r) { r.put_trackNum(9); },
       {"PutTrackNum Property. Parameter:  9", "Track Num is: 2", "PutTrackNum Property end.", ""}},
      {[&](RipvaneControl& r) { r.get_trackCount(&n); },
       {"GetTrackCount Property", "Track Count is 2", "GetTrackCount Property end.", ""}},
  };
  for (const auto& test : cases) {
    MarkLog();
    test.call(c());
    EXPECT_THAT(LogLinesSinceMark(), ElementsAreArray(test.lines)) << test.lines.front();
  }
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(DrivePropertiesTest, DriveSpeedKeepsOnlyTheFactorsADriveIsAskedFor) {
  CreateWithTwoDrives();
  // A speed is lowered to the nearest factor in the control's list: 3 gives 2, 7 gives 4, 50 gives
  // 48 and 63 gives 60. Values above 64 become 64, and zero or less becomes 1.
  const std::pair<int32_t, int32_t> cases[] = {{3, 2},   {2, 2},   {4, 4},   {7, 4},   {48, 48},
                                               {50, 48}, {63, 60}, {64, 64}, {65, 64}, {1000, 64},
                                               {1, 1},   {0, 1},   {-5, 1},  {12, 12}};
  for (const auto& [put, reads] : cases) {
    c().put_driveSpeed(put);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_driveSpeed), reads) << put;
  }
}

TEST_F(DrivePropertiesTest, DriveSpeedAboveTheTopLogsNothingMore) {
  CreateWithTwoDrives();
  MarkLog();
  c().put_driveSpeed(65);
  // Above 64 the log ends after the entry line, without the new speed or the closing lines. The
  // value is still set, as the table of speeds above shows for 65.
  EXPECT_THAT(LogLinesSinceMark(), ElementsAre("PutDriveSpeed Property. Parameter:  65"));
  MarkLog();
  c().put_driveSpeed(7);
  EXPECT_THAT(LogLinesSinceMark(),
              ElementsAre("PutDriveSpeed Property. Parameter:  7", "New drive speed is:  4",
                          "PutDriveSpeed Property end.", ""));
}

TEST_F(DrivePropertiesTest, SpinUpTimeIsClampedToTenMinutes) {
  CreateWithTwoDrives();
  // The time is in milliseconds, so ten minutes are 600000. Negative values become 0, and both
  // bounds themselves are accepted.
  const std::pair<int32_t, int32_t> cases[] = {
      {-1, 0}, {0, 0}, {700000, 600000}, {600000, 600000}, {250, 250}};
  for (const auto& [put, reads] : cases) {
    c().put_driveSpinUpTime(put);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_driveSpinUpTime), reads) << put;
  }
}

TEST_F(DrivePropertiesTest, OnlyVariantTrueCountsAsTrue) {
  CreateWithTwoDrives();
  // Only -1 is a variant true. A C-style 1 is stored as false, as is another nonzero value such as
  // -2, so a host must not pass a plain 1 to switch the lock on.
  const std::pair<int16_t, int16_t> cases[] = {
      {kVariantTrue, kVariantTrue}, {1, kVariantFalse}, {0, kVariantFalse}, {-2, kVariantFalse}};
  for (const auto& [put, reads] : cases) {
    c().put_driveLockCDTrayDuringGrab(put);
    EXPECT_EQ(ReadFlag(c(), &RipvaneControl::get_driveLockCDTrayDuringGrab), reads) << put;
  }
}

TEST_F(DrivePropertiesTest, DriveReadTypeReCreatesTheHandleWithItsLowByte) {
  Create({MakeDrive(0, 1, 0, "First"), MakeDrive(2, 5, 1, "Second")});
  // The second drive has its own adapter, target and lun, so the request below shows that the
  // handle is opened for the selected drive and not for the first.
  c().put_driveNum(2);
  {
    InSequence order;
    EXPECT_CALL(
        disc,
        OpenCdHandle(Pointee(::testing::AllOf(
            Field(&disc::CdHandleRequest::adapter, 2), Field(&disc::CdHandleRequest::target, 5),
            Field(&disc::CdHandleRequest::lun, 1), Field(&disc::CdHandleRequest::readType, 5),
            Field(&disc::CdHandleRequest::compareFrames, 0),
            Field(&disc::CdHandleRequest::overlapFrames, 0)))))
        .WillOnce(Return(4));
    // A second change releases the first handle before the new one is opened.
    EXPECT_CALL(disc, CloseCdHandle(4)).WillOnce(Return(1));
    // The low byte of 0x1234 is 0x34, as that of 0x105 is 5: the request gets the low byte, while
    // the property keeps the whole number.
    EXPECT_CALL(disc, OpenCdHandle(Pointee(Field(&disc::CdHandleRequest::readType, 0x34))))
        .WillOnce(Return(6));
  }
  c().put_driveReadType(0x105);
  EXPECT_EQ(Access::CdHandle(c()), 4);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_driveReadType), 0x105);  // stored as it came
  c().put_driveReadType(0x1234);
  EXPECT_EQ(Access::CdHandle(c()), 6);
}

TEST_F(DrivePropertiesTest, DriveReadTypeWithoutAManagerOpensNothing) {
  Create({MakeDrive(0, 1, 0, "First")}, /*loaded=*/0);
  // The type is stored for later even though no handle can be opened now.
  c().put_driveReadType(disc::CDRT_READ10);  // the strict disc layer fails on OpenCdHandle
  EXPECT_EQ(Read(c(), &RipvaneControl::get_driveReadType), disc::CDRT_READ10);
  EXPECT_EQ(Access::CdHandle(c()), disc::kNoCdHandle);
}

TEST_F(DrivePropertiesTest, GrabUseExternalAspiSwitchesTheManager) {
  CreateWithTwoDrives();
  GiveHandle(3);
  Access::SetLastErrorNum(c(), INVALIDOPERATION);
  {
    // The handle must go before the manager that serves it, and the old manager must be unloaded
    // with the old setting before the new one is loaded with the new one. Only then can a handle
    // be opened again.
    InSequence order;
    EXPECT_CALL(disc, CloseCdHandle(3)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));  // under the old setting
    EXPECT_CALL(disc, ManageScsiManager(1, 1)).WillOnce(Return(1));
    EXPECT_CALL(disc, OpenCdHandle(Pointee(Field(&disc::CdHandleRequest::target, 2))))
        .WillOnce(Return(7));
  }
  c().put_grabUseExternalASPI(kVariantTrue);
  EXPECT_EQ(ReadFlag(c(), &RipvaneControl::get_grabUseExternalASPI), kVariantTrue);
  EXPECT_EQ(Access::CdHandle(c()), 7);
  // Switching clears the error code that was left from an earlier call.
  EXPECT_EQ(Access::LastErrorNum(c()), NOERRORS);
  // The drive list stays as construction found it.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_driveCount), 2);
}

TEST_F(DrivePropertiesTest, AFailedManagerLoadUnderTheNewSettingIsNotReported) {
  CreateWithTwoDrives();
  {
    InSequence order;
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
    // The load fails, and with no expectation for OpenCdHandle an attempt to open a handle would
    // fail the test.
    EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(0));
  }
  c().put_grabUseExternalASPI(1);  // a C-style true selects pass-through
  EXPECT_EQ(Access::ScsiManagerLoaded(c()), 0);
  EXPECT_THAT(sinks.fired, IsEmpty());
  c().Eject();
  // The failed load surfaces only here, at the first call that needs the manager.
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(ASPIDRIVER));
}

TEST_F(DrivePropertiesTest, TrackNumIsClampedToTheTrackTable) {
  CreateWithTwoDrives();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), 1);
  c().put_trackNum(5);
  // Without a table the number stays at 1 whatever is put.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), 1) << "no track table";
  Access::SetAudioTracks(c(), {100, 20000, 300});
  // With three tracks the range is 1 to 3: 5 becomes 3, and 0 and -1 become 1.
  const std::pair<int32_t, int32_t> cases[] = {{5, 3}, {0, 1}, {-1, 1}, {2, 2}};
  for (const auto& [put, reads] : cases) {
    c().put_trackNum(put);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), reads) << put;
  }
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackCount), 3);
}

TEST_F(DrivePropertiesTest, TrackSamplesAndDurationComeFromTheCurrentTrack) {
  CreateWithTwoDrives();
  // Without a track table both reads give 0 instead of an error.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackSamples), 0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackDuration), 0);
  Access::SetAudioTracks(c(), {75, 20000, 1});
  const struct {
    int32_t track;
    int32_t samples;
    int32_t duration;
  } cases[] = {{1, 44100, 1000}, {2, 11760000, 266667}, {3, 588, 13}};
  for (const auto& test : cases) {
    c().put_trackNum(test.track);
    MarkLog();
    EXPECT_EQ(Read(c(), &RipvaneControl::get_trackSamples), test.samples) << test.track;
    EXPECT_EQ(Read(c(), &RipvaneControl::get_trackDuration), test.duration) << test.track;
    EXPECT_THAT(LogLinesSinceMark(), IsEmpty()) << "these reads are not logged";
  }
}

TEST_F(DrivePropertiesTest, MulDivRoundsHalvesAwayFromZero) {
  const struct {
    // The product 11760000 * 1000 does not fit in 32 bits, so the intermediate value has to be
    // wider. 3 / 2 rounds to 2 and -3 / 2 to -2, and two negative signs cancel: 3.5 becomes 4. A
    // zero divisor and a result too large for 32 bits both return -1, which a caller cannot tell
    // from a true result of -1.
    int32_t n, num, den, result;
  } cases[] = {
      {11760000, 1000, 44100, 266667}, {3, 1, 2, 2},  {-3, 1, 2, -2}, {5, 1, 3, 2}, {1, 1, 0, -1},
      {0x7FFFFFFF, 2, 1, -1},          {-7, 1, -2, 4}};
  for (const auto& test : cases) {
    EXPECT_EQ(platform::MulDiv(test.n, test.num, test.den), test.result)
        << test.n << "*" << test.num << "/" << test.den;
  }
}

TEST_F(DrivePropertiesTest, DriveLetterIsTheNthCdRomVolume) {
  CreateWithTwoDrives();
  // Drive 2 is the second CD-ROM letter, F for D and F. With too few letters the answer is Z,
  // which is also the right letter in the last row, where Z is a CD-ROM itself.
  const struct {
    std::vector<char> cdRoms;
    int32_t drive;
    const char* letter;
  } cases[] = {{{'D', 'F'}, 1, "D:"},
               {{'D', 'F'}, 2, "F:"},
               {{'E'}, 2, "Z:"},
               {{}, 1, "Z:"},
               {{'A', 'Z'}, 2, "Z:"}};
  for (const auto& test : cases) {
    // Replaces the whole map, so the letters of the previous row do not carry over.
    devices.types = {{'C', 3}};  // a fixed disk in between counts for nothing
    for (char letter : test.cdRoms) devices.types[letter] = platform::kDriveCdRom;
    c().put_driveNum(test.drive);
    EXPECT_EQ(ReadText(c(), &RipvaneControl::get_driveLetter), test.letter) << test.drive;
  }
}

TEST_F(DrivePropertiesTest, DriveLetterWritesItsSixLines) {
  CreateWithTwoDrives();
  devices.types = {{'E', platform::kDriveCdRom}};
  MarkLog();
  ReadText(c(), &RipvaneControl::get_driveLetter);
  // The label and the letter are logged as two separate lines, and the drive number here counts
  // from one, unlike the index that put_driveNum logs.
  EXPECT_THAT(
      LogLinesSinceMark(),
      ElementsAre("GetDriveLetter Property", "Found volume letter, associated with Drive Num: 1",
                  "Letter:", "E:", "GetDriveLetter Property End.", ""));
}

TEST_F(DrivePropertiesTest, EjectChecksManagerHandleGrabAndLockInThatOrder) {
  CreateWithTwoDrives();
  // A fresh control has no handle yet.
  c().Eject();
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION));
  GiveHandle(2);
  // From here on a handle exists, and the grab flag is cleared before the lock is set, so each
  // refusal has one cause. The codes add up in the sink, which is why the last check lists three.
  Access::SetGrabActive(c(), 1);
  c().Eject();
  Access::SetGrabActive(c(), 0);
  Access::SetMediaChangeLock(c(), 1);
  c().Eject();
  Access::SetMediaChangeLock(c(), 0);
  EXPECT_THAT(sinks.ErrorCodes(),
              ElementsAre(INVALIDOPERATION, INVALIDOPERATION, INVALIDOPERATION));
}

TEST_F(DrivePropertiesTest, EjectUnlocksAndEjectsThroughTheHandle) {
  CreateWithTwoDrives();
  GiveHandle(2);
  Access::SetLastErrorNum(c(), INVALIDPARAM);
  {
    InSequence order;
    // The medium is unlocked before the eject command, since a drive refuses to eject a locked
    // medium. Both calls answer 4, a failure, and still no event is fired and the error code ends
    // as NOERRORS.
    EXPECT_CALL(disc, LockMedium(2, 0)).WillOnce(Return(4));  // results are ignored
    EXPECT_CALL(disc, StartStopUnit(2, 1, 0)).WillOnce(Return(4));
  }
  MarkLog();
  c().Eject();
  EXPECT_EQ(Access::LastErrorNum(c()), NOERRORS);
  EXPECT_THAT(sinks.fired, IsEmpty());
  EXPECT_THAT(LogLinesSinceMark(), ElementsAre("Eject Disk"));
}

TEST_F(DrivePropertiesTest, StatusFollowsGrabActive) {
  CreateWithTwoDrives();
  // Status mirrors the grab flag: 0 while idle, 1 while a track is being read.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
  Access::SetGrabActive(c(), 1);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 1);
  Access::SetGrabActive(c(), 0);
}

TEST_F(DrivePropertiesTest, ChangingDriveKeepsTheOldTrackCountAndHandle) {
  CreateWithTwoDrives();
  Access::SetAudioTracks(c(), {100, 200});
  GiveHandle(3);
  c().put_driveNum(2);  // the strict disc layer fails if the handle is touched
  // The table still describes the disc of the drive selected before; putting a drive number
  // neither reads a TOC nor opens a handle.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackCount), 2);
  EXPECT_EQ(Access::CdHandle(c()), 3);
}

}  // namespace
}  // namespace control
