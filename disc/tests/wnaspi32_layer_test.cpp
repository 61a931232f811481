// The layer as the module runs it on Windows: the system's own platform, the pass-through
// variant tried first (Wine offers no CD device to it), then WNASPI32.DLL from the program's
// folder, here the virtual drive's, with its drives from RIPVANE_VIRTUAL_DRIVES.
#include "platform/win32/windows_lean.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "disc/disc_layer.h"
#include "sim/disc.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDisc = "audio 150 sine 440 | audio 75 noise 7";

class WindowsLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ripvane-disc-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
    const fs::path drives = folder_ / "test.drives";
    std::ofstream(drives, std::ios::binary)
        << "[drive]\naddress = 0:1:0\nvendor = KESTRIN\nproduct = WINE LAYER\ndisc = gen:" << kDisc
        << "\n\n[drive]\naddress = 1:2:0\nproduct = EMPTY\n"
        << "\n[drive]\naddress = 0:2:0\nproduct = HANGS\ndisc = gen:" << kDisc << "\nhang = 43 1\n";
    ASSERT_TRUE(SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", drives.string().c_str()));
  }
  void TearDown() override {
    layer_.ManageScsiManager(0, 0);
    SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  DiscLayer layer_{platform::SystemPlatform()};
};

TEST_F(WindowsLayerTest, PassThroughFindsNoDeviceAndTheLibraryIsLoadedInstead) {
  ASSERT_GE(layer_.Manager().GetPlatformGeneration(), 4);
  ASSERT_EQ(layer_.ManageScsiManager(1, 0), 1);
  EXPECT_TRUE(layer_.Manager().PassThrough().Initialised());
  EXPECT_FALSE(layer_.Manager().PassThrough().HasDrives());
  EXPECT_TRUE(layer_.Manager().AspiLibraryLoaded());

  DriveList list;
  ASSERT_EQ(layer_.EnumerateDrives(list), 1);
  ASSERT_EQ(list.count, 3);
  EXPECT_STREQ(list.drives[0].name, "KESTRIN , WINE LAYER       v1.00 (0:1:0)");
  EXPECT_STREQ(list.drives[1].name, "KESTRIN , HANGS            v1.00 (0:2:0)");
  EXPECT_STREQ(list.drives[2].name, "KESTRIN , EMPTY            v1.00 (1:2:0)");

  EXPECT_EQ(layer_.ManageScsiManager(0, 0), 1);
  EXPECT_FALSE(layer_.Manager().AspiLibraryLoaded());
  // The module itself stays in memory for the process: the virtual drive keeps its drives'
  // state across unloads, as hardware does.
}

TEST_F(WindowsLayerTest, CommandsAndReadsGoThroughTheLibrary) {
  ASSERT_EQ(layer_.ManageScsiManager(1, 1), 1);
  CdHandleRequest request;
  request.target = 1;
  request.readType = CDRT_ANY;
  const CdHandle handle = layer_.OpenCdHandle(&request);
  ASSERT_EQ(handle, 1);

  std::array<uint8_t, kTocBufferSize> toc{};
  ASSERT_EQ(layer_.ReadToc(handle, toc.data()), 1);
  EXPECT_EQ(toc[2], 1);
  EXPECT_EQ(toc[3], 2);
  EXPECT_EQ(toc[4 + 8 + 7], 150);  // track 2 starts at LBA 150
  EXPECT_EQ(toc[4 + 16 + 2], 0xAA);
  EXPECT_EQ(toc[4 + 16 + 7], 225);  // the lead-out

  std::string error;
  auto disc = sim::ParseDiscDescription(kDisc, &error);
  ASSERT_TRUE(disc) << error;
  TrackBuffer buffer = TrackBuffer::WithRoomFor(10);
  buffer.startSector = 145;
  buffer.frameCount = 10;
  ASSERT_EQ(layer_.ReadCDAudioLBA(handle, &buffer), 1);
  EXPECT_EQ(layer_.Handles().Open(handle)->readType, CDRT_ATAPI2);
  std::vector<uint8_t> expected(10 * kSectorBytes);
  for (uint32_t i = 0; i < 10; ++i) disc->ReadRaw(145 + i, expected.data() + i * kSectorBytes);
  EXPECT_TRUE(buffer.data == expected);

  EXPECT_EQ(layer_.SetCdSpeed(handle, 1413), 1);
  EXPECT_EQ(layer_.LockMedium(handle, 0), 1);
  EXPECT_EQ(layer_.StartStopUnit(handle, 1, 0), 1);
  EXPECT_NE(layer_.TestUnitReady(handle), 1);
  EXPECT_EQ(layer_.CloseCdHandle(handle), 1);
  EXPECT_EQ(layer_.Manager().ParkedRequestCount(), 0u);
}

// The real wait: a request the drive never finishes fails after 4000 ms, and the library that
// still holds it stays mapped after the unload, so that it never writes into freed memory.
TEST_F(WindowsLayerTest, ARequestThatNeverFinishesKeepsTheLibraryLoaded) {
  ASSERT_EQ(layer_.ManageScsiManager(1, 1), 1);
  CdHandleRequest request;
  request.target = 2;
  request.readType = CDRT_ATAPI2;
  const CdHandle handle = layer_.OpenCdHandle(&request);
  ASSERT_EQ(handle, 1);
  std::array<uint8_t, kTocBufferSize> toc{};
  const DWORD start = GetTickCount();
  EXPECT_EQ(layer_.ReadToc(handle, toc.data()), 4);
  EXPECT_GE(GetTickCount() - start, 3900u);
  EXPECT_EQ(layer_.Manager().LastRequestStatus(), 0);  // SS_PENDING
  EXPECT_EQ(layer_.Manager().ParkedRequestCount(), 1u);
  EXPECT_EQ(toc, (std::array<uint8_t, kTocBufferSize>{}));
  EXPECT_EQ(layer_.ReadToc(handle, toc.data()), 1);  // the drive answers the next one
  EXPECT_EQ(layer_.CloseCdHandle(handle), 1);
  EXPECT_EQ(layer_.ManageScsiManager(0, 1), 1);
  EXPECT_NE(GetModuleHandleA("WNASPI32.DLL"), nullptr);
}

}  // namespace
}  // namespace disc
