// The overlap search: where the kept sectors are found, how the block is cut behind them, and
// that the linear search finds the same first match as the offset-by-offset compare on every
// kind of data, the repetitive kinds included.
#include "grab/overlap_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "grab/tests/overlap_search_oracle.h"
#include "sim/prng.h"

namespace grab::testing {
namespace {

using disc::kSectorBytes;
using disc::TrackBuffer;

constexpr uint32_t kS = kSectorBytes;

// A 16-bit stereo tone: the same 4 bytes come back every `period` samples.
std::vector<uint8_t> Tone(size_t size, size_t period) {
  // One sample is 4 bytes, so a period of 147 comes back every 588 bytes, exactly four times in a
  // sector, while 735 comes back every 2940 bytes, one and a quarter sectors. Cases that want a
  // match at several phases, or off the sector grid, choose the period by that.
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / 4) % period * 37 + i % 4);
  return bytes;
}

// The J sectors kept from `source`, starting at byte `from`, as a synchronised read keeps them.
TrackBuffer Kept(const std::vector<uint8_t>& source, size_t from, uint32_t j, uint32_t sector) {
  // The storage is larger than the valid part: `length` covers only the j sectors, and the search
  // must not take the rest for kept audio. j may be at most 26, and `source` must hold j whole
  // sectors from `from`, since the copy checks neither.
  TrackBuffer prev = TrackBuffer::WithRoomFor(26);
  std::copy_n(source.begin() + from, size_t{j} * kS, prev.data.begin());
  prev.startSector = sector;
  prev.frameCount = j;
  prev.length = j * kS;
  return prev;
}

// `j` is the number of sectors to compare and is given apart from `prev.frameCount`, so that a
// case can ask for fewer than were kept, even 0.
struct Input {
  TrackBuffer cur;
  TrackBuffer prev;
  uint32_t j;
  uint64_t expected = 0;  // where a read without jitter puts the kept sectors
};

// `found` and `matchAt` together give three outcomes: true with an offset is a cut, true with -1
// is an early return that changes nothing, and false is a miss, which still rounds the length down
// to whole sectors.
struct Case {
  const char* name;
  std::function<Input()> make;
  bool found;
  int64_t matchAt;  // byte offset of the match in cur's data area; -1: none, or cur untouched
};

