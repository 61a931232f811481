// The ScsiManager: which variant a load picks on which system, shared loads, refused unloads,
// the placeholders that answer without a library, and requests the library never finishes.
#include <gtest/gtest.h>

#include <array>

#include "disc/tests/disc_test_support.h"
#include "mmc/mmc.h"

namespace disc::testing {
namespace {

struct GenerationCase {
  const char* name;
  std::optional<platform::OsVersion> extended;
  std::optional<platform::OsVersion> basic;
  int minimum;  // the generation, or the least one for systems newer than the table
  int maximum;
  const char* printed;
};

const GenerationCase kGenerations[] = {
    {"95", Win9x(0, " A"), Win9x(0, " A"), 0, 0, "Microsoft Windows 95 "},
    {"95 OSR2", Win9x(0, " C"), Win9x(0, " C"), 1, 1, "Microsoft Windows 95 "},
    {"98", Win9x(10, ""), Win9x(10, ""), 0, 0, "Microsoft Windows 98 "},
    {"98 SE", Win9x(10, " A "), Win9x(10, " A "), 2, 2, "Microsoft Windows 98 "},
    {"Me", Win9x(90), Win9x(90), 3, 3, ""},
    {"9x other minor", Win9x(3), Win9x(3), 0, 0, ""},
    {"9x major 5", platform::OsVersion{1, 5, 0, ""}, platform::OsVersion{1, 5, 0, ""}, 0, 0, ""},
    {"NT 3.51", Nt(3, 51), Nt(3, 51), 4, 4, ""},
    {"NT 4.0", Nt(4, 0), Nt(4, 0), 4, 4, ""},
    {"2000", Nt(5, 0), Nt(5, 0), 5, 5, ""},
    {"XP", Nt(5, 1), Nt(5, 1), 6, 6, ""},
    // Every later NT system has the pass-through interface as well.
    {"Server 2003", Nt(5, 2), Nt(5, 2), 4, 255, ""},
    {"Vista", Nt(6, 0), Nt(6, 0), 4, 255, ""},
    {"7", Nt(6, 1), Nt(6, 1), 4, 255, ""},
    {"10", Nt(10, 0), Nt(10, 0), 4, 255, ""},
    {"Win32s", platform::OsVersion{0, 3, 10, ""}, platform::OsVersion{0, 3, 10, ""}, 0, 0, ""},
    {"extended record refused", std::nullopt, Nt(5, 0), 5, 5, ""},
    {"both records refused", std::nullopt, std::nullopt, 0, 0, ""},
};

class ScsiManagerTest : public DiscLayerTest {};

TEST_F(ScsiManagerTest, PlatformGenerationByVersion) {
  for (const GenerationCase& c : kGenerations) {
    SCOPED_TRACE(c.name);
    tp.system.extended = c.extended;
    tp.system.basic = c.basic;
    ::testing::internal::CaptureStdout();
    const int generation = layer->Manager().GetPlatformGeneration();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_GE(generation, c.minimum);
    EXPECT_LE(generation, c.maximum);
  }
}

// A system newer than XP must still use the pass-through variant and report itself healthy
// without a library.
TEST_F(ScsiManagerTest, LaterNtSystemsUseThePassThroughVariant) {
  for (auto version : {Nt(5, 2), Nt(6, 0), Nt(10, 0)}) {
    SCOPED_TRACE(std::to_string(version.major) + "." + std::to_string(version.minor));
    LayerTestPlatform platform;
    platform.system.Set(version);
    auto drive = std::make_shared<sim::VirtualDrive>(sim::Personality{}, platform.clock);
    platform.volumes.AddVolume('E', drive, {});
    DiscLayer fresh(platform.platform);
    EXPECT_EQ(fresh.IsScsiManagerHealthy(), 1);
    ASSERT_EQ(fresh.ManageScsiManager(1, 0), 1);
    EXPECT_FALSE(fresh.Manager().AspiLibraryLoaded());
    EXPECT_EQ(platform.libraries.loads, 0);
    EXPECT_EQ(fresh.Manager().GetASPI32SupportInfo(), 0x0101u);
    EXPECT_EQ(fresh.ManageScsiManager(0, 0), 1);
    EXPECT_EQ(fresh.IsScsiManagerHealthy(), 1);
  }
}

// Every control of a process shares the one manager: a second load joins the loaded variant
// (whatever it asks for) and only the last unload lets the library go.
TEST_F(ScsiManagerTest, ASecondLoadJoinsAndOnlyTheLastUnloadFrees) {
  LoadAspiDrive();
  EXPECT_EQ(layer->ManageScsiManager(1, 1), 1);
  EXPECT_EQ(layer->ManageScsiManager(1, 0), 1);
  EXPECT_EQ(tp.libraries.loads, 1);
  EXPECT_EQ(layer->Manager().Users(), 3);
  EXPECT_EQ(layer->Manager().GetASPI32SupportInfo(), 0x0101u);  // the loaded variant remains

  EXPECT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_EQ(layer->ManageScsiManager(0, 0), 1);
  EXPECT_EQ(tp.libraries.frees, 0);
  EXPECT_TRUE(layer->Manager().ManagerLoaded());
  EXPECT_EQ(layer->Manager().GetASPI32SupportInfo(), 0x0101u);
  EXPECT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_EQ(tp.libraries.frees, 1);
  EXPECT_EQ(layer->Manager().Users(), 0);
  EXPECT_EQ(layer->ManageScsiManager(0, 1), 0);
  EXPECT_EQ(tp.libraries.frees, 1);
  EXPECT_EQ(layer->LayerLastError(), 0);
}

// The bare name goes to the platform's loader, whose search takes the program's folder and the
// system folders only; a path built here (from the current directory, say) would bypass it.
TEST_F(ScsiManagerTest, TheLibraryIsAskedForByItsBareName) {
  tp.system.Set(Nt(5, 0));
  EXPECT_EQ(layer->ManageScsiManager(1, 0), 0);
  LoadAspiDrive();
  EXPECT_EQ(tp.libraries.names, (std::vector<std::string>{"WNASPI32.DLL", "WNASPI32.DLL"}));
}

TEST_F(ScsiManagerTest, WithoutALibraryThePlaceholdersAnswer) {
  tp.system.Set(Win9x(90));
  EXPECT_EQ(layer->ManageScsiManager(1, 0), 0);
  EXPECT_EQ(layer->LayerLastError(), kErrLibraryLoad);
  EXPECT_FALSE(layer->Manager().ManagerLoaded());
  EXPECT_EQ(layer->IsScsiManagerHealthy(), 0);
  EXPECT_EQ(layer->Manager().GetASPI32SupportInfo(), 0xE3u);

  aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
  EXPECT_EQ(layer->Manager().SendASPI32Command(&inquiry), aspi::SS_NO_ASPI);
  EXPECT_EQ(inquiry.SRB_Status, aspi::SS_NO_ASPI);

  DriveList list;
  list.count = 5;
  EXPECT_EQ(layer->EnumerateDrives(list), 1);
  EXPECT_EQ(list.count, 0);
  // 0xE3 carries no SS_COMP status byte: the list stays empty, the reason is the support value's.
  EXPECT_EQ(layer->LayerLastError(), kErrRequestFailed);
  EXPECT_EQ(layer->Manager().LastRequestStatus(), 0x00);

  // A command fails with SS_NO_ASPI through the completion pattern.
  uint8_t toc[kTocBufferSize] = {};
  const uint8_t cdb[10] = {mmc::kReadToc, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0};
  EXPECT_EQ(layer->Manager().IssueCommand({}, 0x48, cdb, sizeof cdb, toc, sizeof toc),
            aspi::SS_NO_ASPI);
  EXPECT_EQ(layer->Manager().LastRequestStatus(), aspi::SS_NO_ASPI);
}

// The placeholders stand in for the missing entry point only: the one the library has keeps
// answering, so the library stays mapped until the next load lets it go.
TEST_F(ScsiManagerTest, AnIncompleteLibraryIsRefusedAndKeepsTheEntryItHas) {
  struct Case {
    const char* name;
    sim::AspiProviderEntries entries;
    int32_t reason;
    uint32_t supportInfo;  // GetASPI32SupportInfo afterwards
    uint8_t deviceStatus;  // a device type request for the drive on 0:0:0 afterwards
  };
  OnBus(NewDrive());
  sim::SetProcessAspiFrontEnd(std::make_shared<sim::AspiFrontEnd>(bus, &tp.events));
  for (Case c : {Case{"no SendASPI32Command", sim::AspiProviderEntries::SupportInfoOnly,
                      kErrNoSendCommand, 0x0101u, aspi::SS_NO_ASPI},
                 Case{"no GetASPI32SupportInfo", sim::AspiProviderEntries::SendCommandOnly,
                      kErrNoSupportInfo, 0xE3u, aspi::SS_COMP}}) {
    SCOPED_TRACE(c.name);
    LayerTestPlatform platform;
    platform.system.Set(Win9x(90));
    sim::RegisterAspiProvider(platform.libraries.registry, c.entries);
    {
      DiscLayer fresh(platform.platform);
      EXPECT_EQ(fresh.ManageScsiManager(1, 1), 0);
      EXPECT_EQ(fresh.LayerLastError(), c.reason);
      EXPECT_FALSE(fresh.Manager().ManagerLoaded());
      EXPECT_EQ(fresh.Manager().GetASPI32SupportInfo(), c.supportInfo);
      aspi::SRB_GDEVBlock device{};
      device.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
      EXPECT_EQ(fresh.Manager().SendASPI32Command(&device), c.deviceStatus);
      EXPECT_EQ(device.SRB_Status, c.deviceStatus);
      EXPECT_EQ(platform.libraries.frees, 0);
      // Nothing loaded: nothing to unload. A later load lets the first library go and tries again.
      EXPECT_EQ(fresh.ManageScsiManager(0, 1), 0);
      EXPECT_EQ(fresh.ManageScsiManager(1, 1), 0);
      EXPECT_EQ(platform.libraries.loads, 2);
      EXPECT_EQ(platform.libraries.frees, 1);
    }
    EXPECT_EQ(platform.libraries.frees, 2);
  }
}

TEST_F(ScsiManagerTest, AfterUnloadingTheLibraryRequestsFailWithoutReachingADrive) {
  auto drive = LoadAspiDrive();
  ASSERT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_EQ(layer->Manager().GetASPI32SupportInfo(), 0xE3u);
  const uint8_t cdb[12] = {};
  EXPECT_EQ(layer->Manager().IssueCommand({}, 0x48, cdb, sizeof cdb, nullptr, 0), aspi::SS_ERR);
  EXPECT_TRUE(drive->CommandLog().empty());
}

TEST_F(ScsiManagerTest, HealthFollowsTheFlagOnlyBeforeNt) {
  tp.system.Set(Win9x(90));
  EXPECT_EQ(layer->IsScsiManagerHealthy(), 0);
  LoadAspiDrive();
  EXPECT_EQ(layer->IsScsiManagerHealthy(), 1);
  layer->ManageScsiManager(0, 1);
  EXPECT_EQ(layer->IsScsiManagerHealthy(), 0);
  tp.system.Set(Nt(5, 1));
  EXPECT_EQ(layer->IsScsiManagerHealthy(), 1);
}

TEST_F(ScsiManagerTest, NtWithoutAnsweringCdLettersLoadsTheLibrary) {
  // A CD letter whose probe fails, and a fixed disk: neither gives a slot.
  auto silent = NewDrive();
  tp.volumes.AddVolume('D', silent, {});
  tp.volumes.FailInquiry('D', true);
  tp.volumes.SetDriveType('C', 3);
  OnBus(NewDrive());
  InstallAspi();
  ASSERT_EQ(layer->ManageScsiManager(1, 0), 1);
  EXPECT_TRUE(layer->Manager().AspiLibraryLoaded());
  EXPECT_TRUE(layer->Manager().PassThrough().Initialised());
  EXPECT_FALSE(layer->Manager().PassThrough().HasDrives());
}

TEST_F(ScsiManagerTest, UseExternalAspiLeavesThePassThroughInterfaceAlone) {
  tp.volumes.AddVolume('D', NewDrive(), {});
  LoadAspiDrive();
  EXPECT_TRUE(tp.devices.probedLetters.empty());
  EXPECT_TRUE(tp.volumes.Calls().empty());
  EXPECT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_TRUE(tp.volumes.Calls().empty());
}

TEST_F(ScsiManagerTest, UnloadWithUseExternalAspiKeepsOpenPassThroughDevices) {
  tp.volumes.AddVolume('D', NewDrive(), {});
  ASSERT_EQ(layer->ManageScsiManager(1, 0), 1);
  ASSERT_NE(Open(CDRT_ATAPI2), kNoCdHandle);
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 1);

