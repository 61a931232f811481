// The media-check timer: what a tick does in each media state, the four outcomes of a change
// with their events, log lines, pauses and TOC attempts, the lock a change leaves, and the one
// timer a control keeps whatever a handler does.
#include <algorithm>
#include <string>
#include <vector>

#include "control/tests/control_fixture.h"

namespace control {
namespace {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;

constexpr disc::CdHandle kHandle = 3;
constexpr int kComplete = 1;
constexpr int kFailed = 4;

class MediaMonitorTest : public ControlTest {
 protected:
  // A control with a CdHandle on drive 1, in the given media state.
  void Watch(int16_t state) {
    CreateWithTwoDrives();
    GiveHandle(kHandle);
    Access::SetMediaState(c(), state);
    clock.ClearSleeps();
    MarkLog();
  }
  // One pass of the host's message loop.
  int Tick() { return timers.FireAll(); }
  int MediaChanges() const {
    return static_cast<int>(
        std::count_if(sinks.fired.begin(), sinks.fired.end(),
                      [](const auto& f) { return f.id == EventId::MediaChange; }));
  }
  // The lines that name what the host was told.
  std::vector<std::string> EventLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : LogLinesSinceMark()) {
      if (line.rfind("Send Event", 0) == 0 || line.rfind("No Event", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // READ TOC through `handle` fails until the `answersAt`-th attempt (0: never).
  void TocAnswersAt(disc::CdHandle handle, int answersAt) {
    auto& expectation = EXPECT_CALL(disc, ReadToc(handle, _));
    if (answersAt == 0) {
      expectation.WillRepeatedly(Return(kFailed));
      return;
    }
    expectation.Times(answersAt).WillRepeatedly([this, answersAt](disc::CdHandle, uint8_t*) {
      return ++tocReads_ == answersAt ? kComplete : kFailed;
    });
  }
  // Checks this round's disc calls and keeps what the fixture allows at any time.
  void EndRound() {
    sinks.onFire = nullptr;
    ::testing::Mock::VerifyAndClearExpectations(&disc);
    EXPECT_CALL(disc, SetLayerLogFile(_)).Times(AnyNumber());
    EXPECT_CALL(disc, IsScsiManagerHealthy()).Times(AnyNumber()).WillRepeatedly(Return(1));
    Destroy();
    sinks.fired.clear();
  }
  int tocReads_ = 0;
};

TEST_F(MediaMonitorTest, ATickOnlyLearnsTheStateUnlessItChangesBetweenNoMediaAndMediaIn) {
  const struct {
    int16_t before;
    int ready;  // what TEST UNIT READY answers
    int16_t after;
  } cases[] = {{Undetermined, kComplete, MediaIn},
               {Undetermined, kFailed, NoMedia},
               {MediaIn, kComplete, MediaIn},
               {NoMedia, kFailed, NoMedia}};
  CreateWithTwoDrives();
  GiveHandle(kHandle);
  for (const auto& test : cases) {
    Access::SetMediaState(c(), test.before);
    const uint32_t before = Access::TimerId(c());
    const uint32_t offered = timers.SetCalls().back().requestedId;
    EXPECT_CALL(disc, TestUnitReady(kHandle)).WillOnce(Return(test.ready));
    MarkLog();
    EXPECT_EQ(Tick(), 1);
    EXPECT_EQ(Access::MediaState(c()), test.after) << test.before << "/" << test.ready;
    EXPECT_THAT(LogLinesSinceMark(), ElementsAre("Test Drive Ready"));
    // Killed while the tick worked, then asked for again with the next identifier.
    EXPECT_EQ(timers.KillCalls().back(), before);
    EXPECT_EQ(timers.SetCalls().back().requestedId, offered + 1);
    EXPECT_TRUE(timers.IsLive(Access::TimerId(c())));
    EXPECT_EQ(timers.LiveCount(), 1u);
  }
  EXPECT_THAT(sinks.fired, IsEmpty());
  EXPECT_EQ(Access::MediaChangeLock(c()), 0);
}

TEST_F(MediaMonitorTest, NothingIsWatchedWhileATrackIsReadOrWithoutADriveAccess) {
  const struct {
    const char* name;
    int loaded;
    disc::CdHandle handle;
    int32_t grabActive;
  } cases[] = {{"a track is open", 1, kHandle, 1},
               {"no CdHandle yet", 1, disc::kNoCdHandle, 0},
               {"no ScsiManager", 0, kHandle, 0}};
  for (const auto& test : cases) {
    Create({MakeDrive(1, 2, 0, "Drive One")}, test.loaded);
    GiveHandle(test.handle);
    Access::SetMediaState(c(), MediaIn);
    Access::SetGrabActive(c(), test.grabActive);
    const uint32_t timer = Access::TimerId(c());
    MarkLog();
    // The strict disc layer fails on the readiness test; the timer stays as it was.
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Tick(), 1) << test.name;
    EXPECT_EQ(Access::TimerId(c()), timer) << test.name;
    EXPECT_TRUE(timers.KillCalls().empty() || timers.KillCalls().back() != timer) << test.name;
    EXPECT_THAT(LogLinesSinceMark(), IsEmpty()) << test.name;
    EXPECT_THAT(sinks.fired, IsEmpty()) << test.name;
    Access::SetGrabActive(c(), 0);
    Destroy();
  }
}

TEST_F(MediaMonitorTest, AnInsertionReadsTheTocUntilItAnswersAndReportsMediaInOnce) {
  const struct {
    const char* name;
    int answersAt;
    std::vector<std::string> lines;
  } cases[] = {
      {"at once", 1, {"Media Change! Parameter: 0", "Read TOC Success!", "Send Event: Media In"}},
      {"on the fourth attempt",
       4,
       {"Media Change! Parameter: 0", "Read TOC Success!", "Send Event: Media In"}},
      {"never", 0, {"Media Change! Parameter: 0", "Send Event: Media In"}}};
  for (const auto& test : cases) {
    Watch(NoMedia);
    Access::SetLastErrorNum(c(), INVALIDPARAM);
    tocReads_ = 0;
    EXPECT_CALL(disc, TestUnitReady(kHandle)).WillOnce(Return(kComplete));
    TocAnswersAt(kHandle, test.answersAt);
    Tick();
    std::vector<std::string> lines = {"Test Drive Ready"};
    lines.insert(lines.end(), test.lines.begin(), test.lines.end());
    EXPECT_THAT(LogLinesSinceMark(), ElementsAreArray(lines)) << test.name;
    const int failures = test.answersAt == 0 ? 500 : test.answersAt - 1;
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(failures, 220)) << test.name;
    EXPECT_EQ(MediaChanges(), 1) << test.name;
    EXPECT_EQ(Access::MediaState(c()), MediaIn) << test.name;
    EXPECT_EQ(Access::MediaChangeLock(c()), 1) << test.name;
    EXPECT_EQ(Access::LastErrorNum(c()), NOERRORS) << test.name;
    EXPECT_EQ(timers.LiveCount(), 1u) << test.name;
    EndRound();
  }
}

TEST_F(MediaMonitorTest, ALossOfReadinessEndsInOneOfThreeOutcomes) {
  const struct {
    const char* name;
    int reloaded;             // what the manager load of the reload answers
    disc::CdHandle reopened;  // the CdHandle the reload gets
    int answersAt;            // the READ TOC attempt that succeeds, 0: none of the 20
    std::vector<std::string> told;
    int16_t state;
    int16_t lock;
  } cases[] = {
      {"a bus reset: the TOC answers again",
       1,
       5,
       3,
       {"No Event: ReRead or Bus Reset!"},
       MediaIn,
       0},
      {"removed, the CdHandle re-created",
       1,
       5,
       0,
       {"Send Event: NoMedia", "Send Event: Media In"},
       NoMedia,
       1},
      {"removed, no CdHandle after the reload",
       0,
       disc::kNoCdHandle,
       0,
       {"Send Event: NoMedia", "Send Event: NoMedia", "Send Event: Media In"},
       NoMedia,
       1},
  };
  for (const auto& test : cases) {
    Watch(MediaIn);
    Access::SetLastErrorNum(c(), INVALIDPARAM);
    tocReads_ = 0;
    // Every event finds the timer armed again and the error cleared.
    std::vector<size_t> liveAtEvent;
    std::vector<int32_t> errorAtEvent;
    sinks.onFire = [&](EventId id, const EventArgument&) {
      if (id != EventId::MediaChange) return;
      liveAtEvent.push_back(timers.LiveCount());
      errorAtEvent.push_back(Access::LastErrorNum(c()));
    };
    {
      InSequence order;
      EXPECT_CALL(disc, TestUnitReady(kHandle)).WillOnce(Return(kFailed));
      EXPECT_CALL(disc, CloseCdHandle(kHandle)).WillOnce(Return(1));
      EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
      EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(test.reloaded));
      if (test.reloaded != 0) EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(test.reopened));
      EXPECT_CALL(disc, SetCdParameter(test.reopened, 0x24, 0)).WillOnce(Return(1));
    }
    TocAnswersAt(test.reopened, test.answersAt);
    Tick();