const Case kCases[] = {
    {"nothing kept: cur untouched",
     [] {
       // The 5 odd bytes tell an early return from a cut: untouched, the length stays 61157,
       // whereas any recount would round it to 61152.
       TrackBuffer cur = Filled(Noise(26 * kS + 5, 1));
       TrackBuffer prev = TrackBuffer::WithRoomFor(26);
       return Input{cur, prev, 13};
     },
     true, -1},
    {"kept sectors are digital silence: cur untouched",
     [] {
       TrackBuffer cur = Filled(Noise(26 * kS + 5, 2));
       TrackBuffer prev = TrackBuffer::WithRoomFor(26);
       // A length above zero gets past the check for an empty tail, so it is the test for silence
       // that has to return here. It relies on the new buffer's bytes being zero.
       prev.length = 13 * kS;
       prev.startSector = 100;
       return Input{cur, prev, 13};
     },
     true, -1},
    {"exact drive, 13 of 13: the tail opens the read",
     [] {
       const auto disc = Noise(40 * kS, 3);
       return Input{Filled({disc.begin() + 10 * kS, disc.begin() + 36 * kS}, 10),
                    Kept(disc, 10 * kS, 13, 10), 13};
     },
     true, 0},
    {"exact drive, 1 of 3: the tail two sectors in",
     [] {
       // The read opens at sector 7 and the tail is sector 9, so the match is at 4704. The cut
       // then starts at 7056, with 23 sectors left, the first of them sector 10.
       const auto disc = Noise(40 * kS, 4);
       return Input{Filled({disc.begin() + 7 * kS, disc.begin() + 33 * kS}, 7),
                    Kept(disc, 9 * kS, 1, 9), 1};
     },
     true, 2 * kS},
    {"read starts 8 bytes late",
     [] {
       const auto disc = Noise(40 * kS, 5);
       return Input{Filled({disc.begin() + 7 * kS + 8, disc.begin() + 33 * kS + 8}, 7),
                    Kept(disc, 9 * kS, 1, 9), 1};
     },
     true, 2 * kS - 8},
    {"read starts 1000 bytes early",
     [] {
       const auto disc = Noise(40 * kS, 6);
       return Input{Filled({disc.begin() + 7 * kS - 1000, disc.begin() + 33 * kS - 1000}, 7),
                    Kept(disc, 9 * kS, 1, 9), 1};
     },
     true, 2 * kS + 1000},
    {"tail nowhere in the read",
     [] {
       return Input{Filled(Noise(26 * kS, 7)), Kept(Noise(26 * kS, 8), 0, 13, 50), 13};
     },
     false, -1},
    {"no match: a partial sector at the end is dropped",
     [] {
       // 7156 bytes go in, and 3 sectors or 7056 bytes are expected back, although the search
       // fails.
       return Input{Filled(Noise(3 * kS + 100, 9)), Kept(Noise(3 * kS, 10), 0, 1, 5), 1};
     },
     false, -1},
    {"match at the last offset searched",
     [] {
       auto bytes = Noise(4 * kS, 11);
       const auto ref = Noise(kS, 12);
       // The search takes offsets below length - m, here 9408 - 2352 = 7056, so 7055 is the last.
       // One byte remains behind the match: found is true, yet the block is left with 0 sectors.
       std::copy(ref.begin(), ref.end(), bytes.end() - kS - 1);
       return Input{Filled(bytes), Kept(ref, 0, 1, 5), 1};
     },
     true, 3 * kS - 1},
    {"match that ends on the last byte is not searched",
     [] {
       auto bytes = Noise(4 * kS, 13);
       const auto ref = Noise(kS, 14);
       // This copy sits at 7056, one past the last offset searched. A match there would leave no
       // new byte behind it, and it counts as a miss.
       std::copy(ref.begin(), ref.end(), bytes.end() - kS);
       return Input{Filled(bytes), Kept(ref, 0, 1, 5), 1};
     },
     false, -1},
    {"tone: the first of many matches wins",
     [] {
       const auto tone = Tone(26 * kS, 147);
       return Input{Filled(tone), Kept(tone, 5 * 147 * 4, 3, 20), 3};
     },
     true, 0},
    {"tone whose tail is off by one byte in its last sector",
     [] {
       const auto tone = Tone(26 * kS, 147);
       TrackBuffer prev = Kept(tone, 0, 3, 20);
       prev.data[3 * kS - 1] ^= 0x80;
       return Input{Filled(tone), prev, 3};
     },
     false, -1},
    {"silence with a short tail, found near the end",
     [] {
       std::vector<uint8_t> ref(13 * kS, 0);
       // The last six bytes become 6, 5, 4, 3, 2, 1 and all before them is zero, so silence agrees
       // with nearly the whole reference at a great many offsets.
       for (int i = 1; i <= 6; ++i) ref[ref.size() - i] = static_cast<uint8_t>(i);
       std::vector<uint8_t> bytes(26 * kS, 0);
       std::copy(ref.begin(), ref.end(), bytes.begin() + 12 * kS + 77);
       return Input{Filled(bytes), Kept(ref, 0, 13, 30), 13};
     },
     true, 12 * kS + 77},
    {"reference that matches everywhere but its last byte",
     [] {
       std::vector<uint8_t> ref(13 * kS, 0x55);
       ref.back() = 0xAA;
       return Input{Filled(std::vector<uint8_t>(26 * kS, 0x55)), Kept(ref, 0, 13, 30), 13};
     },
     false, -1},
    {"tone whose tail differs in its middle: many near matches, the real one last",
     [] {
       // Every period of the tone agrees with the tail but for one byte half way; the one true
       // copy sits at the last offset searched, out of phase with the tone before it.
       auto tone = Tone(26 * kS, 147);
       // The tail is copied before the tone is overwritten below, so the changed byte is at first
       // in `prev` alone.
       TrackBuffer prev = Kept(tone, 0, 13, 20);
       prev.data[6 * kS + 1] ^= 0x10;
       std::copy(prev.data.begin(), prev.data.begin() + 13 * kS, tone.begin() + 13 * kS - 1);
       return Input{Filled(tone), prev, 13};
     },
     true, 13 * kS - 1},
    {"tone of 735 samples (660 Hz), 1 of 3: the match a read without jitter gives, not one "
     "period before it",
     [] {
       // SYNCH reads from 3 sectors before its block: the kept sector sits 2 sectors in, and the
       // tone repeats every 2940 bytes, so it also matches 1764 bytes in.
       const auto tone = Tone(40 * kS, 735);
       return Input{Filled({tone.begin() + 7 * kS, tone.begin() + 33 * kS}, 7),
                    Kept(tone, 9 * kS, 1, 9), 1, 2 * kS};
     },
     true, 2 * kS},
    {"tone of 735 samples, read 100 bytes late: the nearest match",
     [] {
       // Matches lie at 1664, 4604 and 7544. With 4704 expected, 4604 is 100 bytes away and the
       // others more than 2800.
       const auto tone = Tone(40 * kS, 735);
       return Input{Filled({tone.begin() + 7 * kS + 100, tone.begin() + 33 * kS + 100}, 7),
                    Kept(tone, 9 * kS, 1, 9), 1, 2 * kS};
     },
     true, 2 * kS - 100},
    {"two matches as near the expected offset: the earlier",
     [] {
       auto bytes = Noise(8 * kS, 20);
       const auto ref = Noise(kS, 21);
       std::copy(ref.begin(), ref.end(), bytes.begin() + 1000);
       std::copy(ref.begin(), ref.end(), bytes.begin() + 7000);
       // Both copies are 3000 bytes from 4000. A search that replaced its best match on an equal
       // distance would return 7000.
       return Input{Filled(bytes), Kept(ref, 0, 1, 5), 1, 4000};
     },
     true, 1000},
    {"a unique match far from the expected offset is taken",
     [] {
       const auto disc = Noise(40 * kS, 22);
       // The expected offset ranks matches and does not limit them: the only one is at 5704, more
       // than 41000 bytes from 47040.
       return Input{Filled({disc.begin() + 7 * kS - 1000, disc.begin() + 33 * kS - 1000}, 7),
                    Kept(disc, 9 * kS, 1, 9), 1, 20 * kS};
     },
     true, 2 * kS + 1000},
    {"no sectors compared: matches at the start",
     [] {
       // An empty reference matches at every offset, so the one nearest 0 wins. Unlike the early
       // returns, this rewrites the block: the 9 odd bytes go and the start sector becomes 8 + 0.
       return Input{Filled(Noise(26 * kS + 9, 15)), Kept(Noise(kS, 16), 0, 1, 8), 0};
     },
     true, 0},
    {"read shorter than the reference",
     [] {
       const auto disc = Noise(13 * kS, 17);
       // The reference is a sector longer than the read, so length - m is -2352. The bound has to
       // be signed: an unsigned one would wrap and let the search run past the data.
       return Input{Filled({disc.begin(), disc.begin() + 12 * kS}), Kept(disc, 0, 13, 0), 13};
     },
     false, -1},
    {"length past the storage counts what is stored",
     [] {
       const auto disc = Noise(20 * kS, 18);
       TrackBuffer cur = Filled({disc.begin(), disc.begin() + 4 * kS});
       // The length claims 26 sectors where 4 are stored. After the miss the block must report 4,
       // the count of what is there.
       cur.length = 26 * kS;
       return Input{cur, Kept(disc, 20 * kS - kS, 1, 19), 1};
     },
     false, -1},
    {"reference not stored whole matches nowhere",
     [] {
       const auto disc = Noise(10 * kS, 19);
       TrackBuffer prev = Kept(disc, 0, 1, 0);
       prev.startOffset = 26 * kS - 100;
       // Without a nonzero byte in the valid range the tail would pass for silence and the search
       // would return true before looking at how much of the reference is stored.
       prev.data.back() = 1;
       return Input{Filled(disc), prev, 1};
     },
     false, -1},
};

