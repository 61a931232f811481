// Construction and destruction: the values a fresh control holds, the log lines of both
// sequences, and what each sends to the disc layer.
#include <functional>

#include "control/tests/control_fixture.h"
#include "log/diagnostic_log.h"

namespace control {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;

using LifecycleTest = ControlTest;

// One row of the table below. The name is only streamed into the failure message, so a mismatch
// names its property instead of a loop index.
struct NumberRead {
  const char* name;
  std::function<void(RipvaneControl&, int32_t*)> read;
  int32_t expected;
};

TEST_F(LifecycleTest, FreshControlHoldsTheConstructionValues) {
  CreateWithTwoDrives();
  const NumberRead reads[] = {
      {"grabModePreset", [](RipvaneControl& r, int32_t* v) { r.get_grabModePreset(v); }, BURST},
      {"grabOnErrorRetries", [](RipvaneControl& r, int32_t* v) { r.get_grabOnErrorRetries(v); },
       20},
      {"grabOnErrorAction", [](RipvaneControl& r, int32_t* v) { r.get_grabOnErrorAction(v); }, CUT},
      {"sfmdGrabTime", [](RipvaneControl& r, int32_t* v) { r.get_sfmdGrabTime(v); }, 900000},
      {"sfmdCoolDownTime", [](RipvaneControl& r, int32_t* v) { r.get_sfmdCoolDownTime(v); }, 60000},
      {"driveSpeed", [](RipvaneControl& r, int32_t* v) { r.get_driveSpeed(v); }, 32},
      {"driveSpinUpTime", [](RipvaneControl& r, int32_t* v) { r.get_driveSpinUpTime(v); }, 1000},
      {"driveReadType", [](RipvaneControl& r, int32_t* v) { r.get_driveReadType(v); },
       disc::CDRT_ANY},
      {"Status", [](RipvaneControl& r, int32_t* v) { r.get_Status(v); }, 0},
      {"LastErrorNum", [](RipvaneControl& r, int32_t* v) { r.get_LastErrorNum(v); }, NOERRORS},
      {"driveNum", [](RipvaneControl& r, int32_t* v) { r.get_driveNum(v); }, 1},
      {"driveCount", [](RipvaneControl& r, int32_t* v) { r.get_driveCount(v); }, 2},
      {"trackNum", [](RipvaneControl& r, int32_t* v) { r.get_trackNum(v); }, 1},
      {"trackCount", [](RipvaneControl& r, int32_t* v) { r.get_trackCount(v); }, 0},
      {"trackSamples", [](RipvaneControl& r, int32_t* v) { r.get_trackSamples(v); }, 0},
      {"trackDuration", [](RipvaneControl& r, int32_t* v) { r.get_trackDuration(v); }, 0},
      {"cddbServerHTTPPort", [](RipvaneControl& r, int32_t* v) { r.get_cddbServerHTTPPort(v); },
       80},
      {"cddbTimeOut", [](RipvaneControl& r, int32_t* v) { r.get_cddbTimeOut(v); }, 4000},
  };
  for (const auto& read : reads) {
    // Refilled on each pass, so a getter that writes nothing leaves 12345 behind and the rows
    // expecting 0 cannot pass on a leftover value.
    int32_t value = 12345;
    read.read(c(), &value);
    EXPECT_EQ(value, read.expected) << read.name;
  }
  int16_t flag = 7;
  c().get_grabSafeMode(&flag);
  EXPECT_EQ(flag, kVariantTrue) << "grabSafeMode";
  c().get_driveLockCDTrayDuringGrab(&flag);
  EXPECT_EQ(flag, kVariantTrue) << "driveLockCDTrayDuringGrab";
  c().get_grabUseExternalASPI(&flag);
  EXPECT_EQ(flag, kVariantFalse) << "grabUseExternalASPI";

  std::string text;
  c().get_driveName(&text);
  EXPECT_EQ(text, "Drive One");
  c().get_cddbCGIScript(&text);
  EXPECT_EQ(text, "/~cddb/cddb.cgi");
  c().get_cddbAgentName(&text);
  EXPECT_EQ(text, "KestrinRipvane 1.06");
  // The four getters share one signature, so the braced list deduces a single member-pointer type.
  // A getter with another parameter type would not compile here.
  for (auto read : {&RipvaneControl::get_cddbInfoArtist, &RipvaneControl::get_cddbInfoAlbum,
                    &RipvaneControl::get_cddbInfoGenre, &RipvaneControl::get_cddbInfoTitle}) {
    // Without this reset, the empty string left by one getter would satisfy the check for the
    // next, even if that one wrote nothing.
    text = "untouched";
    (c().*read)(&text);
    EXPECT_EQ(text, "");
  }
  // A fresh control opens no handle of its own.
  EXPECT_EQ(Access::CdHandle(c()), disc::kNoCdHandle);
  EXPECT_EQ(Access::FramesPerRead(c()), 26);
  EXPECT_EQ(Access::OverlapFrames(c()), 0);
  EXPECT_EQ(Access::CompareFrames(c()), 0);
  EXPECT_EQ(Access::SyncMode(c()), 0);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

// An empty drive list is recorded in LastErrorNum but raises no event, so a host learns of it only
// by asking after construction.
TEST_F(LifecycleTest, NoDriveLeavesCountZeroAndInpDriverWithoutAnEvent) {
  Create({});
  int32_t value = 99;
  c().get_driveCount(&value);
  EXPECT_EQ(value, 0);
  c().get_LastErrorNum(&value);
  EXPECT_EQ(value, INPDRIVER);
  c().get_driveNum(&value);
  // The drive number stays 1 with no drives at all, so it does not prove that a drive exists; only
  // the count does.
  EXPECT_EQ(value, 1);
  std::string name = "untouched";
  c().get_driveName(&name);
  EXPECT_EQ(name, "");
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(LifecycleTest, AFailedManagerLoadIsReportedOnlyByLaterMembers) {
  // The drive is in the list, but the manager load answers 0. Construction still ends with
  // NOERRORS, and the failure first surfaces as ASPIDRIVER when Eject needs the manager.
  Create({MakeDrive(0, 1, 0, "Drive")}, /*loaded=*/0);
  int32_t value = 99;
  c().get_LastErrorNum(&value);
  EXPECT_EQ(value, NOERRORS);
  EXPECT_THAT(sinks.fired, IsEmpty());
  c().Eject();
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(ASPIDRIVER));
}

TEST_F(LifecycleTest, ConstructionWritesItsLogLines) {
  CreateWithTwoDrives();
  // The match covers the whole log in order, so adding, dropping or moving one line in the
  // constructor fails here. The nested PutDriveNum lines show the first drive being selected
  // through the property's own path: parameter 1 counts from one, and the stored number is 0.
  EXPECT_THAT(LogLines(), ElementsAreArray(std::vector<std::string>{
                              logging::LogBanner(),
                              "",
                              "Ripvane Constructor",
                              "Get Heap pointer...",
                              "Set internal variables",
                              "Load SCSI Manager, external ASPI = FALSE",
                              "Load SCSI Manager",
                              "Get Drive list",
                              "Found Drives:  2",
                              "Set curent Drive num in 1",
                              "PutDriveNum Property. Parameter:  1",
                              "Drive Num Set in: 0",
                              "PutDriveNum Property End.",
                              "",
                              "Set CDDB default parameters",
                              "Set default grab Mode Preset in BURST COPY",
                              "BURST",
                              "Set internal check media timer",
                              "Ripvane Constructor end",
                              "",
                          }));
}

TEST_F(LifecycleTest, ConstructionWithoutDrivesSkipsTheDriveSelection) {
  Create({});
  const auto lines = LogLines();
  // Guards the slice below: with fewer than ten lines, begin() + 10 would run past the end of the
  // vector. ASSERT stops the test, where EXPECT would carry on into it.
  ASSERT_GE(lines.size(), 10u);
  // Takes indexes 7 to 9. With two drives, five lines stand between the drive count and the CDDB
  // line; here the two are neighbours, so the selection did not run.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 7, lines.begin() + 10),
              ElementsAre("Get Drive list", "Found Drives:  0", "Set CDDB default parameters"));
}

TEST_F(LifecycleTest, ConstructionWithLoggingOffPausesPerLogCall) {
  // Has to be set before the control is created, because the constructor already makes log calls.
  logSetting = platform::FixedLogSetting(std::nullopt);
  CreateWithTwoDrives();
  EXPECT_FALSE(files.Exists("ripvane.log"));
  // The 18 log calls of construction, each a 10 ms pause.
  EXPECT_EQ(clock.TotalSlept(), 18u * logging::kLogOffPauseMs);
}

TEST_F(LifecycleTest, TheMediaCheckTimerIsAskedForWithTheNextIdentifierUntilGranted) {
  // Two refusals mean three requests, offering 1, 2 and 3, with only the last granted.
  timers.RefuseNext(2);
  CreateWithTwoDrives();
  const auto& sets = timers.SetCalls();
  ASSERT_EQ(sets.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sets[i].requestedId, i + 1);
    EXPECT_EQ(sets[i].intervalMs, kMediaCheckPeriodMs);
  }
  // The control has to keep the value the platform gave back, since that is what its destructor
  // passes to the kill call.
  const uint32_t granted = sets[2].granted;
  EXPECT_EQ(Access::TimerId(c()), granted);
  Destroy();
  // The granted identifier is the one killed, not the one asked for.
  EXPECT_THAT(timers.KillCalls(), ElementsAre(granted));
  EXPECT_EQ(timers.LiveCount(), 0u);
}