  EXPECT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 1);
  EXPECT_TRUE(layer->Manager().PassThrough().HasDrives());
  // The next load may go either way; the table of the earlier one is not lost.
  ASSERT_EQ(layer->ManageScsiManager(1, 0), 1);
  ASSERT_EQ(layer->ManageScsiManager(0, 0), 1);
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 0);
}

TEST_F(ScsiManagerTest, EveryCommandHasAnEventOfItsOwn) {
  LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  ASSERT_NE(handle, kNoCdHandle);
  const int before = tp.events.CreateCount();
  EXPECT_EQ(layer->TestUnitReady(handle), 1);
  EXPECT_EQ(layer->PauseResume(handle, 0), 1);
  EXPECT_EQ(tp.events.CreateCount(), before + 2);
  EXPECT_EQ(tp.events.OpenCount(), 0u);
}

TEST_F(ScsiManagerTest, ARequestWithoutAnEventFailsWithoutReachingTheDrive) {
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  tp.events.FailNextCreates(1);
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_ERR);
  EXPECT_TRUE(drive->CommandLog().empty());
}

// A drive that never answers: the wait gives up after 4000 ms, the command fails, and what the
// library was given stays its own until it lets go of it.
TEST_F(ScsiManagerTest, ARequestThatNeverCompletesTimesOutAndIsKeptForTheLibrary) {
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  drive->HangCommands(1, mmc::kReadToc);
  std::array<uint8_t, kTocBufferSize> toc{};
  const uint32_t start = tp.clock.TickCount();
  EXPECT_EQ(layer->ReadToc(handle, toc.data()), aspi::SS_ERR);
  EXPECT_EQ(tp.clock.TickCount() - start, kCommandWaitMs);
  EXPECT_EQ(tp.events.TimeoutCount(), 1);
  EXPECT_EQ(layer->LayerLastError(), kErrRequestFailed);
  EXPECT_EQ(layer->Manager().LastRequestStatus(), aspi::SS_PENDING);
  EXPECT_EQ(toc, (std::array<uint8_t, kTocBufferSize>{}));
  EXPECT_EQ(layer->Manager().ParkedRequestCount(), 1u);
  EXPECT_EQ(tp.events.OpenCount(), 1u);  // its event stays with it

  // The drive answers again; the hung request is still the library's.
  EXPECT_EQ(layer->ReadToc(handle, toc.data()), aspi::SS_COMP);
  EXPECT_EQ(toc[3], 3);  // last track
  EXPECT_EQ(layer->Manager().ParkedRequestCount(), 1u);

  // Unloading cannot free a library that may still write into the request: it stays mapped.
  EXPECT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_EQ(tp.libraries.frees, 0);
  EXPECT_EQ(layer->Manager().ParkedRequestCount(), 0u);
}

