// The control object built into the test over the core's doubles, so that every event can be
// fired where a member or the media-check timer fires it: a client that releases its only
// reference inside the handler leaves the member (or the timer procedure) to finish on a live
// object, and the destruction sequence runs once, when it is over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "control/com/ripvane_object.h"
#include "control/com/tests/com_test_support.h"
#include "control/com/tests/recording_sink.h"
#include "control/tests/control_fixture.h"

namespace control::com {

class RipvaneObjectTestAccess {
 public:
  static control::RipvaneControl& Core(IRipvane* object) {
    return *static_cast<RipvaneObject*>(object)->control_;
  }
};

}  // namespace control::com

namespace control::com::testing {
namespace {

using control::Access;
using control::RipvaneControl;
using ::testing::_;
using ::testing::Return;

constexpr disc::CdHandle kHandle = 3;

class ObjectReleaseTest : public ComTest, protected platform::testing::TestPlatform {
 protected:
  ObjectReleaseTest() : TestPlatform(std::string("Normal")) {
    ON_CALL(disc, ManageScsiManager(_, _)).WillByDefault(Return(1));
    ON_CALL(disc, IsScsiManagerHealthy()).WillByDefault(Return(1));
    ON_CALL(disc, EnumerateDrives(_)).WillByDefault([](disc::DriveList& list) {
      list.count = 1;
      list.drives[0] = control::MakeDrive(1, 2, 0, "Drive One");
      return 1;
    });
    ON_CALL(disc, StartStopUnit(_, _, _)).WillByDefault(Return(1));
    ON_CALL(disc, LockMedium(_, _)).WillByDefault(Return(1));
  }

  size_t LogCount(const std::string& line) const {
    const auto lines = control::LogFileLines(files);
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

  control::FakeDeviceIo devices;
  platform::Platform platform = Wire(devices);
  ::testing::NiceMock<control::MockDiscAccess> disc;
  control::MediaMonitorPointer monitor;
};

enum class Trigger {
  BadPreset,  // put_grabModePreset fires Error itself
  Disc,       // the disc layer fires the event in the middle of Eject, which then goes on
  Timer,      // the media-check timer finds the disc gone and fires MediaChange
};

TEST_F(ObjectReleaseTest, TheClientReleasesInsideEachEvent) {
  struct Case {
    const char* what;
    DISPID event;
    Trigger trigger;
    void (*fire)(RipvaneControl&);
  };
  const Case cases[] = {
      {"Error of a bad preset", 1, Trigger::BadPreset, nullptr},
      {"Error", 1, Trigger::Disc, [](RipvaneControl& c) { Access::FireError(c, -15); }},
      {"GrabBlock", 2, Trigger::Disc, [](RipvaneControl& c) { Access::FireGrabBlock(c, 40); }},
      {"EndReadTrack", 3, Trigger::Disc, [](RipvaneControl& c) { Access::FireEndReadTrack(c, 1); }},
      {"CDDBQueryStatus", 4, Trigger::Disc,
       [](RipvaneControl& c) { Access::FireCDDBQueryStatus(c, 0); }},
      {"GrabRetry", 5, Trigger::Disc, [](RipvaneControl& c) { Access::FireGrabRetry(c); }},
      {"MediaChange", 6, Trigger::Disc, [](RipvaneControl& c) { Access::FireMediaChange(c); }},
      {"MediaChange of the timer", 6, Trigger::Timer, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Com<IRipvane> control;
    ASSERT_EQ(S_OK, control::com::RipvaneObject::Create(nullptr, IID_IRipvane, control.OutVoid(),
                                                        {platform, disc, monitor}));
    RipvaneControl& core = control::com::RipvaneObjectTestAccess::Core(control.get());
    std::vector<Call> log;
    RecordingSink releasing(1, &log, S_OK), next(2, &log, S_OK);
    DWORD cookie = 0;
    {
      Com<IConnectionPointContainer> container;
      ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
      Com<IConnectionPoint> point;
      ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IRipvaneEvents, point.Out()));
      ASSERT_EQ(S_OK, point->Advise(&releasing, &cookie));
      ASSERT_EQ(S_OK, point->Advise(&next, &cookie));
    }
    const size_t destroyedBefore = LogCount("Ripvane Destructor");
    bool destroyedInHandler = true;
    releasing.onInvoke = [&] {
      if (!control || log.back().dispid != c.event) return;
      control.Reset();
      destroyedInHandler = LogCount("Ripvane Destructor") != destroyedBefore;
    };

    IRipvane* const called = control.get();
    switch (c.trigger) {
      case Trigger::BadPreset:
        EXPECT_EQ(S_OK, called->put_grabModePreset(static_cast<::GrabModePreset>(99)));
        break;
      case Trigger::Disc:
        Access::SetCdHandle(core, kHandle);
        EXPECT_CALL(disc, StartStopUnit(kHandle, 1, 0)).WillOnce([&core, &c] {
          c.fire(core);
          return 1;
        });
        EXPECT_EQ(S_OK, called->Eject());
        break;
      case Trigger::Timer:
        // A disc was in; the drive no longer answers ready, and no handle can be made again.
        Access::SetCdHandle(core, kHandle);
        Access::SetMediaState(core, contract::MediaIn);
        EXPECT_CALL(disc, TestUnitReady(kHandle)).WillRepeatedly(Return(0));
        EXPECT_GE(timers.FireAll(), 1);
        break;
    }

    EXPECT_FALSE(control) << "the handler ran";
    EXPECT_FALSE(destroyedInHandler) << "the object went while the core still ran";
    EXPECT_EQ(LogCount("Ripvane Destructor"), destroyedBefore + 1);
    EXPECT_EQ("Ripvane Destructor end", control::LogFileLines(files).back());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(2, log[1].sink) << "the next sink hears the same event";
    EXPECT_EQ(c.event, log[1].dispid);
    EXPECT_EQ(1u, releasing.refs);
    EXPECT_EQ(1u, next.refs);
    EXPECT_EQ(0u, timers.LiveCount()) << "the destruction killed the timer";
    ::testing::Mock::VerifyAndClearExpectations(&disc);
  }
}

// The timers the object hands the core keep it referenced while a procedure runs, and pass the
// system's identifier through.
CountingUnknown* g_owner = nullptr;
ULONG g_refsInProcedure = 0;
uint32_t g_ranWith = 0;

void CountingProc(uint32_t timerId) {
  g_ranWith = timerId;
  g_refsInProcedure = g_owner->refs;
}

TEST(ObjectTimersTest, AProcedureRunsWithTheOwnerReferenced) {
  platform::FakeTimers system;
  CountingUnknown owner;
  g_owner = &owner;
  control::com::ObjectTimers held(system, &owner);
  const uint32_t id = held.SetTimer(1, 800, &CountingProc);
  ASSERT_NE(0u, id);
  EXPECT_EQ(800u, system.IntervalOf(id));
  EXPECT_EQ(1, system.FireAll());
  EXPECT_EQ(id, g_ranWith);
  EXPECT_EQ(2u, g_refsInProcedure);
  EXPECT_EQ(1u, owner.refs);
  held.KillTimer(id);
  EXPECT_FALSE(system.IsLive(id));
  system.RefuseNext(1);
  EXPECT_EQ(0u, held.SetTimer(2, 800, &CountingProc));
}

}  // namespace
}  // namespace control::com::testing