TEST_F(LifecycleTest, APlatformOutOfTimersLeavesTheControlUnwatchedInsteadOfHanging) {
  // Far more refusals than the test could use up, so the constructor must give up by itself. The
  // bound of 1000 below only proves that it stops, without fixing the number of attempts.
  timers.RefuseNext(1 << 30);
  CreateWithTwoDrives();
  const auto& sets = timers.SetCalls();
  ASSERT_FALSE(sets.empty());
  EXPECT_LT(sets.size(), 1000u);
  EXPECT_EQ(sets.back().requestedId, sets.size()) << "each request offers the next identifier";
  // Zero stands for no timer: it is not recorded as an error, and destruction must then make no
  // kill call.
  EXPECT_EQ(Access::TimerId(c()), 0u);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  Destroy();
  EXPECT_THAT(timers.KillCalls(), IsEmpty());
}

TEST_F(LifecycleTest, TheMonitorPointerFollowsTheNewestControlAndNeverOutlivesIt) {
  CreateWithTwoDrives();
  RipvaneControl* older = control_.get();
  EXPECT_EQ(monitor.Current(), older);
  // A second control takes the monitor over; the first one's end leaves it alone.
  auto first = std::move(control_);
  Create({MakeDrive(0, 0, 0, "Other")});
  RipvaneControl* newer = control_.get();
  EXPECT_EQ(monitor.Current(), newer);
  // Destroy acts on control_, so the swap puts the older control there while first keeps the newer
  // one alive.
  std::swap(first, control_);
  Destroy();
  // A control may clear the monitor only while the monitor still points to it. Clearing it
  // unconditionally would leave the newer control unwatched here.
  EXPECT_EQ(monitor.Current(), newer);
  control_ = std::move(first);
  Destroy();
  EXPECT_EQ(monitor.Current(), nullptr);
}