// A library that finishes its requests only when the test says so, long after the layer gave
// up waiting: it writes the whole data buffer and the status, then signals the event, as a
// late driver would. Any of that landing in freed memory is caught by the sanitizers.
struct LateLibrary {
  static inline aspi::SRB_ExecSCSICmd* pending = nullptr;
  static inline platform::CompletionEvents* events = nullptr;

  static uint32_t SupportInfo() { return 0x0101; }
  static uint32_t Send(void* block) {
    auto* header = static_cast<aspi::SRB_Header*>(block);
    if (header->SRB_Cmd != aspi::SC_EXEC_SCSI_CMD) {
      header->SRB_Status = aspi::SS_COMP;
      if (header->SRB_Cmd == aspi::SC_GET_DEV_TYPE) {
        static_cast<aspi::SRB_GDEVBlock*>(block)->SRB_DeviceType = aspi::DTYPE_CDROM;
      }
      return aspi::SS_COMP;
    }
    pending = static_cast<aspi::SRB_ExecSCSICmd*>(block);
    pending->SRB_Status = aspi::SS_PENDING;
    return aspi::SS_PENDING;
  }
  static void Finish() {
    ASSERT_NE(pending, nullptr);
    if (pending->SRB_BufPointer != nullptr) {
      std::memset(pending->SRB_BufPointer, 0x5A, pending->SRB_BufLen);
    }
    std::memset(pending->SenseArea, 0x70, aspi::SENSE_LEN);
    pending->SRB_TargStat = 0;
    pending->SRB_Status = aspi::SS_COMP;
    events->Signal(pending->SRB_PostProc);
    pending = nullptr;
  }
};

