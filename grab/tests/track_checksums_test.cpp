// The streaming checksums against a reference written straight from their definitions, over
// generated tracks in every position on a disc, fed in every kind of split: byte by byte, odd
// piece sizes, sector-sized pieces, a cut at each byte around every boundary the sums care
// about, and random cuts.
#include "grab/track_checksums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/prng.h"

namespace grab::testing {
namespace {

struct Sums {
  uint32_t crc = 0, v1 = 0, v2 = 0, sum450 = 0;
  bool operator==(const Sums&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sums& s) {
  char text[64];
  std::snprintf(text, sizeof text, "crc %08x v1 %08x v2 %08x 450 %08x", s.crc, s.v1, s.v2,
                s.sum450);
  return out << text;
}

// Bit by bit, as the polynomial defines it.
uint32_t ReferenceCrc32(const std::vector<uint8_t>& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
  }
  return c ^ 0xFFFFFFFFu;
}

// Frames w_1..w_N, positions i from 1; the first audio track leaves out frames 1 to 2939, the
// last frames N-2939 to N; the 450-frame sum is the v1 formula over the frames of sector 450
// with positions 1 to 588, and 0 when the track does not reach the end of that sector.
Sums Reference(const std::vector<uint8_t>& pcm, bool first, bool last) {
  Sums s;
  s.crc = ReferenceCrc32(pcm);
  const uint64_t n = pcm.size() / 4;
  for (uint64_t i = 1; i <= n; ++i) {
    const uint8_t* p = &pcm[(i - 1) * 4];
    const uint32_t w = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
    const bool left = (first && i <= 2939) || (last && i + 2939 >= n);
    if (!left) {
      const uint64_t product = i * w;
      s.v1 += static_cast<uint32_t>(product);
      s.v2 += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
    }
    if (i > 450 * 588 && i <= 451 * 588) s.sum450 += static_cast<uint32_t>((i - 450 * 588) * w);
  }
  if (n < 451 * 588) s.sum450 = 0;
  return s;
}

// Loud noise, so that the high halves of the products are far from zero.
std::vector<uint8_t> Noise(size_t bytes, uint64_t seed) {
  sim::Prng prng(seed);
  std::vector<uint8_t> pcm(bytes);
  for (uint8_t& b : pcm) b = static_cast<uint8_t>(prng.Next() >> 56);
  return pcm;
}

Sums Streamed(const std::vector<uint8_t>& pcm, bool first, bool last,
              const std::vector<size_t>& pieces) {
  TrackChecksums sums(pcm.size() / 4, first, last);
  size_t at = 0;
  for (size_t piece : pieces) {
    sums.Add(pcm.data() + at, piece);
    at += piece;
  }
  EXPECT_EQ(at, pcm.size());
  return {sums.Crc32(), sums.AccurateRipV1(), sums.AccurateRipV2(), sums.Sum450()};
}

std::vector<size_t> EvenPieces(size_t total, size_t piece) {
  std::vector<size_t> pieces(total / piece, piece);
  if (total % piece) pieces.push_back(total % piece);
  return pieces;
}

struct Track {
  const char* name;
  size_t bytes;
  bool first, last;
};

constexpr size_t kSector450End = 451 * 588 * 4;

const Track kTracks[] = {
    {"only track", kSector450End + 4 * 7001, true, true},
    {"first track", kSector450End + 4 * 3000, true, false},
    {"middle track", kSector450End + 4 * 1234, false, false},
    {"last track", kSector450End + 4 * 4321, false, true},
    {"middle track ending with sector 450", kSector450End, false, false},
    {"middle track one frame short of sector 450's end", kSector450End - 4, false, false},
    {"last track with a partial frame at its end", kSector450End + 4 * 100 + 3, false, true},
    {"only track shorter than what both ends leave out", 4 * 5000, true, true},
    {"last track no longer than what its end leaves out", 4 * 2940, false, true},
};

TEST(TrackChecksumsTest, EverySplitGivesTheReferenceSums) {
  uint64_t seed = 1;
  for (const Track& track : kTracks) {
    SCOPED_TRACE(track.name);
    const std::vector<uint8_t> pcm = Noise(track.bytes, seed++);
    const Sums expected = Reference(pcm, track.first, track.last);
    const size_t n = pcm.size();

    std::vector<std::vector<size_t>> splits;
    for (size_t piece : {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{2352},
                         size_t{2353}, size_t{26 * 2352}, n}) {
      splits.push_back(EvenPieces(n, piece));
    }
    // A cut at each byte (every place in a frame) around the first counted frame, the last counted
    // frame and sector 450.
    const size_t frames = n / 4;
    for (size_t boundary : {size_t{2939 * 4}, (frames > 2940 ? frames - 2940 : 0) * 4,
                            size_t{450 * 588 * 4}, kSector450End}) {
      for (size_t cut = boundary > 4 ? boundary - 4 : 0; cut <= boundary + 4 && cut <= n; ++cut) {
        splits.push_back({cut, n - cut});
      }
    }
    sim::Prng prng(seed * 977);
    for (int round = 0; round < 6; ++round) {
      std::vector<size_t> pieces;
      for (size_t left = n; left > 0;) {
        const size_t piece = std::min<size_t>(left, prng.Below(9000));
        pieces.push_back(piece);  // pieces of no bytes included
        left -= piece;
      }
      splits.push_back(pieces);
    }

    for (const std::vector<size_t>& pieces : splits) {
      ASSERT_EQ(Streamed(pcm, track.first, track.last, pieces), expected)
          << pieces.size() << " pieces, the first of " << pieces.front() << " bytes";
    }
  }
}

TEST(TrackChecksumsTest, Crc32IsTheUsualOneAndChains) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32Update(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, nullptr, 0), 0u);
  const std::vector<uint8_t> noise = Noise(1000, 42);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{999}}) {
    EXPECT_EQ(Crc32Update(Crc32Update(0, noise.data(), cut), noise.data() + cut, 1000 - cut),
              ReferenceCrc32(noise))
        << "cut at " << cut;
  }
}

// Silence sums to zero, and a single loud frame at a known position gives its product: the
// position is counted from the track's first frame even where the first frames are left out.
TEST(TrackChecksumsTest, PositionsCountFromTheTracksFirstFrame) {
  std::vector<uint8_t> pcm(4 * 10000, 0);
  const uint32_t w = 0xFFFFFFFFu;
  std::memcpy(&pcm[4 * 2999], &w, 4);  // frame 3000
  TrackChecksums sums(10000, true, false);
  sums.Add(pcm.data(), pcm.size());
  const uint64_t product = 3000ull * w;
  EXPECT_EQ(sums.AccurateRipV1(), static_cast<uint32_t>(product));
  EXPECT_EQ(sums.AccurateRipV2(),
            static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32));
  EXPECT_EQ(sums.Sum450(), 0u);
}

}  // namespace
}  // namespace grab::testing