class OverlapSearchTest : public ::testing::TestWithParam<Case> {};

// Each case is checked three ways: the table against the linear search, the table against the
// oracle, and both resulting blocks field by field. An error in the table therefore shows up as
// both searches disagreeing with it.
TEST_P(OverlapSearchTest, CutsWhereTheOffsetByOffsetSearchDoes) {
  const Case& c = GetParam();
  Input in = c.make();
  // Both searches edit the block in place, so the copies must be taken before either runs.
  const TrackBuffer before = in.cur;
  TrackBuffer expected = in.cur;
  const bool oracle = OracleAlignToOverlap(expected, in.prev, in.j, in.expected);

  const bool found = AlignToOverlap(in.cur, in.prev, in.j, in.expected);

  EXPECT_EQ(found, c.found);
  EXPECT_EQ(oracle, c.found);
  const TrackBuffer* fields[] = {&in.cur, &expected};
  for (const TrackBuffer* b : fields) {
    SCOPED_TRACE(b == &in.cur ? "linear search" : "offset-by-offset search");
    // A cut moves only the offset, the counts and the start sector; the bytes stay where they are.
    EXPECT_EQ(b->data, before.data);
    EXPECT_EQ(b->capacity, before.capacity);
    EXPECT_EQ(b->status, before.status);
    if (c.found && c.matchAt < 0) {  // nothing to compare: cur as it was
      EXPECT_EQ(b->startOffset, before.startOffset);
      EXPECT_EQ(b->length, before.length);
      EXPECT_EQ(b->frameCount, before.frameCount);
      EXPECT_EQ(b->startSector, before.startSector);
      continue;
    }
    const uint64_t stored = std::min<uint64_t>(before.length, before.data.size());
    // For the read that starts 1000 bytes early this is 61152 - (5704 + 2352) = 53096, which gives
    // 22 sectors and a length of 51744; the last 1352 bytes are dropped.
    const uint64_t kept = c.found ? stored - (c.matchAt + uint64_t{in.j} * kS) : stored;
    EXPECT_EQ(b->startOffset, c.found ? c.matchAt + in.j * kS : before.startOffset);
    EXPECT_EQ(b->frameCount, kept / kS);
    EXPECT_EQ(b->length, kept / kS * kS);
    // After a match the sector number comes from the kept tail and not from the block's own start,
    // which jitter makes unreliable.
    EXPECT_EQ(b->startSector, c.found ? in.prev.startSector + in.j : before.startSector);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlapSearchTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique, so two case names that differ only in punctuation would
                           // collide here.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// References of few distinct bytes are where a shift rule that skips too far goes wrong: a
// sweep over small alphabets, periods and placements, each against the offset-by-offset search,
// for the whole search and for its Two-Way stage on its own.
TEST(OverlapSearchAgreement, SmallAlphabetsAndPeriodicReferences) {
  // The fixed seed makes a failing round repeatable. All draws come from one sequence, so adding
  // or moving one changes every later round.
  sim::Prng prng(2024);
  for (int round = 0; round < 300; ++round) {
    // An alphabet of 1 makes the whole block zero, so unless a flip below touches the tail, the
    // round takes the early return for silence.
    const uint32_t alphabet = 1 + prng.Below(3);
    // Odd rounds draw periods of 1 to 7 bytes, even rounds up to 3000, which can exceed the 2352
    // bytes of the reference.
    const uint32_t period = 1 + prng.Below(round % 2 ? 7 : 3000);
    std::vector<uint8_t> unit(period);
    for (auto& b : unit) b = static_cast<uint8_t>(prng.Below(alphabet));
    std::vector<uint8_t> bytes(3 * kS + prng.Below(kS));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = unit[i % period];
    TrackBuffer prev = Kept(bytes, prng.Below(static_cast<uint32_t>(bytes.size() - kS)), 1, 4);
    // The tail is already a copy, so these flips and the ones in the block are independent, and a
    // round may have a full match, near misses only, or both. Two flips of the same byte cancel
    // out.
    for (int flips = prng.Below(3); flips > 0; --flips) prev.data[prng.Below(kS)] ^= 1;
    for (int flips = prng.Below(3); flips > 0; --flips)
      bytes[prng.Below(static_cast<uint32_t>(bytes.size()))] ^= 1;
    TrackBuffer cur = Filled(bytes);
    TrackBuffer expected = cur;

    const bool oracle = OracleAlignToOverlap(expected, prev, 1);
    const bool found = AlignToOverlap(cur, prev, 1);
    // The Two-Way search alone, without the filter that usually decides first.
    const int64_t twoWay = FirstOccurrence(prev.data.data(), kS, bytes.data(), bytes.size(), false);
    // This search also accepts a match that ends on the last byte, which the whole search leaves
    // out, so its result is compared with its own oracle and not with the cut.
    ASSERT_EQ(twoWay, OracleFirstOccurrence(prev.data.data(), kS, bytes.data(), bytes.size()));
    // Of all the matches of a periodic block, the one nearest an offset anywhere in it.
    const size_t near = round * size_t{7919} % bytes.size();
    // `near` may lie beyond the last offset where a whole sector fits: in round 1, 7919 in a block
    // of 8000 bytes, where the last such offset is 5648.
    for (bool filtered : {true, false}) {
      ASSERT_EQ(NearestOccurrence(prev.data.data(), kS, bytes.data(), bytes.size(), near, filtered),
                OracleNearestOccurrence(prev.data.data(), kS, bytes.data(), bytes.size(), near))
          << "round " << round << (filtered ? ", filtered" : ", Two-Way alone");
    }

    SCOPED_TRACE(::testing::Message()
                 << "round " << round << ", alphabet " << alphabet << ", period " << period);
    ASSERT_EQ(found, oracle);
    ASSERT_EQ(cur.startOffset, expected.startOffset);
    ASSERT_EQ(cur.length, expected.length);
    ASSERT_EQ(cur.frameCount, expected.frameCount);
    ASSERT_EQ(cur.startSector, expected.startSector);
  }
}

TEST(IsAllZero, ValidRangeOnly) {
  // The buffer is 4704 bytes, zero but for the byte marked below, and the rows move the valid
  // range around it.
  TrackBuffer b = TrackBuffer::WithRoomFor(2);
  const struct {
    const char* name;
    // The range is half open and clipped to the storage: offset 0 with length 100 stops short of
    // byte 100, and length 101 takes it in. An offset of 7056 leaves nothing to look at, which
    // counts as all zero.
    uint32_t offset, length;
    bool allZero;
  } rows[] = {
      {"no valid bytes", 0, 0, true},
      {"zeros before the marked byte", 0, 100, true},
      {"reaches the marked byte", 0, 101, false},
      {"starts at the marked byte", 100, 1, false},
      {"starts after it", 101, kS, true},
      {"runs past the storage", 101, 10 * kS, true},
      {"starts past the storage", 3 * kS, 5, true},
  };
  b.data[100] = 1;
  for (const auto& row : rows) {
    b.startOffset = row.offset;
    b.length = row.length;
    EXPECT_EQ(IsAllZero(b), row.allZero) << row.name;
    EXPECT_EQ(OracleIsAllZero(b), row.allZero) << row.name;
  }
}

}  // namespace
}  // namespace grab::testing