TEST_F(ScsiManagerTest, ARequestFinishedAfterItsWaitWritesOnlyMemoryItOwns) {
  LateLibrary::events = &tp.events;
  tp.system.Set(Win9x(90));
  tp.libraries.registry.Register(
      "WNASPI32.DLL", {{"GetASPI32SupportInfo", reinterpret_cast<void*>(&LateLibrary::SupportInfo)},
                       {"SendASPI32Command", reinterpret_cast<void*>(&LateLibrary::Send)}});
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  const CdHandle handle = Open(CDRT_ATAPI2);
  ASSERT_NE(handle, kNoCdHandle);

  TrackBuffer buffer = TrackBuffer::WithRoomFor(4);
  buffer.frameCount = 4;
  {
    // The caller's buffer lives only as long as the call.
    auto toc = std::make_unique<std::array<uint8_t, kTocBufferSize>>();
    EXPECT_EQ(layer->ReadToc(handle, toc->data()), aspi::SS_ERR);
    EXPECT_EQ(*toc, (std::array<uint8_t, kTocBufferSize>{}));
  }
  EXPECT_EQ(layer->Manager().ParkedRequestCount(), 1u);
  LateLibrary::Finish();

  // The next request finds the late one finished and lets it go, event and all.
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
  EXPECT_EQ(layer->Manager().ParkedRequestCount(), 1u);  // the read is now the pending one
  EXPECT_EQ(buffer.status, 0u);
  EXPECT_EQ(buffer.data[0], 0);  // the late completion of the read never reaches the buffer
  const size_t allocationBefore = buffer.data.size();
  buffer = TrackBuffer{};  // frees the caller's data area
  LateLibrary::Finish();
  EXPECT_EQ(allocationBefore, 4u * kSectorBytes);

  EXPECT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_EQ(layer->Manager().ParkedRequestCount(), 0u);
  EXPECT_EQ(tp.events.OpenCount(), 0u);
  EXPECT_EQ(tp.libraries.frees, 1);  // nothing is running inside it any more
}

