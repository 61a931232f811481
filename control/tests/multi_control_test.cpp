// Several controls in one process: they share the one ScsiManager, which stays loaded while any
// of them uses it, and each is watched by a media-check timer of its own.
#include "control/tests/virtual_bus_fixture.h"

namespace control {
namespace {

using ::testing::IsEmpty;

class MultiControlTest : public VirtualBusControlTest {
 protected:
  // The opcodes the drive has been sent since the last call.
  static std::vector<uint8_t> TakeOpcodes(sim::VirtualDrive& drive) {
    std::vector<uint8_t> out;
    for (const auto& record : drive.CommandLog()) out.push_back(record.Opcode());
    drive.ClearCommandLog();
    return out;
  }
  // Each control holds a live timer of its own, which leads back to it.
  void ExpectOwnTimers(const std::vector<RipvaneControl*>& controls) {
    EXPECT_EQ(timers.LiveCount(), controls.size());
    for (RipvaneControl* control : controls) {
      const uint32_t timer = Access::TimerId(*control);
      EXPECT_NE(timer, 0u);
      EXPECT_EQ(MediaMonitorPointer::ControlOfTimer(timer), control);
    }
  }
};

TEST_F(MultiControlTest, EveryControlUsesTheSharedManagerUntilTheLastLetsGo) {
  // One drive each: a drive takes one CdHandle at a time.
  auto first = AddDrive(1);
  auto second = AddDrive(2);
  auto third = AddDrive(3);
  InstallAspi();
  RipvaneControl& a = Create();
  RipvaneControl& b = Create();
  RipvaneControl& c = Create();
  for (RipvaneControl* control : {&a, &b, &c}) {
    EXPECT_EQ(Access::ScsiManagerLoaded(*control), 1);
    EXPECT_EQ(Read(*control, &RipvaneControl::get_driveCount), 3);
    EXPECT_EQ(Read(*control, &RipvaneControl::get_LastErrorNum), NOERRORS);
  }
  EXPECT_EQ(layer->Manager().Users(), 3);
  EXPECT_EQ(libraries.LoadCount(), 1);
  b.put_driveNum(2);
  c.put_driveNum(3);
  for (RipvaneControl* control : {&a, &b, &c}) OpenHandle(*control);
  TakeOpcodes(*second);
  TakeOpcodes(*third);

  // The first control's end leaves the manager to the others.
  Release(a);
  EXPECT_EQ(layer->Manager().Users(), 2);
  b.Eject();
  EXPECT_EQ(TakeOpcodes(*second), (std::vector<uint8_t>{0x1E, 0x1B}));
  EXPECT_THAT(SinksOf(b).fired, IsEmpty());

  // A reload by one control does not pull the manager from under another.
  b.put_grabUseExternalASPI(kVariantTrue);
  EXPECT_EQ(Access::ScsiManagerLoaded(b), 1);
  EXPECT_TRUE(layer->Manager().ManagerLoaded());
  EXPECT_EQ(libraries.LoadCount(), 1);
  c.Eject();
  EXPECT_EQ(TakeOpcodes(*third), (std::vector<uint8_t>{0x1E, 0x1B}));
  EXPECT_THAT(SinksOf(c).fired, IsEmpty());

  Release(b);
  EXPECT_TRUE(layer->Manager().ManagerLoaded());
  Release(c);
  EXPECT_FALSE(layer->Manager().ManagerLoaded());
  EXPECT_EQ(layer->Manager().Users(), 0);
}

TEST_F(MultiControlTest, AControlMadeAfterTheFirstIsReleasedStillHasTheManager) {
  std::vector<std::shared_ptr<sim::VirtualDrive>> drives = {AddDrive(1), AddDrive(2)};
  InstallAspi();
  RipvaneControl& a = Create();
  RipvaneControl& b = Create();
  Release(a);
  RipvaneControl& c = Create();
  c.put_driveNum(2);
  int drive = 0;
  for (RipvaneControl* control : {&b, &c}) {
    OpenHandle(*control);
    TakeOpcodes(*drives[drive]);
    control->Eject();
    EXPECT_EQ(TakeOpcodes(*drives[drive]), (std::vector<uint8_t>{0x1E, 0x1B})) << drive;
    EXPECT_THAT(SinksOf(*control).fired, IsEmpty()) << drive;
    ++drive;
  }
  EXPECT_EQ(layer->Manager().Users(), 2);
}

TEST_F(MultiControlTest, EachControlIsWatchedByItsOwnTimer) {
  auto first = AddDrive(1);
  auto second = AddDrive(2);
  AddDrive(3);
  InstallAspi();
  RipvaneControl& a = Create();
  RipvaneControl& b = Create();
  RipvaneControl& c = Create();
  // Window-less timer requests replace a running timer of the same identifier: none of the
  // three may take another's.
  ExpectOwnTimers({&a, &b, &c});
  b.put_driveNum(2);
  c.put_driveNum(3);
  for (RipvaneControl* control : {&a, &b, &c}) OpenHandle(*control);
  Tick();
  ExpectOwnTimers({&a, &b, &c});
  for (RipvaneControl* control : {&a, &b, &c}) EXPECT_EQ(Access::MediaState(*control), MediaIn);

  // Only the control on the second drive hears of its disc going.
  second->Remove();
  Tick();
  EXPECT_EQ(MediaChanges(SinksOf(b)), 2);
  EXPECT_THAT(SinksOf(a).fired, IsEmpty());
  EXPECT_THAT(SinksOf(c).fired, IsEmpty());
  EXPECT_EQ(Access::MediaChangeLock(a), 0);
  EXPECT_EQ(Access::MediaChangeLock(b), 1);
  ExpectOwnTimers({&a, &b, &c});

  // The newest and the middle one go; the oldest is still watched.
  const uint32_t gone = Access::TimerId(c);
  Release(c);
  Release(b);
  EXPECT_EQ(MediaMonitorPointer::ControlOfTimer(gone), nullptr);
  ExpectOwnTimers({&a});
  first->Remove();
  Tick();
  EXPECT_EQ(MediaChanges(SinksOf(a)), 2);
  EXPECT_EQ(Access::MediaState(a), NoMedia);
}

}  // namespace
}  // namespace control
