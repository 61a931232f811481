// The disc model, the builder and the text form of generated discs.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/disc.h"

namespace sim {
namespace {

// The expected numbers follow from the lengths: 300 and 75 sectors put the first lead-out at 375,
// and the second session's track starts one session gap after that.
TEST(DiscBuilder, LaysTracksEndToEndAndSessionsAfterTheGap) {
  auto disc = DiscBuilder()
                  .Audio(Sine(440), 300)
                  .Audio(Silence(), 75)
                  .Session()
                  .Data(TrackKind::Mode1, 500)
                  .Build();
  // An empty string means Validate found nothing to complain about.
  ASSERT_EQ(disc->Validate(), "");
  ASSERT_EQ(disc->tracks.size(), 3u);
  EXPECT_EQ(disc->tracks[0].start, 0u);
  EXPECT_EQ(disc->tracks[1].start, 300u);
  EXPECT_EQ(disc->tracks[1].length, 75u);
  EXPECT_EQ(disc->tracks[2].start, 375u + kSessionGapSectors);
  EXPECT_EQ(disc->tracks[2].session, 2);
  ASSERT_EQ(disc->sessions.size(), 2u);
  EXPECT_EQ(disc->sessions[0].leadOut, 375u);
  EXPECT_EQ(disc->LeadOut(), 375u + kSessionGapSectors + 500);
  EXPECT_EQ(disc->tracks[0].adrControl, 0x10);
  EXPECT_EQ(disc->tracks[2].adrControl, 0x14);
  // Equal to the low four bits of adrControl, 0x14 giving 4, though the builder has a separate
  // override for each.
  EXPECT_EQ(disc->tracks[2].trackMode, 4);
  EXPECT_EQ(disc->tracks[2].dataMode, 1);
  // Audio has no data mode, so the field holds 0x0F instead of a mode number.
  EXPECT_EQ(disc->tracks[0].dataMode, 0x0F);
}

TEST(DiscBuilder, OverridesApplyToTheTrackAddedLast) {
  auto disc = DiscBuilder()
                  .Audio(Silence(), 10)
                  .AdrControl(0x11)
                  .TrackMode(1)
                  .DataMode(2)
                  .Audio(Silence(), 10)
                  .Build();
  EXPECT_EQ(disc->tracks[0].adrControl, 0x11);
  EXPECT_EQ(disc->tracks[0].trackMode, 1);
  EXPECT_EQ(disc->tracks[0].dataMode, 2);
  // The second track has its default again, so an override does not carry over to tracks added
  // later.
  EXPECT_EQ(disc->tracks[1].adrControl, 0x10);
}

TEST(Disc, DataSectorsCarrySyncAndTheirOwnAddressInTheHeader) {
  auto disc = DiscBuilder()
                  .Audio(Silence(), 10)
                  .Data(TrackKind::Mode1, 10)
                  .Data(TrackKind::Mode2, 10)
                  .Build();
  uint8_t s[kSectorBytes];
  // The tracks cover LBA 0 to 9, 10 to 19 and 20 to 29, so this is the third sector of the Mode 1
  // track, yet its header must give the address on the disc.
  disc->ReadRaw(12, s);
  const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(std::memcmp(s, sync, 12), 0);
  // LBA 12 is 00:02:12 in MSF, in BCD.
  EXPECT_EQ(s[12], 0x00);
  EXPECT_EQ(s[13], 0x02);
  // MSF addresses run 150 ahead of LBA: 12 + 150 is 162, which is 2 seconds and 12 frames. In BCD
  // 12 is written 0x12, not 0x0C.
  EXPECT_EQ(s[14], 0x12);
  EXPECT_EQ(s[15], 1);
  disc->ReadRaw(25, s);
  EXPECT_EQ(s[15], 2);
  EXPECT_EQ(disc->KindAt(5), TrackKind::Audio);
  EXPECT_EQ(disc->KindAt(15), TrackKind::Mode1);
}

TEST(Signal, NoiseIsReproducibleFromItsSeedAndRampNeverRepeatsNearby) {
  uint8_t a[kSectorBytes], b[kSectorBytes], c[kSectorBytes];
  Noise(7).Fill(1000, kSamplesPerSector, a);
  // A second generator object with the same seed, so the match cannot come from state kept in the
  // first.
  Noise(7).Fill(1000, kSamplesPerSector, b);
  Noise(8).Fill(1000, kSamplesPerSector, c);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_NE(std::memcmp(a, c, sizeof a), 0);
  Ramp().Fill(0, kSamplesPerSector, a);
  // A sample is four bytes. Sample 0 is compared with each later one in the sector; the later ones
  // are not compared with each other.
  for (uint32_t i = 1; i < kSamplesPerSector; ++i) EXPECT_NE(std::memcmp(a, a + 4 * i, 4), 0) << i;
}

TEST(DiscDescription, OneLineMakesADisc) {
  std::string error;
  // Three ways to give a length: 4s and 00:04:00 are both 300 sectors, and a bare 75 is a count of
  // sectors.
  auto disc = ParseDiscDescription(
      "audio 4s sine 440 | audio 75 silence | session | data mode1 00:04:00", &error);
  ASSERT_TRUE(disc) << error;
  ASSERT_EQ(disc->tracks.size(), 3u);
  EXPECT_EQ(disc->tracks[0].length, 300u);
  EXPECT_EQ(disc->tracks[2].start, 375u + kSessionGapSectors);
  EXPECT_EQ(disc->tracks[2].length, 300u);
  // The longest disc whose lead-out a TOC can give in MSF.
  EXPECT_TRUE(ParseDiscDescription("audio 400000 silence | audio 49849 silence", &error)) << error;
}

TEST(DiscDescription, KeysAndCommentsOnSeveralLines) {
  std::string error;
  auto disc = ParseDiscDescription(
      "# two tracks\nseed 5\naudio 10 noise control=0x11\n\ndata mode2 20 data-mode=1\n", &error);
  ASSERT_TRUE(disc) << error;
  EXPECT_EQ(disc->tracks[0].adrControl, 0x11);
  // The key replaces the 2 that mode2 would suggest, while the track's kind stays Mode2.
  EXPECT_EQ(disc->tracks[1].dataMode, 1);
  EXPECT_EQ(disc->tracks[1].kind, TrackKind::Mode2);
}

// The limit comes from MSF running 150 ahead of LBA: a lead-out at 449849 is 99:59:74, the last
// address. So 400000 + 49850 is one sector too many, and a track of 99:59:74, 449999 sectors, is
// 150 too many.
TEST(DiscDescription, BadStatementsAreNamed) {
  const struct {
    const char* text;
    // Text of several lines is reported by line, a single line by the number of the statement
    // between the bars.
    const char* where;
  } cases[] = {
      {"audio 10 sine 440\nbogus 3", "line 2"},
      {"audio 10 sine", "statement 1"},
      {"audio 10 silence | data mode3 10", "statement 2"},
      {"audio 0 silence", "statement 1"},
      {"audio 10 noise color=1", "statement 1"},
      {"audio 99:99:99 silence", "statement 1"},
      {"audio 99:59:74 silence", "the disc is too long"},
      {"audio 400000 silence | audio 49850 silence", "the disc is too long"},
      {"", "no tracks"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDiscDescription(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
}  // namespace sim