// A library without GetASPI32SupportInfo still carries requests; one it holds past its wait
// keeps the library mapped when the next load lets it go.
TEST_F(ScsiManagerTest, TheNextLoadKeepsAnIncompleteLibraryThatStillHoldsARequest) {
  LateLibrary::events = &tp.events;
  tp.system.Set(Win9x(90));
  tp.libraries.registry.Register(
      "WNASPI32.DLL", {{"SendASPI32Command", reinterpret_cast<void*>(&LateLibrary::Send)}});
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 0);
  EXPECT_EQ(layer->LayerLastError(), kErrNoSupportInfo);
  const uint8_t cdb[6] = {};
  EXPECT_EQ(layer->Manager().IssueCommand({}, 0x48, cdb, sizeof cdb, nullptr, 0), aspi::SS_PENDING);
  ASSERT_EQ(layer->Manager().ParkedRequestCount(), 1u);

  EXPECT_EQ(layer->ManageScsiManager(1, 1), 0);
  EXPECT_EQ(tp.libraries.loads, 2);
  EXPECT_EQ(tp.libraries.frees, 0);
  LateLibrary::Finish();  // into the parked block, which must still be there
}

TEST_F(ScsiManagerTest, LayerLogWithoutAFileWritesNothing) {
  LoadAspiDrive();
  const CdHandle handle = Open(CDRT_READ10);
  TrackBuffer buffer = TrackBuffer::WithRoomFor(2);
  buffer.frameCount = 2;
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  EXPECT_EQ(tp.files.WriteCount(), 0);
}

}  // namespace
}  // namespace disc::testing
