// The CLI's AccurateRip arithmetic: the per-track verdicts, and the read offset found from the
// 450-frame sums, over noise with the sum planted at known offsets.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/ripvane/accuraterip_lookup.h"
#include "tools/ripvane/accuraterip_verdict.h"
#include "tools/ripvane/offset_finder.h"

namespace ripvane {
namespace {

// The three numbers of a track are its v1 confidence, its v2 confidence and the count of database
// entries, -1 when there is no count to print. The higher confidence is named, and v2 wins a tie,
// as {5, 5, 3} shows. The last row has confidences but was not asked for, so the lookup outcome
// must be tested before the numbers.
TEST(AccurateRipVerdictTest, OneLinePerOutcome) {
  const struct {
    LookupOutcome lookup;
    TrackAgreement track;
    const char* line;
    bool accurate;
  } cases[] = {
      {LookupOutcome::kFound, {0, 12, 3}, "accurately ripped (confidence 12, v2)", true},
      {LookupOutcome::kFound, {7, 0, 3}, "accurately ripped (confidence 7, v1)", true},
      {LookupOutcome::kFound, {9, 4, 3}, "accurately ripped (confidence 9, v1)", true},
      {LookupOutcome::kFound, {5, 5, 3}, "accurately ripped (confidence 5, v2)", true},
      {LookupOutcome::kFound, {0, 0, 3}, "not accurate (database has 3 entries)", false},
      {LookupOutcome::kFound, {0, 0, 1}, "not accurate (database has 1 entry)", false},
      {LookupOutcome::kFound, {0, 0, -1}, "not accurate", false},
      {LookupOutcome::kNotInDatabase, {0, 0, -1}, "not in the database", false},
      {LookupOutcome::kFailed, {0, 0, -1}, "AccurateRip lookup failed (time-out)", false},
      {LookupOutcome::kNotAsked, {3, 3, 1}, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccurateRipLine(c.lookup, "time-out", c.track), c.line);
    EXPECT_EQ(IsAccurate(c.lookup, c.track), c.accurate) << c.line;
  }
}

TEST(AccurateRipIdTextTest, TheControlsIdTextOrNothing) {
  cddb::AccurateRipIds ids;
  ASSERT_TRUE(ParseAccurateRipIdText("003-00084264-001cc184-19117f03", &ids));
  EXPECT_EQ(ids.trackCount, 3);
  EXPECT_EQ(ids.id1, 0x00084264u);
  EXPECT_EQ(ids.id2, 0x001cc184u);
  EXPECT_EQ(ids.id3, 0x19117f03u);
  EXPECT_EQ(ids.Text(), "003-00084264-001cc184-19117f03");
  // The fifth text has the same 30 characters as a good one, with its digits in the wrong groups,
  // so a check of the length alone would let it through. The others are empty, lack a group, run
  // on past the end, claim zero tracks or hold a digit that is not hexadecimal.
  for (const char* bad : {"", "003-00084264-001cc184", "003-00084264-001cc184-19117f03x",
                          "000-00084264-001cc184-19117f03", "3-00084264-001cc184-19117f0300",
                          "003-0008426g-001cc184-19117f03"}) {
    EXPECT_FALSE(ParseAccurateRipIdText(bad, &ids)) << bad;
  }
}

// The sum of one sector's frames at positions 1..588, straight from its definition.
uint32_t Sum450Of(const std::vector<uint8_t>& pcm, size_t firstFrame) {
  // Unsigned, so the sum wraps modulo 2^32.
  uint32_t sum = 0;
  for (size_t i = 0; i < 588; ++i) {
    const uint8_t* p = &pcm[4 * (firstFrame + i)];
    const uint32_t frame = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    sum += static_cast<uint32_t>(i + 1) * frame;
  }
  return sum;
}

TEST(OffsetFinderTest, FindsTheSumAtEveryOffsetTheSearchCovers) {
  std::mt19937 noise(3);
  std::vector<uint8_t> window(4 * kOffsetWindowFrames);
  for (uint8_t& b : window) b = static_cast<uint8_t>(noise());
  for (int32_t offset : {-kMaxReadOffset, -1164, -589, -1, 0, 6, 667, kMaxReadOffset}) {
    // Frame 0 of the window stands for offset -kMaxReadOffset, so adding the maximum turns an
    // offset into an index.
    const uint32_t sum = Sum450Of(window, static_cast<size_t>(offset + kMaxReadOffset));
    const std::vector<int32_t> found = OffsetsMatching(window.data(), kOffsetWindowFrames, sum);
    ASSERT_EQ(found, std::vector<int32_t>{offset}) << offset;
  }
  // Silence matches wherever it is: every offset of an all-zero window sums to 0.
  std::vector<uint8_t> silence(4 * kOffsetWindowFrames, 0);
  EXPECT_EQ(OffsetsMatching(silence.data(), kOffsetWindowFrames, 0).size(),
            static_cast<size_t>(2 * kMaxReadOffset + 1));
  // A window cut short is searched as far as it goes.
  EXPECT_TRUE(OffsetsMatching(window.data(), 100, 0).empty());
  // 700 frames leave room for 588-frame sums starting at frames 0 to 112. Frame 10 is among them,
  // while the 100 frames above hold no full sum at all.
  const uint32_t early = Sum450Of(window, 10);
  EXPECT_EQ(OffsetsMatching(window.data(), 700, early), std::vector<int32_t>{10 - kMaxReadOffset});
}

// The count of tracks comes before confidence: offset 100 wins with three tracks of total
// confidence 52 over offset 6 with two tracks of total 100. In the tie, 5 and 9 have three tracks
// each, and 9 wins with 1 + 8 + 8 = 17 against 1 + 8 + 1 = 10.
TEST(OffsetFinderTest, TwoTracksMustAgree) {
  const struct {
    const char* what;
    std::vector<TrackOffsets> tracks;
    std::optional<int32_t> offset;
    std::vector<int> agreeing;
  } cases[] = {
      {"three agree", {{1, 12, {667}}, {2, 10, {667}}, {3, 9, {667}}}, 667, {1, 2, 3}},
      {"one track is not enough", {{1, 12, {6}}, {2, 10, {}}}, std::nullopt, {}},
      {"a stray match on one track", {{1, 12, {-589, 40}}, {2, 3, {-589}}}, -589, {1, 2}},
      {"most tracks win",
       {{1, 50, {6}}, {2, 50, {6, 100}}, {3, 1, {100}}, {4, 1, {100}}},
       100,
       {2, 3, 4}},
      {"on a tie the higher confidence",
       {{1, 1, {5, 9}}, {2, 8, {9, 5}}, {3, 1, {5}}, {4, 8, {9}}},
       9,
       {1, 2, 4}},
      {"no tracks", {}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const OffsetVerdict verdict = AgreeOnOffset(c.tracks);
    EXPECT_EQ(verdict.offset, c.offset) << c.what;
    EXPECT_EQ(verdict.tracks, c.agreeing) << c.what;
    // The two lists run in parallel, one confidence for each agreeing track.
    EXPECT_EQ(verdict.confidences.size(), verdict.tracks.size()) << c.what;
  }
}

}  // namespace
}  // namespace ripvane
