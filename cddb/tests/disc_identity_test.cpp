// The CDDB disc identifier and the cdplayer.ini key, from TOC replies and through the two calls
// they make of the disc layer.
#include "cddb/disc_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "cddb/tests/cddb_test_support.h"

namespace cddb {
namespace {

using ::testing::ElementsAre;
using testing::FakeTocDisc;
using ::testing::IsEmpty;
using testing::MsfToc;
using testing::TocTrack;

// A 13-track audio disc whose identifier is published: 2734 s from the start of the disc to its
// lead-out.
const std::vector<TocTrack> kPublishedTracks = {{150},    {15239},  {29625},  {45763},  {61420},
                                                {75862},  {91642},  {108918}, {123698}, {139895},
                                                {153589}, {169239}, {188495}};
// The 12 frames past the last whole second are dropped: 205,062 / 75 gives 2734, and less the 2 s
// before track 1 that is 2732, the 0x0aac in the middle of the expected identifier.
constexpr uint32_t kPublishedLeadOut = 2734 * 75 + 12;

// Bytes 2 and 3 are the first and last track numbers. The entries stay as they were, so a test can
// make the header contradict them.
disc::CdToc WithHeader(disc::CdToc toc, uint8_t first, uint8_t last) {
  toc[2] = first;
  toc[3] = last;
  return toc;
}

// The starts are 1500 frames, or 20 s, apart, so a lead-out 1500 frames after the last start puts
// the length at count * 20 s.
std::vector<TocTrack> AudioTracks(int count) {
  std::vector<TocTrack> tracks;
  for (int k = 0; k < count; ++k) tracks.push_back({static_cast<uint32_t>(150 + k * 1500)});
  return tracks;
}

// The identifier holds the digit sum of the start seconds in its top byte, the length in seconds
// in the middle and the track count in the low byte. The key adds up the audio starts packed as
// 0xMMSSFF: for starts at 2 s, 7 s and 13 s, 0x0200 + 0x0700 + 0x0D00 = 0x1600.
TEST(DiscIdentityTest, IdentifierAndPlayerKeyOfTocs) {
  const struct {
    const char* name;
    disc::CdToc toc;
    uint32_t identifier;
    uint32_t playerKey;
  } cases[] = {
      {"published 13-track disc", MsfToc(kPublishedTracks, kPublishedLeadOut), 0x940aac0d,
       0x1074381},
      // 00:02:00 and 03:00:00, lead-out 05:00:00: digit sums 2 + 9, 298 s.
      {"two audio tracks", MsfToc({{150}, {13500}}, 22500), 0x0B012A02, 0x030200},
      // The identifier counts data tracks; the key leaves them out.
      {"audio and a data session", MsfToc({{150}, {525}, {975}, {12750, true}}, 13050), 0x1500ac04,
       0x1600},
      {"data track first", MsfToc({{150, true}, {13500}}, 22500), 0x0B012A02, 0x030000},
      {"leftover lead-out frames are dropped", MsfToc({{150}}, 150 + 75 * 10 + 74), 0x02000A01,
       0x000200},
      // A failed read leaves the buffer zero-filled: first = last = 0.
      {"zero-filled reply", disc::CdToc{}, 0x00000001, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiscIdentity identity;
    DiscIdentityFromToc(c.toc, identity);
    EXPECT_EQ(IdentifierOf(identity), c.identifier) << std::hex << IdentifierOf(identity);
    EXPECT_EQ(PlayerKeyFromToc(c.toc), c.playerKey) << std::hex << PlayerKeyFromToc(c.toc);
  }
}

TEST(DiscIdentityTest, HeaderCountsBeyondTheReplyStayInsideTheRecord) {
  // 99 tracks fill the reply with the lead-out after them; the header claims 255.
  const disc::CdToc many = WithHeader(MsfToc(AudioTracks(99), 150 + 99 * 1500), 1, 255);
  DiscIdentity identity;
  // The pattern makes a word that the call leaves unwritten show up in the check of the last word
  // below.
  identity.fill(0x5A5A5A5A);
  DiscIdentityFromToc(many, identity);
  EXPECT_EQ(TrackCountOf(identity), 99);
  EXPECT_EQ(IdentifierOf(identity) & 0xFF, 99u);
  EXPECT_EQ(identity[2 + 98], 150 + 98 * 1500);
  EXPECT_EQ(identity[2 + 99], 99 * 20) << "seconds up to the lead-out after the 99th track";
  EXPECT_EQ(identity[kDiscIdentityWords - 1], 0);

  // A last track below the first: no tracks, and the key adds nothing.
  const disc::CdToc none = WithHeader(MsfToc({{150}, {13500}}, 22500), 5, 2);
  // The record still holds the 99-track result here, so a count of 0 shows that the call replaces
  // old contents.
  DiscIdentityFromToc(none, identity);
  EXPECT_EQ(TrackCountOf(identity), 0);
  EXPECT_EQ(IdentifierOf(identity), 0u);
  EXPECT_EQ(PlayerKeyFromToc(none), 0u);
}

// The frame offsets start at word 2, one word for each track, and the length in seconds follows
// the last of them, so its position moves with the track count.
TEST(DiscIdentityTest, RecordHoldsOffsetsThenSeconds) {
  DiscIdentity identity;
  DiscIdentityFromToc(MsfToc(kPublishedTracks, kPublishedLeadOut), identity);
  EXPECT_EQ(TrackCountOf(identity), 13);
  for (size_t k = 0; k < kPublishedTracks.size(); ++k) {
    EXPECT_EQ(identity[2 + k], static_cast<int32_t>(kPublishedTracks[k].frameOffset)) << k;
  }
  EXPECT_EQ(identity[2 + 13], 2732);
  EXPECT_EQ(identity[2 + 14], 0) << "the rest of the record stays zero";
}

// Each of the two calls sets the parameter and reads the TOC for itself, in that order, which is
// why the log holds the pair twice.
TEST(DiscIdentityTest, ComputingSwitchesTheHandleToMsfAndIgnoresTheReadsResult) {
  FakeTocDisc disc;
  disc.toc = MsfToc({{150}, {13500}}, 22500);
  DiscIdentity identity;
  ASSERT_TRUE(ComputeDiscIdentity(disc, FakeTocDisc::kHandle, identity));
  EXPECT_EQ(IdentifierOf(identity), 0x0B012A02u);
  EXPECT_EQ(ComputePlayerKey(disc, FakeTocDisc::kHandle), 0x030200u);
  EXPECT_THAT(disc.calls, ElementsAre("SetCdParameter 3 36 1", "ReadToc 3 msf",
                                      "SetCdParameter 3 36 1", "ReadToc 3 msf"));

  // A failed read still returns true and gives identifier 1, the value of the zero-filled reply,
  // so success alone does not tell a caller that a disc was read.
  disc.tocReadFails = true;
  ASSERT_TRUE(ComputeDiscIdentity(disc, FakeTocDisc::kHandle, identity));
  EXPECT_EQ(IdentifierOf(identity), 1u);
  EXPECT_EQ(ComputePlayerKey(disc, FakeTocDisc::kHandle), 0u);
  EXPECT_THAT(disc.unexpected, IsEmpty());
}

// A refused parameter call ends the work before any ReadToc. Here the result is false and the
// record is cleared from its 7s to zeros, unlike a failed read, which reports success.
TEST(DiscIdentityTest, AHandleThatIsNotOpenFailsWithoutReading) {
  FakeTocDisc disc;
  disc.toc = MsfToc({{150}, {13500}}, 22500);
  DiscIdentity identity;
  identity.fill(7);
  EXPECT_FALSE(ComputeDiscIdentity(disc, 9, identity));
  EXPECT_EQ(identity, DiscIdentity{});
  EXPECT_EQ(ComputePlayerKey(disc, 9), 0u);
  EXPECT_THAT(disc.calls, ElementsAre("SetCdParameter 9 36 1", "SetCdParameter 9 36 1"));
}

// The names carry no leading zeros, and a key of 0 still gives one digit. The text must match the
// section in the file, so padding 30200 to eight digits would name another section.
TEST(DiscIdentityTest, SectionNamesAreUpperCaseHexadecimal) {
  EXPECT_EQ(PlayerKeySection(0x030200), "30200");
  EXPECT_EQ(PlayerKeySection(0x1074381), "1074381");
  EXPECT_EQ(PlayerKeySection(0xABCDEF01), "ABCDEF01");
  EXPECT_EQ(PlayerKeySection(0), "0");
}

}  // namespace
}  // namespace cddb
