// The control over the real disc layer, with virtual drives behind the in-process ASPI library:
// what construction finds, what reaches the drives, and what the log keeps of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/tests/control_fixture.h"
#include "disc/disc_layer.h"
#include "platform/testing/test_platform.h"
#include "sim/aspi_front_end.h"
#include "sim/aspi_provider.h"
#include "sim/disc.h"
#include "sim/testing/virtual_bus_rig.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace control {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::shared_ptr<const sim::Disc> ThreeTrackDisc() {
  sim::DiscBuilder builder;
  for (int t = 0; t < 3; ++t) builder.Audio(sim::Ramp(t + 1), 1500);
  return builder.Build();
}

sim::Personality Drive(std::string vendor, std::string product, std::string revision) {
  sim::Personality p;
  p.vendor = std::move(vendor);
  p.product = std::move(product);
  p.revision = std::move(revision);
  return p;
}

std::vector<uint8_t> Opcodes(const sim::VirtualDrive& drive) {
  std::vector<uint8_t> out;
  for (const auto& record : drive.CommandLog()) out.push_back(record.Opcode());
  return out;
}

class ControlOverDiscLayerTest : public ::testing::Test, protected platform::testing::TestPlatform {
 protected:
  ControlOverDiscLayerTest() : TestPlatform(std::string("Normal")) {}
  ~ControlOverDiscLayerTest() override {
    control_.reset();
    layer_.reset();
    rig.Withdraw();
  }

  std::shared_ptr<sim::VirtualDrive> AddDrive(sim::Personality personality, uint8_t adapter,
                                              uint8_t target, uint8_t lun) {
    auto drive = rig.NewDrive(clock, ThreeTrackDisc(), std::move(personality));
    rig.Add(drive, {adapter, target, lun});
    return drive;
  }
  void InstallAspi() { rig.Install(); }
  void Create() {
    control_ =
        std::make_unique<RipvaneControl>(ControlServices{platform, *layer_, monitor}, &sinks);
  }

  sim::VirtualVolumes volumes;  // none: the pass-through variant finds nothing and gives way
  platform::Platform platform = Wire(volumes);
  std::unique_ptr<disc::DiscLayer> layer_ = std::make_unique<disc::DiscLayer>(platform);
  MediaMonitorPointer monitor;
  RecordingSinks sinks;
  sim::testing::VirtualBusRig rig{&events, libraries};
  std::unique_ptr<RipvaneControl> control_;
};

TEST_F(ControlOverDiscLayerTest, ConstructionListsTheVirtualDrivesByName) {
  auto first = AddDrive(Drive("KESTRIN", "VIRTUAL CD-ROM", "1.00"), 0, 1, 0);
  auto second = AddDrive(Drive("ACMEDISC", "OPTICAL DRIVE 52", "2.10"), 1, 0, 0);
  InstallAspi();
  Create();

  EXPECT_EQ(Read(*control_, &RipvaneControl::get_driveCount), 2);
  EXPECT_EQ(Read(*control_, &RipvaneControl::get_LastErrorNum), NOERRORS);
  // The INQUIRY texts keep their blanks.
  EXPECT_EQ(ReadText(*control_, &RipvaneControl::get_driveName),
            "KESTRIN , VIRTUAL CD-ROM   v1.00 (0:1:0)");
  // Drive numbers start at 1, so 2 selects the second drive. Its vendor text fills all 8
  // characters and its product text all 16, whereas KESTRIN above carries one blank of padding and
  // VIRTUAL CD-ROM two, before the blank that precedes the v.
  control_->put_driveNum(2);
  EXPECT_EQ(ReadText(*control_, &RipvaneControl::get_driveName),
            "ACMEDISC, OPTICAL DRIVE 52 v2.10 (1:0:0)");
  EXPECT_THAT(sinks.fired, IsEmpty());

  // Construction only asks the drives who they are; it opens no handle and moves nothing.
  EXPECT_THAT(Opcodes(*first), Each(0x12));
  EXPECT_THAT(Opcodes(*second), Each(0x12));
  // Each also passes on an empty log, so this line is what proves that an INQUIRY did reach the
  // second drive.
  EXPECT_THAT(Opcodes(*second), Contains(0x12));
}

TEST_F(ControlOverDiscLayerTest, ConstructionAndDestructionAreLogged) {
  AddDrive(Drive("KESTRIN", "VIRTUAL CD-ROM", "1.00"), 0, 0, 0);
  InstallAspi();
  Create();
  control_.reset();
  const auto lines = LogFileLines(files);
  // Guards both the index 2 below and the step back by three from the end.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Ripvane Constructor");
  EXPECT_THAT(lines, Contains("Found Drives:  1"));
  EXPECT_THAT(lines, Contains("Ripvane Constructor end"));
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre("Release CD Handle", "UnloadSCSI Manager", "Ripvane Destructor end"));
  EXPECT_EQ(files.OpenCount(), 0u);
  EXPECT_EQ(timers.LiveCount(), 0u);
}