TEST_F(LifecycleTest, DestructionRestoresSpeedAndTrayThenReleasesAndUnloads) {
  CreateWithTwoDrives();
  GiveHandle(3);
  // Speed and tray are restored only when the state is not NoMedia, as the next test shows.
  Access::SetMediaState(c(), MediaIn);
  MarkLog();
  {
    // The order matters: speed and unlock go through handle 3, so they must come before its close,
    // and the manager is unloaded last.
    InSequence order;
    EXPECT_CALL(disc, SetCdSpeed(3, 44885u)).WillOnce(Return(1));
    EXPECT_CALL(disc, LockMedium(3, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, CloseCdHandle(3)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
  }
  // Read now, because the control no longer exists when the timer is checked.
  const uint32_t timer = Access::TimerId(c());
  control_.reset();
  EXPECT_THAT(
      LogLinesSinceMark(),
      ElementsAre("Ripvane Destructor", "Free internal check media timer",
                  "Restore CD Speed (Set Max Read Speed)...", "Restore Drive UnLock State...",
                  "Release CD Handle", "UnloadSCSI Manager", "Ripvane Destructor end"));
  EXPECT_FALSE(timers.IsLive(timer));
  EXPECT_EQ(files.OpenCount(), 0u);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(LifecycleTest, DestructionWithNoMediaSendsNeitherSpeedNorUnlock) {
  CreateWithTwoDrives();
  GiveHandle(3);
  Access::SetMediaState(c(), NoMedia);
  {
    InSequence order;
    // Closing the handle and unloading the manager do not depend on a disc being present.
    EXPECT_CALL(disc, CloseCdHandle(3)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
  }
  control_.reset();  // the strict disc layer fails on SetCdSpeed or LockMedium
}

TEST_F(LifecycleTest, DestructionWithoutTrayLockSendsOnlyTheSpeed) {
  CreateWithTwoDrives();
  c().put_driveLockCDTrayDuringGrab(kVariantFalse);
  {
    InSequence order;
    // The speed call goes out even without a handle, and an answer of 4 instead of 1 does not hold
    // up the unload. No close is expected, as there is no handle to close.
    EXPECT_CALL(disc, SetCdSpeed(disc::kNoCdHandle, 44885u)).WillOnce(Return(4));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
  }
  control_.reset();
}

TEST_F(LifecycleTest, DestructionReloadsAnUnhealthyManagerOnItsWay) {
  CreateWithTwoDrives();
  Access::SetMediaState(c(), NoMedia);
  ::testing::Mock::VerifyAndClearExpectations(&disc);
  // Clearing the mock also dropped the calls the fixture allows at any time, so they are allowed
  // again here.
  EXPECT_CALL(disc, SetLayerLogFile(_)).Times(::testing::AnyNumber());
  // The first health check fails; every later one passes.
  EXPECT_CALL(disc, IsScsiManagerHealthy()).WillOnce(Return(0)).WillRepeatedly(Return(1));
  {
    // The failed check unloads the manager, loads it again and opens handle 5, although the
    // control held none before. Destruction then has to close that new handle and unload a second
    // time, or the reload would leak both.
    InSequence order;
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(5));
    EXPECT_CALL(disc, CloseCdHandle(5)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
  }
  // Drops the pauses of construction, so the total below is the 500 ms of one reload; a second
  // reload would double it.
  clock.ClearSleeps();
  control_.reset();
  EXPECT_EQ(clock.TotalSlept(), 500u);
}

}  // namespace
}  // namespace control
