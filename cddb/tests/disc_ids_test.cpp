// The disc ids from the layout of a disc: AccurateRip's three ids, name and path, and the
// MusicBrainz id, against published figures, with the rules for discs that carry data tracks;
// SHA-1 against the standard's test vectors; the layout from a READ TOC reply in LBA form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cddb/accuraterip_ids.h"
#include "cddb/disc_toc.h"
#include "cddb/musicbrainz_id.h"
#include "cddb/sha1.h"

namespace cddb {
namespace {

// Published offsets count from 150 sectors before LBA 0, so the helpers subtract this to get an
// LBA.
constexpr uint32_t kLeadIn = 150;
// FromLengths puts this gap before a data track, and the MusicBrainz test relies on the same
// distance being taken off again.
constexpr uint32_t kSessionGap = 11400;

// Track 1 at `pregap`, each next track after the previous one's length; a data track of
// `dataLength` sectors (when not 0) 11,400 sectors after the end of the audio.
DiscTocInfo FromLengths(uint32_t pregap, const std::vector<uint32_t>& lengths,
                        uint32_t dataLength = 0) {
  // The start is a running sum: lengths 75258, 54815 and 205880 with no pregap give LBAs 0, 75258
  // and 130073 and a lead-out at 335953.
  DiscTocInfo toc;
  uint32_t lba = pregap;
  for (uint32_t length : lengths) {
    toc.tracks.push_back({static_cast<int>(toc.tracks.size()) + 1, lba, true});
    lba += length;
  }
  // With a data track the lead-out is the end of the whole disc. Without one it is the end of the
  // audio, which is what separates the two enhanced cases in the id table.
  if (dataLength > 0) {
    lba += kSessionGap;
    toc.tracks.push_back({static_cast<int>(toc.tracks.size()) + 1, lba, false});
    lba += dataLength;
  }
  toc.leadOutLba = lba;
  return toc;
}

// Tracks from 1 at the given offsets (LBA + 150), the lead-out at `leadOutLba`.
DiscTocInfo FromOffsets(const std::vector<uint32_t>& offsets, uint32_t leadOutLba) {
  // The starts come in as offsets but the lead-out as an LBA. The subtraction is unsigned, so an
  // offset below 150 would wrap to a huge address.
  DiscTocInfo toc;
  for (uint32_t offset : offsets) {
    toc.tracks.push_back({static_cast<int>(toc.tracks.size()) + 1, offset - kLeadIn, true});
  }
  toc.leadOutLba = leadOutLba;
  return toc;
}

// Only the flag changes: the track keeps its number and start, and the others are not renumbered.
// The layout must have at least one track.
DiscTocInfo DataTrackFirst(DiscTocInfo toc) {
  toc.tracks.front().audio = false;
  return toc;
}

// The lead-out is left alone, so the caller must pass one that already lies after the data track.
// The two-session disc does: its data track starts at LBA 203025 and its lead-out is 210385.
DiscTocInfo WithDataTrack(DiscTocInfo toc, uint32_t offset) {
  toc.tracks.push_back({static_cast<int>(toc.tracks.size()) + 1, offset - kLeadIn, false});
  return toc;
}

const std::vector<uint32_t> kEnhancedLengths = {12617, 27720, 22738, 30185, 24705,
                                                33750, 32475, 30920, 32195, 22880};
const std::vector<uint32_t> kMixedModeOffsets = {
    150,    66728,  76502,  85963,  93760,  104048, 116066, 124743, 134206, 142916,
    151852, 160720, 169425, 178731, 188459, 196711, 206354, 214845, 223686, 225746,
    226384, 232668, 239447, 239931, 244989, 254264, 260066, 261222, 261674};
// Written as an offset less 150, because FromOffsets expects the lead-out as an LBA.
constexpr uint32_t kMixedModeLeadOut = 261976 - kLeadIn;
const std::vector<uint32_t> kTwoSessionOffsets = {150,   15687,  31841,  51016,  66616,  81352,
                                                  99559, 116070, 133243, 149997, 161710, 177832};
// The data track's start is not published; the disc's third id fixes only the digit sum of
// its start in seconds (18), and any start with it gives the same ids.
constexpr uint32_t kTwoSessionDataOffset = 2709 * 75;

// The text is the audio track count, id1, id2 and the CDDB identifier. Id1 adds the audio starts
// and the lead-out; id2 weights each start by its position, taking a start of 0 as 1, and the
// lead-out by the count plus one. One track at 0 with lead-out 279037 gives 279037 = 0x441fd and 1
// + 2 * 279037 = 0x883fb. The CDDB part counts data tracks too, so the enhanced disc shows 010 in
// front and 0b at the end.
TEST(AccurateRipIdsTest, IdsOfPublishedDiscs) {
  const struct {
    const char* name;
    DiscTocInfo toc;
    const char* text;
  } cases[] = {
      {"3 audio tracks, no pregap", FromLengths(0, {75258, 54815, 205880}),
       "003-00084264-001cc184-19117f03"},
      {"1 audio track", FromLengths(0, {279037}), "001-000441fd-000883fb-020e8801"},
      {"4 audio tracks, pregap 33", FromLengths(33, {107450, 71470, 105737, 71600}),
       "004-000e26d9-00380804-3e128e04"},
      {"enhanced: the data track left out, the real lead-out kept",
       FromLengths(0, kEnhancedLengths, 52066), "010-00164419-00b9f6e2-9e11600b"},
      {"enhanced, the end of the audio session taken for the lead-out (the wrong id)",
       FromLengths(0, kEnhancedLengths), "010-00154c2f-00af4fd4-890e120a"},
      {"mixed mode: the leading data track dropped, the audio renumbered",
       DataTrackFirst(FromOffsets(kMixedModeOffsets, kMixedModeLeadOut)),
       "028-00517a54-05a845d2-af0da31d"},
      {"mixed mode with the data track counted as audio (the wrong id2)",
       FromOffsets(kMixedModeOffsets, kMixedModeLeadOut), "029-00517a54-05f9c027-af0da31d"},
      {"12 audio tracks, then a data track in a second session",
       WithDataTrack(FromOffsets(kTwoSessionOffsets, 210385), kTwoSessionDataOffset),
       "012-0013bd5a-00b8d489-c60af50d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccurateRipIds ids;
    ASSERT_TRUE(AccurateRipIdsOf(c.toc, &ids));
    EXPECT_EQ(ids.Text(), c.text);
    EXPECT_EQ(ids.FileName(), std::string("dBAR-") + c.text + ".bin");
  }
}

// The directories are single hexadecimal digits of id1 from its low end: 0013bd5a ends in d5a,
// which gives a, then 5, then d.
TEST(AccurateRipIdsTest, PathTakesTheLastThreeDigitsOfId1LastFirst) {
  AccurateRipIds ids;
  ASSERT_TRUE(AccurateRipIdsOf(
      WithDataTrack(FromOffsets(kTwoSessionOffsets, 210385), kTwoSessionDataOffset), &ids));
  EXPECT_EQ(ids.UrlPath(), "/accuraterip/a/5/d/dBAR-012-0013bd5a-00b8d489-c60af50d.bin");
}

TEST(AccurateRipIdsTest, DiscWithoutAudioHasNoIds) {
  // An empty length list with a data length makes a disc of one data track, at LBA 11400 with the
  // lead-out at 41400.
  DiscTocInfo toc = FromLengths(0, {}, 30000);
  AccurateRipIds ids;
  // The old value shows that a failing call resets the ids rather than leaving those of an earlier
  // disc.
  ids.trackCount = 7;
  EXPECT_FALSE(AccurateRipIdsOf(toc, &ids));
  EXPECT_EQ(ids.trackCount, 0);
  EXPECT_FALSE(AccurateRipIdsOf(DiscTocInfo{}, &ids));
}

// The index is the position among the audio tracks, counted from 1, and 0 stands for a data track
// or a number not on the disc. With the data track first, track 29 of the disc is number 28.
TEST(AccurateRipIdsTest, TrackPositionsAmongTheCountedTracks) {
  const DiscTocInfo mixed = DataTrackFirst(FromOffsets(kMixedModeOffsets, kMixedModeLeadOut));
  const DiscTocInfo enhanced = FromLengths(0, kEnhancedLengths, 52066);
  const DiscTocInfo single = FromLengths(0, {279037});
  const struct {
    const char* name;
    // The cases refer to the layouts instead of copying them, so the layouts must be named objects
    // that outlive the table.
    const DiscTocInfo& toc;
    int track;
    int index;
    bool first, last;
  } cases[] = {
      {"mixed mode, the data track", mixed, 1, 0, false, false},
      {"mixed mode, the first audio track", mixed, 2, 1, true, false},
      {"mixed mode, a middle track", mixed, 10, 9, false, false},
      {"mixed mode, the last track", mixed, 29, 28, false, true},
      {"enhanced, the first track", enhanced, 1, 1, true, false},
      {"enhanced, the last audio track", enhanced, 10, 10, false, true},
      {"enhanced, the data track", enhanced, 11, 0, false, false},
      {"enhanced, no such track", enhanced, 12, 0, false, false},
      {"one track: first and last", single, 1, 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AccurateRipTrackIndex(c.toc, c.track), c.index);
    EXPECT_EQ(IsFirstAudioTrack(c.toc, c.track), c.first);
    EXPECT_EQ(IsLastAudioTrack(c.toc, c.track), c.last);
  }
}

// "first last lead-out offset..." as the published TOCs are written.
DiscTocInfo FromMusicBrainzToc(const std::vector<uint32_t>& toc) {
  // The second figure, the last track number, is not read, since the number of offsets already
  // fixes it. Offsets begin at index 3, and toc[0] + k - 3 gives the first of them the first
  // track's number. The list must hold at least the three leading figures.
  DiscTocInfo info;
  for (size_t k = 3; k < toc.size(); ++k) {
    info.tracks.push_back({static_cast<int>(toc[0] + k - 3), toc[k] - kLeadIn, true});
  }
  info.leadOutLba = toc[2] - kLeadIn;
  return info;
}

const std::vector<uint32_t> kMusicBrainz22 = {
    1,      22,     303602, 150,    9700,   25887,  39297,  53795,  63735,
    77517,  94877,  107270, 123552, 135522, 148422, 161197, 174790, 192022,
    205545, 218010, 228700, 239590, 255470, 266932, 288750};
const std::vector<uint32_t> kMusicBrainz15 = {1,      15,     258725, 150,    17510,  33275,
                                              45910,  57805,  78310,  94650,  109580, 132010,
                                              149160, 165115, 177710, 203325, 215555, 235590};

// Both ids come from the same layout, which checks the offsets twice. For the 22-track disc,
// 303602 / 75 is 4048, less 2 is 4046 = 0x0fce, and 22 tracks end the CDDB id in 0x16.
TEST(MusicBrainzIdTest, IdsAndCddbIdsOfPublishedTocs) {
  const struct {
    const char* name;
    DiscTocInfo toc;
    const char* id;
    uint32_t cddbId;
  } cases[] = {
      {"22 tracks", FromMusicBrainzToc(kMusicBrainz22), "xUp1F2NkfP8s8jaeFn_Av3jNEI4-", 0x370fce16},
      {"15 tracks", FromMusicBrainzToc(kMusicBrainz15), "TqvKjMu7dMliSfmVEBtrL7sBSno-", 0xb60d770f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MusicBrainzDiscIdOf(c.toc), c.id);
    EXPECT_EQ(CddbDiscIdOf(c.toc), c.cddbId);
  }
}

// A data track after the audio is left out, and the audio ends 11,400 sectors before it: the
// same id as the audio alone with its own lead-out.
TEST(MusicBrainzIdTest, DataTrackAfterTheAudioEndsTheAudioBeforeTheSessionGap) {
  DiscTocInfo audio = FromMusicBrainzToc(kMusicBrainz15);
  // WithDataTrack takes an offset, so the lead-in is added back to the LBA. The data track lands
  // at LBA 269975, and 11,400 less is 258575, the lead-out of the audio alone.
  DiscTocInfo enhanced = WithDataTrack(audio, audio.leadOutLba + kLeadIn + kSessionGap);
  // The lead-out moves 40,000 sectors past the data track's start, so an id computed from the
  // disc's own lead-out would differ.
  enhanced.leadOutLba = audio.leadOutLba + kSessionGap + 40000;
  EXPECT_EQ(MusicBrainzDiscIdOf(enhanced), "TqvKjMu7dMliSfmVEBtrL7sBSno-");
}

// A refusal is an empty string, which a caller has to check for before using the id.
TEST(MusicBrainzIdTest, LayoutsThatCannotBeADiscAreRefused) {
  DiscTocInfo huge = FromOffsets(std::vector<uint32_t>(99, 2000000000u), 2000000000u);
  DiscTocInfo noLeadOut = FromMusicBrainzToc(kMusicBrainz15);
  noLeadOut.leadOutLba = 0;
  DiscTocInfo outOfOrder = FromMusicBrainzToc(kMusicBrainz15);
  // Only the addresses change places. The track numbers stay in order, so the layout is wrong in
  // its starts alone.
  std::swap(outOfOrder.tracks[3].lba, outOfOrder.tracks[4].lba);
  DiscTocInfo leadOutBeforeLast = FromMusicBrainzToc(kMusicBrainz15);
  // One sector before the last start is the nearest lead-out that falls short of it: 235439
  // against 235440.
  leadOutBeforeLast.leadOutLba = leadOutBeforeLast.tracks.back().lba - 1;
  const DiscTocInfo dataOnly = FromLengths(0, {}, 30000);
  // The table binds references. The unnamed empty layout in the last row lives as long as the
  // table, because brace initialisation extends a temporary bound to a reference member.
  const struct {
    const char* name;
    const DiscTocInfo& toc;
  } cases[] = {
      {"99 offsets of 2,000,000,000", huge},
      {"no lead-out", noLeadOut},
      {"offsets out of order", outOfOrder},
      {"a lead-out before the last track", leadOutBeforeLast},
      {"no audio track", dataOnly},
      {"nothing", DiscTocInfo{}},
  };
  for (const auto& c : cases) EXPECT_EQ(MusicBrainzDiscIdOf(c.toc), "") << c.name;
}

std::string Hex(const Sha1Digest& digest) {
  std::string text;
  for (uint8_t b : digest) {
    // Two digits and the terminator. The %02x keeps a leading zero, so a digest always comes out
    // as 40 characters.
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// The lengths exercise the padding. The 56-byte message leaves too little of its 64-byte block for
// the end marker and the 8-byte length, so it needs a second block; the empty message is padding
// alone.
TEST(Sha1Test, StandardVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Sha1Of(c.message.data(), c.message.size())), c.digest);

  // A million times "a", added in pieces that straddle the 64-byte blocks.
  Sha1 sha;
  // 1000 is 15 * 64 + 40, so the first piece leaves 40 bytes waiting and the next one starts
  // inside a block. The whole million fills 15,625 blocks exactly, which leaves the padding a
  // block of its own.
  const std::string piece(1000, 'a');
  for (int k = 0; k < 1000; ++k) sha.Add(piece.data(), piece.size());
  EXPECT_EQ(Hex(sha.Finish()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// A READ TOC reply in LBA form: the header's first and last track, 8-byte entries with the
// control nibble and a big-endian address, the lead-out after the tracks.
disc::CdToc LbaToc(const DiscTocInfo& layout) {
  // The buffer starts as zeros, so the bytes not set below are 0. The layout must have at least
  // one track, because the header is taken from the first and last.
  disc::CdToc toc{};
  toc[2] = static_cast<uint8_t>(layout.tracks.front().number);
  toc[3] = static_cast<uint8_t>(layout.tracks.back().number);
  auto put = [&](size_t index, bool audio, int number, uint32_t lba) {
    uint8_t* p = toc.data() + disc::kTocHeaderBytes + index * disc::kTocEntryBytes;
    // The control nibble is the low one, and its data bit is the only difference between an audio
    // and a data entry.
    p[1] = static_cast<uint8_t>(0x10 | (audio ? 0 : disc::kTocDataTrackBit));
    p[2] = static_cast<uint8_t>(number);
    p[4] = static_cast<uint8_t>(lba >> 24);
    p[5] = static_cast<uint8_t>(lba >> 16);
    p[6] = static_cast<uint8_t>(lba >> 8);
    p[7] = static_cast<uint8_t>(lba);
  };
  for (size_t k = 0; k < layout.tracks.size(); ++k) {
    put(k, layout.tracks[k].audio, layout.tracks[k].number, layout.tracks[k].lba);
  }
  // The lead-out takes the index just after the last track, so 29 tracks put it at entry 29,
  // counted from 0.
  put(layout.tracks.size(), true, disc::kLeadOutTrackNumber, layout.leadOutLba);
  return toc;
}

TEST(DiscTocTest, LayoutFromAnLbaTocReply) {
  const DiscTocInfo layout = DataTrackFirst(FromOffsets(kMixedModeOffsets, kMixedModeLeadOut));
  DiscTocInfo read;
  ASSERT_TRUE(DiscTocFromToc(LbaToc(layout), &read));
  // This has to stop the test on a mismatch, because the loop indexes both lists by the size of
  // the one read.
  ASSERT_EQ(read.tracks.size(), layout.tracks.size());
  for (size_t k = 0; k < read.tracks.size(); ++k) {
    EXPECT_EQ(read.tracks[k].number, layout.tracks[k].number);
    EXPECT_EQ(read.tracks[k].lba, layout.tracks[k].lba);
    EXPECT_EQ(read.tracks[k].audio, layout.tracks[k].audio);
  }
  EXPECT_EQ(read.leadOutLba, layout.leadOutLba);
  // The ids are computed from the layout that was read back, so the reply is followed all the way
  // to the same text as in the table of published discs.
  AccurateRipIds ids;
  ASSERT_TRUE(AccurateRipIdsOf(read, &ids));
  EXPECT_EQ(ids.Text(), "028-00517a54-05a845d2-af0da31d");
}

TEST(DiscTocTest, ReplyWithoutTracksGivesNoLayout) {
  disc::CdToc toc{};
  toc[2] = 5;
  toc[3] = 4;  // a last track below the first
  DiscTocInfo read;
  // A stale lead-out goes in to show that the failing call clears the layout as well as returning
  // false.
  read.leadOutLba = 9;
  EXPECT_FALSE(DiscTocFromToc(toc, &read));
  EXPECT_TRUE(read.tracks.empty());
  EXPECT_EQ(read.leadOutLba, 0u);
}

}  // namespace
}  // namespace cddb
