// A host that lets go of its control from inside an event handler: the member that fired goes
// on to its end on a live control, the sinks hear nothing more, and the destruction sequence
// runs once, when the call is over. Likewise for a timer procedure whose event handler lets go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "control/dispatch/held_timers.h"
#include "control/dispatch/hosted_control.h"
#include "control/tests/control_fixture.h"

namespace dispatch {
namespace {

using control::Access;
using control::EventId;
using control::RipvaneControl;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Return;

constexpr disc::CdHandle kHandle = 3;

// The doubles of the control's own tests, with a disc layer that answers everything well: what
// a construction or destruction asks of it is not the point here, only when and how often.
class ReleaseInEventTest : public ::testing::Test {
 protected:
  ReleaseInEventTest() {
    ON_CALL(disc, ManageScsiManager(_, _)).WillByDefault(Return(1));
    ON_CALL(disc, IsScsiManagerHealthy()).WillByDefault(Return(1));
    ON_CALL(disc, EnumerateDrives(_)).WillByDefault([](disc::DriveList& list) {
      list.count = 1;
      list.drives[0] = control::MakeDrive(1, 2, 0, "Drive One");
      return 1;
    });
    ON_CALL(disc, StartStopUnit(_, _, _)).WillByDefault(Return(1));
    ON_CALL(disc, LockMedium(_, _)).WillByDefault(Return(1));
    hosted = std::make_unique<HostedControl>(control::ControlServices{platform, disc, monitor});
  }

