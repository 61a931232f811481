#pragma once
// What the tests of whole, offset-corrected grabs build on: a disc of three tracks whose lengths
// no block divides, the ways a grab delivers its audio, the checksums from their definitions,
// a control that grabs a track and reports its sums, and one that looks its grabs up on the
// loopback AccurateRip server with an entry made from the disc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <tuple>

#include "cddb/accuraterip_ids.h"
#include "cddb/musicbrainz_id.h"
#include "cddb/testing/accuraterip_test_server.h"
#include "control/tests/grab_fixture.h"

namespace control {

constexpr uint32_t kS = disc::kSectorBytes;
// No length is a multiple of a block (26 or 6 sectors); the middle track has a sector 450.
constexpr uint32_t kLengths[] = {101, 463, 83};
constexpr uint32_t kStarts[] = {0, 101, 564};
constexpr uint32_t kDiscEnd = 647;

inline std::shared_ptr<const sim::Disc> ThreeTracks() {
  return sim::DiscBuilder()
      .Audio(sim::Noise(3), kLengths[0])
      .Audio(sim::Noise(4), kLengths[1])
      .Audio(sim::Noise(5), kLengths[2])
      .Build();
}

enum class Way { Wav, Raw, Reader };
inline const char* Name(Way w) { return w == Way::Wav ? "WAV" : w == Way::Raw ? "RAW" : "reader"; }

struct PresetCase {
  int32_t preset;
  const char* name;
  bool synchronised;
};
inline const PresetCase kPresets[] = {
    {PLAY, "PLAY", false},    {BURST, "BURST", false},      {SYNCH, "SYNCH", true},
    {SECURE, "SECURE", true}, {PARANOID, "PARANOID", true},
};
inline void PrintTo(const PresetCase& p, std::ostream* os) { *os << p.name; }
inline void PrintTo(Way w, std::ostream* os) { *os << Name(w); }

// The checksums from their definitions: CRC32 bit by bit; AccurateRip as the sum of each frame
// times its 1-based position, v2 adding the high half of each product, the disc's first track
// leaving out its first 2939 frames and its last track its last 2940.
struct Sums {
  uint32_t crc = 0, v1 = 0, v2 = 0, sum450 = 0;
};
inline Sums ReferenceSums(const std::string& pcm, bool first, bool last) {
  Sums s;
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : pcm) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  s.crc = ~crc;
  const uint64_t frames = pcm.size() / 4;
  for (uint64_t i = 1; i <= frames; ++i) {
    const uint32_t word = Le32(pcm, (i - 1) * 4);
    if (i >= 450 * 588 + 1 && i <= 451 * 588)
      s.sum450 += static_cast<uint32_t>((i - 450 * 588) * word);
    if ((first && i < 2940) || (last && i + 2940 > frames)) continue;
    const uint64_t product = i * word;
    s.v1 += static_cast<uint32_t>(product);
    s.v2 += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
  }
  return s;
}

class WholeRipTest : public GrabControlTest {
 protected:
  // The audio a grab of track `track` delivers the host.
  std::string Grab(Way way, int32_t track) {
    c().put_trackNum(track);
    int32_t unused = 0;
    if (way == Way::Wav) {
      c().GrabTrackToWav("whole", &unused);
      const std::string file = files.Contents("whole.wav");
      if (file.size() < 46) return {};
      EXPECT_EQ(Le32(file, 42), file.size() - 46) << "the data chunk's size";
      return file.substr(46);
    }
    if (way == Way::Raw) {
      c().GrabTrackToRaw("whole", &unused);
      return files.Contents("whole.raw");
    }
    c().OpenTrack(track);
    std::string audio;
    std::vector<int16_t> samples;
    for (int calls = 0; calls < 1000; ++calls) {
      c().ReadTrack(588 * 7 + 3, &samples);
      if (samples.empty()) break;
      audio += AsBytes(samples);
    }
    c().CloseTrack();
    return audio;
  }
  std::string Track(int32_t track) const {
    return DiscBytes(kStarts[track - 1], kLengths[track - 1]);
  }
  Sums Reported() {
    return {static_cast<uint32_t>(Read(c(), &RipvaneControl::get_lastGrabCRC32)),
            static_cast<uint32_t>(Read(c(), &RipvaneControl::get_lastGrabAccurateRipV1)),
            static_cast<uint32_t>(Read(c(), &RipvaneControl::get_lastGrabAccurateRipV2)),
            static_cast<uint32_t>(Read(c(), &RipvaneControl::get_lastGrabAccurateRip450))};
  }
};

// The AccurateRip lookup over the loopback server.
class AccurateRipLookupTest : public WholeRipTest {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("ripvane-ar-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    cddb::DiscTocInfo toc;
    for (int t = 0; t < 3; ++t) toc.tracks.push_back({t + 1, kStarts[t], true});
    toc.leadOutLba = kDiscEnd;
    ASSERT_TRUE(cddb::AccurateRipIdsOf(toc, &ids_));
    musicBrainz_ = cddb::MusicBrainzDiscIdOf(toc);
    server_ = std::make_unique<cddb::testing::AccurateRipTestServer>(folder_.string());
    ASSERT_TRUE(server_->Start());
    Start(ThreeTracks());
    c().put_accurateRipServer("127.0.0.1");
    c().put_accurateRipPort(server_->Port());
    c().put_wholeTrack(kVariantTrue);
  }
  void TearDown() override {
    server_->Stop();
    std::filesystem::remove_all(folder_);
  }
  // The entry the database would hold for this disc: block 1 with the v1 sums, block 2 with
  // the v2 sums, each track with its own confidence; `wrong` tracks get sums no rip gives.
  void WriteEntry(std::set<int> wrong = {}) {
    std::vector<cddb::AccurateRipTrackEntry> first, second;
    for (int t = 1; t <= 3; ++t) {
      const Sums sums = ReferenceSums(Track(t), t == 1, t == 3);
      const bool off = wrong.count(t) != 0;
      first.push_back({static_cast<uint8_t>(10 + t), off ? sums.v1 ^ 1 : sums.v1, 0});
      second.push_back({3, off ? sums.v2 ^ 1 : sums.v2, 0});
    }
    std::ofstream(folder_ / ids_.FileName(), std::ios::binary)
        << cddb::testing::AccurateRipBlockBytes(ids_, first) +
               cddb::testing::AccurateRipBlockBytes(ids_, second);
  }
  int32_t Confidence(int32_t track, int32_t version) {
    int32_t confidence = -7;
    c().accurateRipConfidence(track, version, &confidence);
    return confidence;
  }
  bool Lookup() {
    int16_t found = 0;
    sinks.fired.clear();
    c().AccurateRipLookup(&found);
    return found == kVariantTrue;
  }

  std::filesystem::path folder_;
  cddb::AccurateRipIds ids_;
  std::string musicBrainz_;
  std::unique_ptr<cddb::testing::AccurateRipTestServer> server_;
};

}  // namespace control
