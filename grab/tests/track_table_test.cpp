// The audio track table from TOC replies, hostile ones included, and the pieces of the last
// track's check: MCI's packed length and the track size before a later session.
#include "grab/track_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "disc/tests/toc_replies.h"

namespace grab {
namespace {

using Entry = disc::testing::TocReplyEntry;
constexpr uint8_t kAudio = disc::testing::kAudioControl;
constexpr uint8_t kData = disc::testing::kDataControl;

// A reply as a drive would write it: header, then the entries as given (lead-out included).
disc::CdToc Toc(uint8_t first, uint8_t last, const std::vector<Entry>& entries) {
  return disc::testing::TocReply(first, last, entries);
}

// Every one of the 100 entry slots filled: audio tracks 150 sectors apart.
disc::CdToc FullToc(uint8_t first, uint8_t last) {
  std::vector<Entry> entries;
  for (int i = 0; i < disc::kTocEntryCapacity; ++i) {
    entries.push_back({kAudio, static_cast<uint8_t>(i + 1), static_cast<uint32_t>(i) * 150});
  }
  return Toc(first, last, entries);
}

TEST(TrackTableTest, TablesFromTocReplies) {
  struct Case {
    const char* name;
    disc::CdToc toc;
    int entries;  // TocTrackEntries
    std::vector<AudioTrackEntry> table;
  };
  const Case cases[] = {
      {"three audio tracks",
       Toc(1, 3, {{kAudio, 1, 0}, {kAudio, 2, 1500}, {kAudio, 3, 4000}, {kAudio, 0xAA, 9000}}),
       3,
       {{0, 1500}, {1, 2500}, {2, 5000}}},
      {"data only", Toc(1, 1, {{kData, 1, 0}, {kData, 0xAA, 30000}}), 1, {}},
      {"audio then data: the data entry ends the last audio track",
       Toc(1, 3, {{kAudio, 1, 0}, {kAudio, 2, 300}, {kData, 3, 12000}, {kData, 0xAA, 15000}}),
       3,
       {{0, 300}, {1, 11700}}},
      {"data then audio: positions skip the data entry",
       Toc(1, 3, {{kData, 1, 0}, {kAudio, 2, 9000}, {kAudio, 3, 9500}, {kAudio, 0xAA, 10000}}),
       3,
       {{1, 500}, {2, 500}}},
      {"first track 5: four entries, not eight",
       Toc(5, 8,
           {{kAudio, 5, 0},
            {kAudio, 6, 100},
            {kAudio, 7, 200},
            {kAudio, 8, 300},
            {kAudio, 0xAA, 400},
            {kAudio, 9, 900}}),
       4,
       {{0, 100}, {1, 100}, {2, 100}, {3, 100}}},
      // Only bit 2 of the control nibble marks data; ADR and the other bits do not.
      {"control bits other than data",
       Toc(1, 2, {{0x1B, 1, 0}, {0x03, 2, 75}, {0x10, 0xAA, 150}}),
       2,
       {{0, 75}, {1, 75}}},
      {"last below first: no tracks", Toc(3, 2, {{kAudio, 3, 0}, {kAudio, 0xAA, 500}}), 0, {}},
      {"header of zeros", disc::CdToc{}, 1, {{0, 0}}},
      // An address before its predecessor's makes no negative length.
      {"addresses running backwards",
       Toc(1, 2, {{kAudio, 1, 5000}, {kAudio, 2, 100}, {kAudio, 0xAA, 50}}),
       2,
       {{0, 0}, {1, 0}}},
      {"a length beyond 32 signed bits is held at the top",
       Toc(1, 1, {{kAudio, 1, 0}, {kAudio, 0xAA, 0xFFFFFFFF}}),
       1,
       {{0, 0x7FFFFFFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(disc::TocTrackEntries(c.toc), c.entries);
    const auto table = BuildAudioTrackTable(c.toc);
    ASSERT_EQ(table.size(), c.table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].tocIndex, c.table[i].tocIndex) << i;
      EXPECT_EQ(table[i].length, c.table[i].length) << i;
    }
  }
}

// More tracks than 804 bytes can list are cut to the 99 that fit with the lead-out; the last
// one ends at the lead-out slot, the buffer's last entry.
TEST(TrackTableTest, AHeaderClaimingMoreTracksThanTheBufferHoldsIsCutTo99) {
  for (const auto& [first, last] :
       {std::pair<uint8_t, uint8_t>{1, 99}, {1, 100}, {1, 255}, {0, 255}}) {
    SCOPED_TRACE(testing::Message() << int{first} << ".." << int{last});
    const disc::CdToc toc = FullToc(first, last);
    EXPECT_EQ(disc::TocTrackEntries(toc), 99);
    const auto table = BuildAudioTrackTable(toc);
    ASSERT_EQ(table.size(), 99u);
    EXPECT_EQ(table.back().tocIndex, 98);
    EXPECT_EQ(table.back().length, 150);
  }
  // Past the buffer there is nothing to read: an empty entry.
  const disc::CdToc toc = FullToc(1, 99);
  EXPECT_EQ(disc::TocEntryAt(toc, 99).address, 99u * 150);
  EXPECT_EQ(disc::TocEntryAt(toc, 100).address, 0u);
  EXPECT_EQ(disc::TocEntryAt(toc, -1).adrControl, 0);
}

TEST(TrackTableTest, MciLengthCountsMinutesAndSecondsOnly) {
  struct Case {
    uint32_t packed;
    int32_t sectors;
  };
  const Case cases[] = {
      {0x00000000, 0},
      {0x00000500, 375},  // 0:05
      {0x00000D02, (2 * 60 + 13) * 75},
      {0x003F0A01, 70 * 75},                // 1:10 and 63 frames: the frames are dropped
      {0xFF00FFFF, (255 * 60 + 255) * 75},  // bits above the frames byte mean nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedMsfToSectors(c.packed), c.sectors) << std::hex << c.packed;
  }
}

std::vector<uint8_t> Reply(uint8_t track, uint8_t session, uint32_t size) {
  return disc::testing::TrackInfoReply(track, session, size);
}

TEST(TrackTableTest, LengthBeforeANextSessionInWholeSeconds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> last, next;
    int32_t tocLength;
    std::optional<int32_t> length;
  };
  // Track 3 of an enhanced disc: 375 sectors of audio, then the gap, then data track 4.
  const int32_t withGap = 375 + 11400;
  const Case cases[] = {
      {"enhanced disc", Reply(3, 1, 375), Reply(4, 2, 300), withGap, 375},
      {"cut to whole seconds", Reply(3, 1, 449), Reply(4, 2, 300), withGap, 375},
      {"under five seconds is still reported", Reply(3, 1, 200), Reply(4, 2, 300), withGap, 150},
      {"single session keeps the TOC", Reply(3, 1, 375), Reply(4, 1, 300), 450, std::nullopt},
      {"next in an earlier session", Reply(3, 2, 375), Reply(4, 1, 300), withGap, std::nullopt},
      {"no session in the reply", Reply(3, 0, 375), Reply(4, 2, 300), withGap, std::nullopt},
      {"reply about another track", Reply(2, 1, 375), Reply(4, 2, 300), withGap, std::nullopt},
      {"next reply about another track", Reply(3, 1, 375), Reply(5, 2, 300), withGap, std::nullopt},
      {"a size that would lengthen the track", Reply(3, 1, 0xFFFFFFFF), Reply(4, 2, 300), withGap,
       std::nullopt},
      {"a size equal to the TOC length", Reply(3, 1, 450), Reply(4, 2, 300), 450, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LengthBeforeNextSession(3, ParseTrackInformation(c.last.data()), 4,
                                      ParseTrackInformation(c.next.data()), c.tocLength),
              c.length);
  }
}

}  // namespace
}  // namespace grab
