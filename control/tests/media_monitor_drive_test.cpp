// The media-check timer against a virtual drive whose disc is taken out, put in, or whose bus is
// reset on a schedule: what the host is told, in what state the control is left, and RefreshCD
// giving the control back.
#include <functional>

#include "control/tests/virtual_bus_fixture.h"

namespace control {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class MediaMonitorDriveTest : public VirtualBusControlTest {
 protected:
  // One control with a CdHandle on a drive, which its first tick finds with or without a disc.
  RipvaneControl& Watched(bool withDisc) {
    drive = AddDrive(1, withDisc);
    InstallAspi();
    RipvaneControl& control = Create();
    OpenHandle(control);
    Tick();
    EXPECT_EQ(Access::MediaState(control), withDisc ? MediaIn : NoMedia);
    EXPECT_THAT(SinksOf(control).fired, IsEmpty()) << "the first tick only learns the state";
    return control;
  }
  // Ticks until the host has heard of a change, or a few more than any outcome needs.
  void TickUntilTold(RipvaneControl& control) {
    for (int tick = 0; tick < 6 && MediaChanges(SinksOf(control)) == 0; ++tick) Tick();
    Tick();  // and one more: nothing further is reported for the same change
  }

  std::shared_ptr<sim::VirtualDrive> drive;
};

TEST_F(MediaMonitorDriveTest, EachScriptedChangeEndsInItsOutcome) {
  const struct {
    const char* name;
    bool withDisc;
    std::function<void(sim::VirtualDrive&, platform::InProcessLibraries&)> script;
    std::vector<std::string> told;
    int16_t state;
    int16_t lock;
  } cases[] = {
      {"insert-after",
       false,
       [](sim::VirtualDrive& d, platform::InProcessLibraries&) {
         d.SetSpareDisc(ThreeTrackDisc());
         d.ScheduleInsertion(sim::Trigger::AfterMs(300));
       },
       {"Send Event: Media In"},
       MediaIn,
       1},
      {"reset-after, ready again while the drive access is reloaded",
       true,
       [](sim::VirtualDrive& d, platform::InProcessLibraries&) {
         d.ScheduleBusReset(sim::Trigger::AfterMs(300), 900);
       },
       {"No Event: ReRead or Bus Reset!"},
       MediaIn,
       0},
      {"remove-after",
       true,
       [](sim::VirtualDrive& d, platform::InProcessLibraries&) {
         d.ScheduleRemoval(sim::Trigger::AfterMs(300));
       },
       {"Send Event: NoMedia", "Send Event: Media In"},
       NoMedia,
       1},
      {"remove-after, and the driver library gone at the reload",
       true,
       [](sim::VirtualDrive& d, platform::InProcessLibraries& libraries) {
         d.ScheduleRemoval(sim::Trigger::AfterMs(300));
         libraries.Unregister(sim::kAspiLibraryName);
       },
       {"Send Event: NoMedia", "Send Event: NoMedia", "Send Event: Media In"},
       NoMedia,
       1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    rig.bus = {};
    RipvaneControl& control = Watched(test.withDisc);
    test.script(*drive, libraries);
    TickUntilTold(control);
    EXPECT_THAT(EventLines(), ElementsAreArray(test.told));
    EXPECT_EQ(MediaChanges(SinksOf(control)),
              static_cast<int>(std::count_if(test.told.begin(), test.told.end(),
                                             [](const std::string& l) { return l[0] == 'S'; })));
    EXPECT_EQ(Access::MediaState(control), test.state);
    EXPECT_EQ(Access::MediaChangeLock(control), test.lock);
    EXPECT_EQ(timers.LiveCount(), 1u);
    EXPECT_EQ(Read(control, &RipvaneControl::get_Status), test.lock != 0 ? 0x5A5A : 0);
    Release(control);
    EXPECT_EQ(timers.LiveCount(), 0u);
  }
}

TEST_F(MediaMonitorDriveTest, NoChangeIsReportedWhileATrackIsOpen) {
  RipvaneControl& control = Watched(true);
  Access::SetGrabActive(control, 1);
  drive->Remove();
  drive->ClearCommandLog();
  for (int tick = 0; tick < 4; ++tick) Tick();
  EXPECT_THAT(SinksOf(control).fired, IsEmpty());
  EXPECT_TRUE(drive->CommandLog().empty()) << "the drive is not even asked";
  EXPECT_EQ(Access::MediaState(control), MediaIn);

  // Once the track is closed the removal is seen on the next tick.
  Access::SetGrabActive(control, 0);
  Tick();
  EXPECT_EQ(MediaChanges(SinksOf(control)), 2);
  EXPECT_EQ(Access::MediaState(control), NoMedia);
}

TEST_F(MediaMonitorDriveTest, AfterAnEjectOnlyRefreshCdGivesTheControlBack) {
  RipvaneControl& control = Watched(true);
  RecordingSinks& sinks = SinksOf(control);
  control.Eject();
  ASSERT_FALSE(drive->HasDisc());
  TickUntilTold(control);
  ASSERT_EQ(MediaChanges(sinks), 2);
  sinks.fired.clear();
  EXPECT_EQ(Read(control, &RipvaneControl::get_trackCount), 0x5A5A);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION));

  // The disc comes back and is reported; the lock stays until the host refreshes.
  sinks.fired.clear();
  drive->Insert(ThreeTrackDisc());
  TickUntilTold(control);
  EXPECT_EQ(MediaChanges(sinks), 1);
  EXPECT_EQ(Access::MediaChangeLock(control), 1);

  sinks.fired.clear();
  control.RefreshCD();
  EXPECT_EQ(Access::MediaChangeLock(control), 0);
  EXPECT_EQ(Read(control, &RipvaneControl::get_trackCount), 3);
  EXPECT_EQ(Read(control, &RipvaneControl::get_LastErrorNum), NOERRORS);
  EXPECT_THAT(sinks.ErrorCodes(), IsEmpty());
  EXPECT_EQ(timers.LiveCount(), 1u);
}

// A host that answers MediaChange with RefreshCD, as it is meant to, ends up with one timer
// however many events the change gives.
TEST_F(MediaMonitorDriveTest, RefreshCdInsideTheHandlerLeavesOneTimer) {
  RipvaneControl& control = Watched(true);
  RecordingSinks& sinks = SinksOf(control);
  std::vector<size_t> liveAfterRefresh;
  sinks.onFire = [&](EventId id, const EventArgument&) {
    if (id != EventId::MediaChange) return;
    control.RefreshCD();
    liveAfterRefresh.push_back(timers.LiveCount());
  };
  drive->Remove();
  TickUntilTold(control);
  EXPECT_EQ(liveAfterRefresh, std::vector<size_t>(MediaChanges(sinks), 1u));
  EXPECT_GE(MediaChanges(sinks), 1);
  EXPECT_EQ(timers.LiveCount(), 1u);
  sinks.onFire = nullptr;
}

}  // namespace
}  // namespace control
