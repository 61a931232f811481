// The demo disc's audio as a C++ client gets it through the module, over the virtual drive's
// WNASPI32.DLL: every audio track grabbed to a WAV file, and every track read with ReadTrack,
// each against the disc image from the track's first sector on.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/com/tests/com_test_support.h"

namespace control::com::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSector = 2352;
constexpr size_t kBlockSectors = 26;  // BURST's read block

// A path of the build tree (a Linux path) as the Windows side reaches it, through drive Z:.
std::wstring WindowsPath(const std::string& linuxPath) {
  std::wstring path = L"Z:";
  for (char c : linuxPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

struct Track {
  int number;
  size_t first;  // sector of INDEX 01 in the audio file
};

// The audio tracks of the demo disc's first FILE, from its sheet.
std::vector<Track> TracksOf(const fs::path& sheet) {
  std::ifstream in(sheet);
  std::vector<Track> tracks;
  std::string line;
  int files = 0, current = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, a, b;
    words >> word >> a >> b;
    if (word == "FILE" && ++files > 1) break;
    if (word == "TRACK") current = b == "AUDIO" ? std::stoi(a) : 0;
    if (word == "INDEX" && a == "01" && current != 0) {
      const int m = std::stoi(b.substr(0, 2)), s = std::stoi(b.substr(3, 2));
      const int f = std::stoi(b.substr(6, 2));
      tracks.push_back({current, static_cast<size_t>((m * 60 + s) * 75 + f)});
    }
  }
  return tracks;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

class GrabClientTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    discs_ = WindowsPath(RIPVANE_DEMO_DISC_DIR);
    image_ = ReadFile(fs::path(discs_) / "demo-audio.bin");
    tracks_ = TracksOf(fs::path(discs_) / "demo.cue");
    ASSERT_FALSE(image_.empty());
    ASSERT_EQ(tracks_.size(), 3u);
    folder_ =
        fs::temp_directory_path() / ("ripvane-com-grab-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
    // The library reads the variable when the control's disc layer first calls it.
    SetEnvironmentVariableW(L"RIPVANE_VIRTUAL_DRIVES",
                            (fs::path(discs_) / "demo.drives").wstring().c_str());
    Create(IID_IRipvane, control_);
    ASSERT_EQ(S_OK, control_->RefreshCD());
    ::ErrorConstants code = INVALIDPARAM;
    ASSERT_EQ(S_OK, control_->get_LastErrorNum(&code));
    ASSERT_EQ(NOERRORS, code);
    LONG count = 0;
    ASSERT_EQ(S_OK, control_->get_trackCount(&count));
    ASSERT_EQ(static_cast<LONG>(tracks_.size()), count);
    // No spin-up reads: they only cost time on the real clock here.
    ASSERT_EQ(S_OK, control_->put_driveSpinUpTime(0));
  }
  void TearDown() override {
    control_.Reset();
    SetEnvironmentVariableW(L"RIPVANE_VIRTUAL_DRIVES", L"");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    ComTest::TearDown();
  }

  // The track's length in sectors, as the control gives it.
  size_t Sectors(LONG trackNum) {
    EXPECT_EQ(S_OK, control_->put_trackNum(trackNum));
    LONG samples = 0;
    EXPECT_EQ(S_OK, control_->get_trackSamples(&samples));
    return static_cast<size_t>(samples) / 588;
  }
  std::string ImageBytes(const Track& t, size_t bytes) const {
    return image_.substr(t.first * kSector, bytes);
  }

  std::wstring discs_;
  std::string image_;
  std::vector<Track> tracks_;
  fs::path folder_;
  Com<IRipvane> control_;
};

TEST_F(GrabClientTest, EveryTrackGrabbedToWavIsTheImagesAudio) {
  for (const Track& t : tracks_) {
    SCOPED_TRACE(t.number);
    const size_t sectors = Sectors(t.number);
    const fs::path base = folder_ / ("track" + std::to_string(t.number));
    BSTR name = SysAllocString(base.wstring().c_str());
    LONG unused = 0;
    ASSERT_EQ(S_OK, control_->GrabTrackToWav(name, &unused));
    SysFreeString(name);
    ::ErrorConstants code = INVALIDPARAM;
    ASSERT_EQ(S_OK, control_->get_LastErrorNum(&code));
    EXPECT_EQ(NOERRORS, code);

    const std::string file = ReadFile(base.wstring() + L".wav");
    ASSERT_GE(file.size(), 46u);
    EXPECT_EQ(file.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    EXPECT_EQ(file.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(file.compare(38, 4, "data"), 0);
    const size_t data = Le32(file, 42);
    EXPECT_EQ(data, file.size() - 46);
    // Whole blocks only: the last 1 to N sectors of the track are not grabbed.
    EXPECT_EQ(data % kSector, 0u);
    EXPECT_LE(data, sectors * kSector);
    EXPECT_GE(data + kBlockSectors * kSector, sectors * kSector);
    EXPECT_TRUE(file.compare(46, data, ImageBytes(t, data)) == 0) << "audio differs from the image";
  }
}

TEST_F(GrabClientTest, ReadTrackHandsOutEachTracksSamplesInShortArrays) {
  for (const Track& t : tracks_) {
    SCOPED_TRACE(t.number);
    const size_t sectors = Sectors(t.number);
    ASSERT_EQ(S_OK, control_->OpenTrack(t.number));
    std::string audio;
    // Chunks that do not divide the track, so that calls end inside a sector; large ones, since
    // every call costs its log lines' time.
    const LONG chunk = 588 * 40 + 100;
    for (int calls = 0; calls < 1000 && audio.size() < sectors * kSector; ++calls) {
      SAFEARRAY* array = nullptr;
      ASSERT_EQ(S_OK, control_->ReadTrack(chunk, &array));
      ASSERT_NE(array, nullptr);
      VARTYPE type = VT_EMPTY;
      ASSERT_EQ(S_OK, SafeArrayGetVartype(array, &type));
      EXPECT_EQ(VT_I2, type);
      ASSERT_EQ(1u, SafeArrayGetDim(array));
      LONG lower = -1, upper = -1;
      SafeArrayGetLBound(array, 1, &lower);
      SafeArrayGetUBound(array, 1, &upper);
      EXPECT_EQ(0, lower);
      const size_t values = static_cast<size_t>(upper - lower + 1);
      EXPECT_LE(values, static_cast<size_t>(chunk) * 2);  // two values per stereo sample
      void* data = nullptr;
      ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
      audio.append(static_cast<const char*>(data), values * sizeof(SHORT));
      SafeArrayUnaccessData(array);
      SafeArrayDestroy(array);
      if (values == 0) break;
    }
    EXPECT_EQ(S_OK, control_->CloseTrack());
    // The track reader gives every sample of the track: those no whole block covers (the last
    // sectors, fewer than a block) as zeros.
    ASSERT_EQ(audio.size(), sectors * kSector);
    const size_t exact = (sectors - kBlockSectors) * kSector;
    EXPECT_TRUE(audio.compare(0, exact, ImageBytes(t, exact)) == 0)
        << "samples differ from the image";
    const std::string tail = audio.substr(exact);
    const std::string imageTail = ImageBytes(t, audio.size()).substr(exact);
    for (size_t i = 0; i < tail.size(); ++i) {
      if (tail[i] != imageTail[i] && tail[i] != 0) {
        ADD_FAILURE() << "the last sectors are neither the image's nor zeros, at byte "
                      << exact + i;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace control::com::testing