  size_t LogCount(const std::string& line) const {
    const auto lines = control::LogFileLines(files);
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

  platform::VirtualClock clock;
  platform::MemoryFiles files;
  platform::FixedLogSetting logSetting{std::string("Normal")};
  platform::InProcessLibraries libraries;
  control::FakeDeviceIo devices;
  control::FakeSystemInfo systemInfo;
  platform::VirtualCompletionEvents events{clock};
  platform::FakeTimers timers;
  platform::Platform platform{clock,   files,      logSetting, libraries,
                              devices, systemInfo, events,     timers};
  ::testing::NiceMock<control::MockDiscAccess> disc;
  control::MediaMonitorPointer monitor;
  std::unique_ptr<HostedControl> hosted;
};

enum class Trigger {
  BadPreset,  // the preset's put fires Error itself
  Disc,       // the disc layer fires the event in the middle of Eject, which then goes on
  Timer,      // the media-check timer finds the disc gone and fires MediaChange
};

TEST_F(ReleaseInEventTest, TheHostLetsGoInsideEachEvent) {
  struct Case {
    const char* what;
    EventId event;
    const char* name;  // as the sinks hear it
    Trigger trigger;
    void (*fireFromDisc)(RipvaneControl&);
  };
  const Case cases[] = {
      {"Error of a bad preset", EventId::Error, "Error", Trigger::BadPreset, nullptr},
      {"MediaChange of the timer", EventId::MediaChange, "MediaChange", Trigger::Timer, nullptr},
      {"Error", EventId::Error, "Error", Trigger::Disc,
       [](RipvaneControl& c) { Access::FireError(c, -15); }},
      {"GrabBlock", EventId::GrabBlock, "GrabBlock", Trigger::Disc,
       [](RipvaneControl& c) { Access::FireGrabBlock(c, 40); }},
      {"GrabRetry", EventId::GrabRetry, "GrabRetry", Trigger::Disc,
       [](RipvaneControl& c) { Access::FireGrabRetry(c); }},
      {"EndReadTrack", EventId::EndReadTrack, "EndReadTrack", Trigger::Disc,
       [](RipvaneControl& c) { Access::FireEndReadTrack(c, 1); }},
      {"CDDBQueryStatus", EventId::CDDBQueryStatus, "CDDBQueryStatus", Trigger::Disc,
       [](RipvaneControl& c) { Access::FireCDDBQueryStatus(c, 0); }},
      {"MediaChange", EventId::MediaChange, "MediaChange", Trigger::Disc,
       [](RipvaneControl& c) { Access::FireMediaChange(c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!hosted) {
      hosted = std::make_unique<HostedControl>(control::ControlServices{platform, disc, monitor});
    }
    Dispatcher* dispatcher = &hosted->Dispatch();
    const size_t destroyedBefore = LogCount("Ripvane Destructor");
    std::vector<std::string> heard;
    bool destroyedInHandler = true;
    FunctionSink releasing([&](const EventCall& event) {
      heard.push_back("releasing:" + std::string(event.name));
      if (event.dispid == static_cast<int32_t>(c.event) && hosted) {
        hosted.reset();
        destroyedInHandler = LogCount("Ripvane Destructor") != destroyedBefore;
      }
      return true;
    });
    FunctionSink later([&](const EventCall& event) {
      heard.push_back("later:" + std::string(event.name));
      return true;
    });
    hosted->Sinks().Advise(&releasing);
    hosted->Sinks().Advise(&later);

    RipvaneControl& core = hosted->Control();
    switch (c.trigger) {
      case Trigger::BadPreset:
        EXPECT_EQ(dispatcher->Put("grabModePreset", Value::I4(99)).status, DispatchStatus::Ok);
        break;
      case Trigger::Disc:
        Access::SetCdHandle(core, kHandle);
        EXPECT_CALL(disc, StartStopUnit(kHandle, 1, 0)).WillOnce([&core, &c] {
          c.fireFromDisc(core);
          return 1;
        });
        EXPECT_EQ(dispatcher->Call("Eject").status, DispatchStatus::Ok);
        break;
      case Trigger::Timer:
        // A disc was in; the drive no longer answers ready, and no handle can be made again.
        Access::SetCdHandle(core, kHandle);
        Access::SetMediaState(core, contract::MediaIn);
        EXPECT_CALL(disc, TestUnitReady(kHandle)).WillRepeatedly(Return(0));
        EXPECT_GE(timers.FireAll(), 1);
        break;
    }

    EXPECT_FALSE(hosted);
    EXPECT_FALSE(destroyedInHandler) << "the control went while its member still ran";
    // The rest of the event, and what the member or procedure fires after, reach no sink.
    EXPECT_THAT(heard, ElementsAre("releasing:" + std::string(c.name)));
    EXPECT_EQ(timers.LiveCount(), 0u) << "the destruction killed the timer";
    EXPECT_EQ(LogCount("Ripvane Destructor"), destroyedBefore + 1);
    EXPECT_EQ(control::LogFileLines(files).back(), "Ripvane Destructor end");
    ::testing::Mock::VerifyAndClearExpectations(&disc);
  }
}

TEST_F(ReleaseInEventTest, AHandlerCallingBackAfterTheReleaseStillReachesALiveControl) {
  Dispatcher* dispatcher = &hosted->Dispatch();
  CallResult inside;
  FunctionSink sink([&](const EventCall&) {
    if (!hosted) return true;
    hosted.reset();
    // The handler still holds the dispatcher it was given: the call goes through.
    inside = dispatcher->Get("grabModePreset");
    return true;
  });
  hosted->Sinks().Advise(&sink);
  dispatcher->Put("grabModePreset", Value::I4(-1));
  EXPECT_EQ(inside.status, DispatchStatus::Ok);
  EXPECT_EQ(inside.value, Value::I4(1));
  EXPECT_EQ(LogCount("Ripvane Destructor end"), 1u);
}

// A timer procedure has no host call around it: the timers that a hosted control asks for hold
// the control while their procedure runs.
std::shared_ptr<int>* g_owner = nullptr;
std::weak_ptr<int>* g_watch = nullptr;
bool g_aliveAfterRelease = false;
uint32_t g_ranWith = 0;

void ReleasingProc(uint32_t timerId) {
  g_ranWith = timerId;
  g_owner->reset();
  g_aliveAfterRelease = !g_watch->expired();
}

TEST(HeldTimersTest, TheOwnerOutlivesAProcedureThatLetsGoOfIt) {
  platform::FakeTimers system;
  auto owner = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owner;
  g_owner = &owner;
  g_watch = &watch;
  HeldTimers held(system);
  held.SetOwner(owner);

  const uint32_t id = held.SetTimer(1, 800, &ReleasingProc);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(system.IsLive(id));
  EXPECT_EQ(system.IntervalOf(id), 800u);
  EXPECT_EQ(system.FireAll(), 1);
  EXPECT_EQ(g_ranWith, id) << "the procedure gets the granted identifier";
  EXPECT_TRUE(g_aliveAfterRelease);
  EXPECT_TRUE(watch.expired()) << "let go once the procedure returned";

  // With its owner gone a late tick does nothing; a killed timer is gone from the system too.
  g_ranWith = 0;
  EXPECT_EQ(system.FireAll(), 1);
  EXPECT_EQ(g_ranWith, 0u);
  held.KillTimer(id);
  EXPECT_FALSE(system.IsLive(id));
  system.RefuseNext(1);
  EXPECT_EQ(held.SetTimer(2, 800, &ReleasingProc), 0u);
}

}  // namespace
}  // namespace dispatch