TEST_F(ControlOverDiscLayerTest, HandleCommandsReachOnlyTheSelectedDrive) {
  auto first = AddDrive(Drive("KESTRIN", "VIRTUAL CD-ROM", "1.00"), 0, 0, 0);
  auto second = AddDrive(Drive("ACMEDISC", "OPTICAL DRIVE 52", "2.10"), 0, 1, 0);
  InstallAspi();
  Create();
  control_->put_driveNum(2);
  control_->put_driveReadType(disc::CDRT_ANY);  // opens a handle on drive 2
  // Drops what construction and opening the handle sent, so that the logs hold only what follows.
  // The first drive's log is not cleared again, so its check at the end covers Eject and
  // destruction together.
  first->ClearCommandLog();
  second->ClearCommandLog();

  control_->Eject();
  EXPECT_THAT(sinks.fired, IsEmpty());
  auto log = second->CommandLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].Opcode(), 0x1E);  // ALLOW MEDIUM REMOVAL
  EXPECT_EQ(log[0].cdb[4] & 0x01, 0);
  EXPECT_EQ(log[1].Opcode(), 0x1B);  // START STOP UNIT, eject
  // Bit 1 asks for load or eject and bit 0 for start, so 0x02 ejects without starting the disc.
  EXPECT_EQ(log[1].cdb[4] & 0x03, 0x02);

  // The disc state was never examined, so destruction restores speed and tray on drive 2.
  second->ClearCommandLog();
  control_.reset();
  log = second->CommandLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].Opcode(), 0xBB);  // SET CD SPEED, 255 x 176 + 5 kB/s
  // The speed is sent high byte first: 0xAF and 0x55 give 175 x 256 + 85 = 44885.
  EXPECT_EQ((log[0].cdb[2] << 8) | log[0].cdb[3], 44885);
  EXPECT_EQ(log[1].Opcode(), 0x1E);
  EXPECT_THAT(Opcodes(*first), IsEmpty());
}

TEST_F(ControlOverDiscLayerTest,
       WithCdVolumesThePassThroughVariantListsThemAndTheListOutlivesASwitch) {
  auto drive = std::make_shared<sim::VirtualDrive>(Drive("KESTRIN", "VOLUME DRIVE", "3.01"), clock);
  drive->LoadAtPowerOn(ThreeTrackDisc());
  sim::VolumeAddress address;
  address.port = 0;
  address.target = 1;
  volumes.AddVolume('E', drive);
  // Both letters lead to the same virtual drive. Only the address differs, target 0 for E and 1
  // for F, so the control lists two entries that share a name.
  volumes.AddVolume('F', drive, address);
  Create();  // no ASPI library is registered: only the volumes can answer
  EXPECT_EQ(Read(*control_, &RipvaneControl::get_driveCount), 2);
  EXPECT_EQ(ReadText(*control_, &RipvaneControl::get_driveName),
            "KESTRIN , VOLUME DRIVE     v3.01 (0:0:0)");
  control_->put_driveNum(2);
  EXPECT_EQ(ReadText(*control_, &RipvaneControl::get_driveName),
            "KESTRIN , VOLUME DRIVE     v3.01 (0:1:0)");
  EXPECT_EQ(ReadText(*control_, &RipvaneControl::get_driveLetter), "F:");

  // The ASPI library cannot be loaded; that is reported only by the next member that needs it,
  // and the drives found at construction stay listed.
  control_->put_grabUseExternalASPI(kVariantTrue);
  EXPECT_THAT(sinks.fired, IsEmpty());
  control_->Eject();
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(ASPIDRIVER));
  EXPECT_EQ(Read(*control_, &RipvaneControl::get_driveCount), 2);
}

// The cases run in this order on one fixture with an empty bus: the first registers the library
// and the second takes it away again. Either way construction fires no event and leaves INPDRIVER
// as the last error. Eject then tells the cases apart, with INVALIDOPERATION when the library is
// there but offers no drive and ASPIDRIVER when it is absent.
TEST_F(ControlOverDiscLayerTest, WithoutDrivesOrWithoutALibraryConstructionStillSucceeds) {
  struct Case {
    const char* name;
    bool library;
    int32_t ejectError;  // what a member needing the manager reports
  };
  const Case cases[] = {
      {"an ASPI library without adapters", true, INVALIDOPERATION},
      {"no ASPI library at all", false, ASPIDRIVER},
  };
  for (const Case& test : cases) {
    if (test.library) {
      InstallAspi();
    } else {
      libraries.Unregister(sim::kAspiLibraryName);
    }
    // The sinks outlive each control, so the first case's Eject error would otherwise show up in
    // the second case's checks.
    sinks.fired.clear();
    Create();
    EXPECT_EQ(Read(*control_, &RipvaneControl::get_driveCount), 0) << test.name;
    EXPECT_EQ(Read(*control_, &RipvaneControl::get_LastErrorNum), INPDRIVER) << test.name;
    EXPECT_THAT(sinks.fired, IsEmpty()) << test.name;
    control_->Eject();
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(test.ejectError)) << test.name;
    control_.reset();
  }
}

}  // namespace
}  // namespace control
