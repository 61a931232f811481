// The readers of what a drive says about the disc besides its samples: Q frames, the catalogue
// number and ISRC replies of READ SUB-CHANNEL, and CD-Text packs. The frames and packs come
// from the virtual drive's own encoders, so that each side checks the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disc/cd_text.h"
#include "disc/q_frame.h"
#include "disc/sub_channel_reply.h"
#include "sim/cd_text.h"
#include "sim/disc.h"
#include "sim/subchannel.h"

namespace disc {
namespace {

// Takes plain ints so that the tables below need no casts; a value above 255 would lose its high
// bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int x : values) v.push_back(static_cast<uint8_t>(x));
  return v;
}

// Track 1 covers sectors 0 to 299 and carries the ISRC, track 2 covers 300 to 899 with control 1,
// and the lead-out begins at 900. The expected positions below rest on these lengths, so changing
// one shifts them.
std::shared_ptr<const sim::Disc> CodedDisc() {
  return sim::DiscBuilder()
      .Audio(sim::Ramp(), 300)
      .Isrc("GBAYE6700012")
      .Audio(sim::Ramp(), 600)
      .QControl(1)
      .Catalog("0724349828928")
      .Build();
}

// Expected addresses count from the start of the programme area plus 150 frames: sector 812 is 812
// - 300 = 512 into track 2 and 812 + 150 = 962 absolute. The lead-out at 900 gives 1050 and keeps
// the control of track 2.
TEST(QFrameParsing, FramesOfEveryModeAndWhatIsNoFrame) {
  const auto disc = CodedDisc();
  auto frame = [&](uint32_t lba, bool binary = false) {
    const auto f = sim::FormattedQ(sim::QFrameOf(*disc, lba), binary);
    return std::vector<uint8_t>(f.begin(), f.end());
  };
  // Refused rows use only the name, the bytes and the flag. Track, index and both addresses are
  // compared for position frames alone, so their zeros in the catalogue and ISRC rows check
  // nothing.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool valid;
    QFrame::Mode mode;
    bool binary;
    uint8_t control, track, index;
    uint32_t relative, absolute;
    const char* code;
  };
  std::vector<uint8_t> flipped = frame(10);
  // One flipped bit is enough to break the match with the checksum stored in the frame.
  flipped[4] ^= 0x01;
  std::vector<uint8_t> badNibble = Bytes({0x01, 0x0A, 0x01, 0, 0, 0, 0, 0, 2, 0});
  // The checksum is taken over the faulty bytes themselves and appended high byte first. It
  // therefore matches, and the refusal has to come from the track byte 0x0A, whose low nibble is
  // no decimal digit.
  const uint16_t crc = SubchannelCrc(badNibble.data(), 10);
  badNibble.push_back(crc >> 8);
  badNibble.push_back(crc & 0xFF);
  std::vector<uint8_t> mode5 = Bytes({0x05, 1, 1, 0, 0, 0, 0, 0, 2, 0});
  // Again a matching checksum, so that only the mode in the low nibble of the first byte, 5, can
  // cause the refusal.
  const uint16_t crc5 = SubchannelCrc(mode5.data(), 10);
  mode5.push_back(crc5 >> 8);
  mode5.push_back(crc5 & 0xFF);
  const Case cases[] = {
      {"published position frame", Bytes({0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0x02, 0, 0x5A, 0x28}),
       true, QFrame::Mode::Position, false, 0, 1, 1, 0, 150, ""},
      {"track 2 in BCD", frame(812), true, QFrame::Mode::Position, false, 1, 2, 1, 512, 962, ""},
      {"track 2 in binary", frame(812, true), true, QFrame::Mode::Position, true, 1, 2, 1, 512, 962,
       ""},
      {"lead-out in binary", frame(900, true), true, QFrame::Mode::Position, true, 1, 0xAA, 1, 0,
       1050, ""},
      {"catalogue number", frame(225), true, QFrame::Mode::Catalog, false, 0, 0, 0, 0, 0,
       "0724349828928"},
      {"ISRC", frame(275), true, QFrame::Mode::Isrc, false, 0, 0, 0, 0, 0, "GBAYE6700012"},
      {"a byte misread", flipped, false, {}, false, 0, 0, 0, 0, 0, ""},
      {"short",
       Bytes({0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0x02, 0, 0x5A}),
       false,
       {},
       false,
       0,
       0,
       0,
       0,
       0,
       ""},
      {"not BCD", badNibble, false, {}, false, 0, 0, 0, 0, 0, ""},
      {"unknown mode", mode5, false, {}, false, 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto q = ParseQFrame(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(q.has_value(), c.valid);
    // A refused frame has no fields to compare.
    if (!q) continue;
    EXPECT_EQ(q->mode, c.mode);
    EXPECT_EQ(q->binary, c.binary);
    EXPECT_EQ(q->control, c.control);
    // Checked for position frames too, which must leave the code empty.
    EXPECT_EQ(q->code, c.code);
    if (c.mode != QFrame::Mode::Position) continue;
    EXPECT_EQ(q->track, c.track);
    EXPECT_EQ(q->index, c.index);
    EXPECT_EQ(q->relative, c.relative);
    EXPECT_EQ(q->absolute, c.absolute);
  }
  EXPECT_FALSE(ParseQFrame(nullptr, 16));
}

// Builds a 24-byte reply: a 4-byte header whose last byte announces the data length, then 20 bytes
// of data. Bit 7 of byte 8 marks the code as valid and the code starts at byte 9. Text beyond the
// end is dropped.
std::vector<uint8_t> SubReply(uint8_t format, uint8_t track, bool valid, const std::string& code,
                              uint8_t announced = 20) {
  std::vector<uint8_t> r(24);
  r[3] = announced;
  r[4] = format;
  r[6] = track;
  r[8] = valid ? 0x80 : 0;
  for (size_t i = 0; i < code.size() && 9 + i < r.size(); ++i)
    r[9 + i] = static_cast<uint8_t>(code[i]);
  return r;
}

TEST(SubChannelReplies, CodesOfTheRightShapeOnly) {
  // The length is separate from the reply so that either limit can cut the code, which occupies
  // bytes 9 to 21. Announcing 12 ends the data after byte 15, seven digits in; a buffer of 20 ends
  // after eleven.
  const struct {
    const char* name;
    std::vector<uint8_t> reply;
    size_t length;
    std::string catalog;
  } catalogs[] = {
      {"valid", SubReply(2, 0, true, "0724349828928"), 24, "0724349828928"},
      {"MCVAL clear", SubReply(2, 0, false, "0724349828928"), 24, ""},
      {"all zeros", SubReply(2, 0, true, "0000000000000"), 24, ""},
      {"letters", SubReply(2, 0, true, "07243498289A8"), 24, ""},
      {"announced short", SubReply(2, 0, true, "0724349828928", 12), 24, ""},
      {"buffer short", SubReply(2, 0, true, "0724349828928"), 20, ""},
      {"another format", SubReply(3, 0, true, "0724349828928"), 24, ""},
  };
  for (const auto& c : catalogs)
    EXPECT_EQ(ParseCatalogReply(c.reply.data(), c.length), c.catalog) << c.name;

  // The reply names its track in byte 6, and a code for track 5 must not be credited to track 4.
  // The last seven characters have to be digits, which the X breaks.
  const struct {
    const char* name;
    std::vector<uint8_t> reply;
    uint8_t track;
    std::string isrc;
  } isrcs[] = {
      {"valid", SubReply(3, 4, true, "GBAYE6700012"), 4, "GBAYE6700012"},
      {"another track's", SubReply(3, 5, true, "GBAYE6700012"), 4, ""},
      {"TCVAL clear", SubReply(3, 4, false, "GBAYE6700012"), 4, ""},
      {"digit in the country", SubReply(3, 4, true, "G1AYE6700012"), 4, ""},
      {"letter in the serial", SubReply(3, 4, true, "GBAYE67000X2"), 4, ""},
      {"blanks", SubReply(3, 4, true, "            "), 4, ""},
  };
  for (const auto& c : isrcs)
    EXPECT_EQ(ParseIsrcReply(c.reply.data(), c.reply.size(), c.track), c.isrc) << c.name;
  EXPECT_EQ(ParseIsrcReply(nullptr, 24, 1), "");
}

// READ TOC format 5 as a drive answers it: the header, then the packs.
std::vector<uint8_t> Reply(const std::vector<uint8_t>& packs) {
  std::vector<uint8_t> r(4 + packs.size());
  // The length field leaves out its own two bytes but counts the other two of the header: four
  // packs of 18 bytes announce 72 + 2 = 74.
  r[0] = static_cast<uint8_t>((packs.size() + 2) >> 8);
  r[1] = static_cast<uint8_t>(packs.size() + 2);
  std::copy(packs.begin(), packs.end(), r.begin() + 4);
  return r;
}

// Entry 0 of each list belongs to the album and entry n to track n.
TEST(CdTextParsing, TwoLanguagesBothCharacterSetsToUtf8) {
  sim::CdTextBlock english, japanese;
  english.titles = {"Joyful Night", "One", "Two", "\t"};
  english.performers = {"Les \xC9lus", "", "Guest"};
  japanese.language = sim::kCdTextJapanese;
  japanese.characterSet = sim::kCdTextMsJis;
  japanese.titles = {"\x93\xFA\x96\x7B", "\x89\xCC"};
  const auto reply = Reply(sim::CdTextPacks({english, japanese}, 1, 3));
  const CdText text = ParseCdText(reply.data(), reply.size());
  ASSERT_EQ(text.blocks.size(), 2u);
  EXPECT_EQ(text.blocks[0].language, sim::kCdTextEnglish);
  EXPECT_EQ(text.blocks[0].characterSet, kCdTextIso8859);
  EXPECT_EQ(text.blocks[1].language, sim::kCdTextJapanese);
  EXPECT_EQ(text.blocks[1].characterSet, kCdTextMsJis);
  EXPECT_EQ(text.blocks[0].titles[0], "Joyful Night");
  EXPECT_EQ(text.blocks[0].titles[3], "Two");  // a tab: as the track before
  EXPECT_EQ(text.blocks[0].performers[0], "Les \xC3\x89lus");
  EXPECT_EQ(text.blocks[1].titles[0], "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(text.blocks[1].titles[1], "\xE6\xAD\x8C");
  // The first block that has a text gives it.
  EXPECT_EQ(text.Title(1), "One");
  // Track 1's empty performer stays empty; the album's is not put in its place.
  EXPECT_EQ(text.Performer(1), "");
  EXPECT_EQ(text.Performer(2), "Guest");
  EXPECT_EQ(text.Title(100), "");
  EXPECT_EQ(text.Title(-1), "");
}

TEST(CdTextParsing, ABadPackCostsOnlyTheStringsItHolds) {
  sim::CdTextBlock block;
  block.titles = {"Album", "A rather long first title", "Second", "Third"};
  block.performers = {"Band"};
  auto packs = sim::CdTextPacks({block}, 1, 3);
  // Title packs: "Album\0A rath", "er long firs", "t title\0Seco", "nd\0Third\0".
  auto bad = packs;
  // This turns the blank after "rather" into a terminator. Were the pack accepted despite its
  // checksum, title 1 would end early and the later titles would move up by one track.
  bad[1 * 18 + 6] ^= 0x20;  // inside "A rather long first title"
  const auto reply = Reply(bad);
  const CdText text = ParseCdText(reply.data(), reply.size());
  ASSERT_EQ(text.blocks.size(), 1u);
  EXPECT_EQ(text.Title(0), "Album");
  EXPECT_EQ(text.Title(1), "");
  // The third pack opens with the tail of the lost title, yet the string after its terminator is
  // still assigned to track 2.
  EXPECT_EQ(text.Title(2), "Second");
  EXPECT_EQ(text.Title(3), "Third");
  EXPECT_EQ(text.Performer(0), "Band");

  // The reply's length bounds the reading, whichever of header and buffer is the shorter.
  const auto whole = Reply(packs);
  EXPECT_EQ(ParseCdText(whole.data(), 4 + 18).Title(0), "Album");
  EXPECT_EQ(ParseCdText(whole.data(), 4 + 18).Title(1), "");  // its end lies beyond
  // One missing byte discards the last pack, which holds no title.
  EXPECT_EQ(ParseCdText(whole.data(), whole.size() - 1).Title(3), "Third");
  auto shortHeader = whole;
  shortHeader[0] = 0;
  // Announces two packs though the buffer holds them all. Title 1 ends in the third, so it must be
  // dropped, not returned cut off.
  shortHeader[1] = 2 + 18 * 2;
  EXPECT_EQ(ParseCdText(shortHeader.data(), shortHeader.size()).Title(1), "");
  EXPECT_EQ(ParseCdText(shortHeader.data(), shortHeader.size()).Title(0), "Album");
  // Too short even for the 4-byte header.
  EXPECT_TRUE(ParseCdText(whole.data(), 3).blocks.empty());
  EXPECT_TRUE(ParseCdText(nullptr, 100).blocks.empty());
}

}  // namespace
}  // namespace disc