    EXPECT_THAT(EventLines(), ElementsAreArray(test.told)) << test.name;
    const int events = static_cast<int>(std::count_if(
        test.told.begin(), test.told.end(), [](const std::string& l) { return l[0] == 'S'; }));
    EXPECT_EQ(MediaChanges(), events) << test.name;
    EXPECT_EQ(liveAtEvent, std::vector<size_t>(events, 1u)) << test.name;
    EXPECT_EQ(errorAtEvent, std::vector<int32_t>(events, NOERRORS)) << test.name;
    EXPECT_EQ(Access::MediaState(c()), test.state) << test.name;
    EXPECT_EQ(Access::MediaChangeLock(c()), test.lock) << test.name;
    EXPECT_EQ(Access::CdHandle(c()), test.reopened) << test.name;
    EXPECT_EQ(timers.LiveCount(), 1u) << test.name;
    // 120 ms to settle, the reload's 500 ms, then 120 ms after each failed TOC attempt.
    const int failures = test.answersAt == 0 ? 20 : test.answersAt - 1;
    std::vector<uint32_t> sleeps = {120, 500};
    sleeps.insert(sleeps.end(), failures, 120);
    EXPECT_EQ(clock.Sleeps(), sleeps) << test.name;
    EndRound();
  }
}

TEST_F(MediaMonitorTest, ARemovalLogsTheReloadAndTheTocAttemptsInOrder) {
  Watch(MediaIn);
  {
    InSequence order;
    EXPECT_CALL(disc, TestUnitReady(kHandle)).WillOnce(Return(kFailed));
    EXPECT_CALL(disc, CloseCdHandle(kHandle)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(5));
    EXPECT_CALL(disc, SetCdParameter(5, 0x24, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, ReadToc(5, _)).Times(20).WillRepeatedly(Return(kFailed));
  }
  Tick();
  EXPECT_THAT(LogLinesSinceMark(),
              ElementsAre("Test Drive Ready", "Media Change! Parameter: 1", "Release CD Handle",
                          "UnloadSCSI Manager", "Load SCSI Manager", "Create CD Handle",
                          "Read CD TOC Structure", "Send Event: NoMedia", "Send Event: Media In"));
}

TEST_F(MediaMonitorTest, TheLockFailsEveryMemberUntilLiftedAndTheMonitorKeepsWatching) {
  Watch(NoMedia);
  EXPECT_CALL(disc, TestUnitReady(kHandle)).WillOnce(Return(kComplete));
  EXPECT_CALL(disc, ReadToc(kHandle, _)).WillOnce(Return(kComplete));
  Tick();
  ASSERT_EQ(Access::MediaChangeLock(c()), 1);
  sinks.fired.clear();

  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0x5A5A);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), 0x5A5A);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_driveNum), 0x5A5A);
  c().put_driveSpeed(4);
  c().put_trackNum(1);
  c().Eject();
  EXPECT_THAT(sinks.ErrorCodes(),
              ElementsAre(INVALIDOPERATION, INVALIDOPERATION, INVALIDOPERATION, INVALIDOPERATION,
                          INVALIDOPERATION, INVALIDOPERATION));
  EXPECT_EQ(Access::LastErrorNum(c()), INVALIDOPERATION);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackSamples), 0x5A5A);

  // Still watching: the disc leaving again is reported under the same lock.
  sinks.fired.clear();
  {
    InSequence order;
    EXPECT_CALL(disc, TestUnitReady(kHandle)).WillOnce(Return(kFailed));
    EXPECT_CALL(disc, CloseCdHandle(kHandle)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(kHandle));
    EXPECT_CALL(disc, SetCdParameter(kHandle, 0x24, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, ReadToc(kHandle, _)).Times(20).WillRepeatedly(Return(kFailed));
  }
  Tick();
  EXPECT_EQ(MediaChanges(), 2);
  EXPECT_EQ(Access::MediaChangeLock(c()), 1);

  // What RefreshCD does to the lock gives the members back.
  Access::SetMediaChangeLock(c(), 0);
  sinks.fired.clear();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
  // The monitor cleared the code before its last events.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

// A handler may stop and restart the timer as RefreshCD does, and let ticks run by pumping
// messages: afterwards the control still holds exactly one timer, the one it knows of.
TEST_F(MediaMonitorTest, AHandlerThatRestartsTheTimerOrPumpsLeavesOneTimer) {
  const struct {
    const char* name;
    int reloaded;
    disc::CdHandle reopened;
  } cases[] = {{"removed, the CdHandle re-created", 1, 5},
               {"removed, no CdHandle after the reload", 0, disc::kNoCdHandle}};
  for (const auto& test : cases) {
    Watch(MediaIn);
    int nestedTicks = 0;
    sinks.onFire = [&](EventId id, const EventArgument&) {
      if (id != EventId::MediaChange) return;
      Access::KillMediaCheckTimer(c());
      Access::KillMediaCheckTimer(c());  // a second kill is harmless
      Access::SetMediaChangeLock(c(), 0);
      Access::ArmMediaCheckTimer(c());
      Access::ArmMediaCheckTimer(c());  // and so is a second arm
      EXPECT_EQ(timers.LiveCount(), 1u) << test.name;
      Access::SetMediaChangeLock(c(), 1);
      // Without a CdHandle a tick inside the handler returns at once.
      if (Access::CdHandle(c()) == disc::kNoCdHandle) nestedTicks += Tick();
    };
    {
      InSequence order;
      EXPECT_CALL(disc, TestUnitReady(kHandle)).WillOnce(Return(kFailed));
      EXPECT_CALL(disc, CloseCdHandle(kHandle)).WillOnce(Return(1));
      EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
      EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(test.reloaded));
      if (test.reloaded != 0) EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(test.reopened));
      EXPECT_CALL(disc, SetCdParameter(test.reopened, 0x24, 0)).WillOnce(Return(1));
      EXPECT_CALL(disc, ReadToc(test.reopened, _)).Times(20).WillRepeatedly(Return(kFailed));
    }
    Tick();
    EXPECT_EQ(timers.LiveCount(), 1u) << test.name;
    EXPECT_TRUE(timers.IsLive(Access::TimerId(c()))) << test.name;
    if (test.reopened == disc::kNoCdHandle) {
      EXPECT_GT(nestedTicks, 0) << test.name;
    }
    EndRound();
    EXPECT_EQ(timers.LiveCount(), 0u) << test.name;
  }
}

}  // namespace
}  // namespace control
