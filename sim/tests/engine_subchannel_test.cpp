// What a disc says about itself besides its samples: the Q sub-channel of every sector through
// READ CD, the position and codes through READ SUB-CHANNEL, CD-Text through READ TOC, and the
// CUE sheet statements they come from.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/cd_text.h"
#include "sim/drives_file.h"
#include "sim/subchannel.h"
#include "sim/tests/engine_support.h"

namespace sim {
namespace {

using testing::Answer;
using testing::ReadCdCdb;
using testing::Send;
using testing::SendIn;
using testing::TempDir;

constexpr char kCatalog[] = "0724349828928";
constexpr char kIsrc1[] = "GBAYE6700012";
constexpr char kIsrc2[] = "USRC17607839";

// Hidden audio before track 1 (150 sectors), a 75-sector pregap before track 2, which was
// mastered with pre-emphasis in Q only, and a track 3 without an ISRC.
std::shared_ptr<const Disc> CodedDisc() {
  return DiscBuilder()
      .Pregap(150, Noise(5))
      .Audio(Ramp(), 400)
      .Isrc(kIsrc1)
      .Pregap(75)
      .Audio(Sine(440), 300)
      .Isrc(kIsrc2)
      .QControl(1)
      .Audio(Noise(3), 250)
      .Catalog(kCatalog)
      .Build();
}
constexpr uint32_t kTrack2 = 625, kTrack3 = 925, kLeadOut = 1175;

uint32_t FromBcd(uint8_t b) { return (b >> 4) * 10u + (b & 0x0F); }
uint32_t MsfSectors(const uint8_t* p) {
  return (FromBcd(p[0]) * 60 + FromBcd(p[1])) * 75 + FromBcd(p[2]);
}
bool CrcChecks(const uint8_t* q) { return SubchannelCrc(q, 10) == ((q[10] << 8) | q[11]); }

std::vector<uint8_t> SubCdb(uint32_t lba, uint32_t count, uint8_t flags, uint8_t sub) {
  auto cdb = ReadCdCdb(lba, count, flags);
  cdb[10] = sub;
  return cdb;
}

// The Q frame out of raw P-W: bit 6 of each byte, first bit first.
std::vector<uint8_t> QOfRaw(const uint8_t* raw) {
  std::vector<uint8_t> q(kQBytes);
  for (size_t i = 0; i < kRawSubchannelBytes; ++i)
    if (raw[i] & 0x40) q[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return q;
}

class Subchannel : public testing::DriveTest {
 protected:
  Subchannel() : DriveTest(CodedDisc()) { testing::ClearAttention(drive); }
  std::vector<uint8_t> FormattedQ(uint32_t lba) {
    const Answer a = SendIn(drive, SubCdb(lba, 1, 0x00, 0x02), kFormattedQBytes);
    EXPECT_TRUE(a.Good()) << a.Sense();
    return a.data;
  }
};

TEST(SubchannelCrc, PublishedVectors) {
  const uint8_t position[] = {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
  EXPECT_EQ(SubchannelCrc(position, sizeof position), 0x5A28);
  std::vector<uint8_t> pack = {0x80, 0x00, 0x00, 0x00};
  for (char c : std::string("Joyful Night")) pack.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(SubchannelCrc(pack.data(), pack.size()), 0xF0F7);

  // The first sector of a disc whose track 1 starts at LBA 0 carries exactly that frame.
  const auto disc = DiscBuilder().Audio(Silence(), 300).Build();
  const QFrame q = QFrameOf(*disc, 0);
  EXPECT_EQ(Hex(q.data(), q.size()), "01 01 01 00 00 00 00 00 02 00 5A 28");
}

TEST_F(Subchannel, PositionFramesThroughFormattedQ) {
  const struct {
    uint32_t lba;
    uint8_t control, track, index;
    uint32_t relative;
  } cases[] = {
      {0, 0, 1, 0, 149},  // hidden audio: index 00 of track 1, counting down
      {149, 0, 1, 0, 0},         {150, 0, 1, 1, 0},
      {549, 0, 1, 1, 399},       {550, 1, 2, 0, 74},  // the pregap takes the next track's control
      {kTrack2 - 1, 1, 2, 0, 0}, {kTrack2, 1, 2, 1, 0},
      {kTrack3, 0, 3, 1, 0},     {kLeadOut - 1, 0, 3, 1, 249},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lba);
    const auto q = FormattedQ(c.lba);
    EXPECT_TRUE(CrcChecks(q.data()));
    EXPECT_EQ(q[0], (c.control << 4) | 1);
    EXPECT_EQ(FromBcd(q[1]), c.track);
    EXPECT_EQ(FromBcd(q[2]), c.index);
    EXPECT_EQ(MsfSectors(&q[3]), c.relative);
    EXPECT_EQ(q[6], 0);
    EXPECT_EQ(MsfSectors(&q[7]), c.lba + 150);
    EXPECT_EQ(std::vector<uint8_t>(q.begin() + 12, q.end()), std::vector<uint8_t>(4, 0));
  }
}

TEST_F(Subchannel, CatalogueAndIsrcFramesOnceInAHundred) {
  // Mode 2 at sector 25 of every hundred, mode 3 at 75 where the track has a code.
  const auto mcn = FormattedQ(225);
  ASSERT_TRUE(CrcChecks(mcn.data()));
  EXPECT_EQ(mcn[0] & 0x0F, 2);
  std::string digits;
  for (size_t i = 0; i < 13; ++i)
    digits += static_cast<char>('0' + ((mcn[1 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F));
  EXPECT_EQ(digits, kCatalog);
  EXPECT_EQ(FromBcd(mcn[9]), (225 + 150) % 75);

  const auto isrc = FormattedQ(275);
  ASSERT_TRUE(CrcChecks(isrc.data()));
  EXPECT_EQ(isrc[0] & 0x0F, 3);
  uint32_t bits =
      (uint32_t{isrc[1]} << 24) | (uint32_t{isrc[2]} << 16) | (uint32_t{isrc[3]} << 8) | isrc[4];
  std::string code;
  for (int i = 0; i < 5; ++i) {
    const uint8_t v = (bits >> (26 - 6 * i)) & 0x3F;
    code += static_cast<char>(v < 10 ? '0' + v : 'A' + v - 0x11);
  }
  for (size_t i = 0; i < 7; ++i)
    code += static_cast<char>('0' + ((isrc[5 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F));
  EXPECT_EQ(code, kIsrc1);

  // No ISRC frame in a pregap (sector 575 is track 2's index 00) nor in track 3, which has none.
  EXPECT_EQ(FormattedQ(575)[0] & 0x0F, 1);
  EXPECT_EQ(FormattedQ(1075)[0] & 0x0F, 1);
  EXPECT_EQ(FormattedQ(1025)[0] & 0x0F, 2);
  // A disc without the codes has position frames throughout.
  VirtualDrive plain(Personality{}, clock);
  plain.LoadAtPowerOn(DiscBuilder().Audio(Ramp(), 300).Build());
  for (uint32_t lba : {25u, 75u}) EXPECT_EQ(SendIn(plain, SubCdb(lba, 1, 0, 2), 16).data[0], 0x01);
}

TEST_F(Subchannel, ModesNeverTakeTheEdgeOfAnIndex) {
  // Track 2 starts at 625 and its pregap at 550: a disc whose boundary falls on a mode 3 slot
  // keeps the position frame there.
  const auto disc = DiscBuilder()
                        .Audio(Ramp(), 275)
                        .Isrc(kIsrc1)
                        .Audio(Ramp(), 300)
                        .Isrc(kIsrc2)
                        .Catalog(kCatalog)
                        .Build();
  for (uint32_t lba : {274u, 275u}) EXPECT_EQ(QFrameOf(*disc, lba)[0] & 0x0F, 1) << lba;
  EXPECT_EQ(QFrameOf(*disc, 175)[0] & 0x0F, 3);
}

TEST_F(Subchannel, ReadCdLaysSubchannelAfterEachSector) {
  // Main channel and formatted Q, three sectors: 2352 + 16 each.
  const Answer both = SendIn(drive, SubCdb(kTrack2 - 1, 3, 0x10, 0x02), 3 * (kSectorBytes + 16));
  ASSERT_TRUE(both.Good()) << both.Sense();
  EXPECT_EQ(both.outcome.transferred, 3 * (kSectorBytes + 16));
  for (uint32_t i = 0; i < 3; ++i) {
    const uint8_t* unit = &both.data[i * (kSectorBytes + 16)];
    EXPECT_EQ(std::vector<uint8_t>(unit, unit + kSectorBytes), testing::Raw(*disc, kTrack2 - 1 + i))
        << i;
    EXPECT_EQ(std::vector<uint8_t>(unit + kSectorBytes, unit + kSectorBytes + 16),
              FormattedQ(kTrack2 - 1 + i))
        << i;
  }
  // Raw P-W alone: 96 bytes a sector, Q in bit 6 with its CRC, P set in the pause.
  const Answer raw = SendIn(drive, SubCdb(kTrack2 - 1, 2, 0x00, 0x01), 2 * 96);
  ASSERT_TRUE(raw.Good()) << raw.Sense();
  EXPECT_EQ(raw.outcome.transferred, 192u);
  for (uint32_t i = 0; i < 2; ++i) {
    const uint8_t* p = &raw.data[i * 96];
    const auto q = QOfRaw(p);
    EXPECT_TRUE(CrcChecks(q.data()));
    const auto formatted = FormattedQ(kTrack2 - 1 + i);
    EXPECT_EQ(q, std::vector<uint8_t>(formatted.begin(), formatted.begin() + 12));
    for (size_t b = 0; b < 96; ++b) ASSERT_EQ(p[b] & 0xBF, i == 0 ? 0x80 : 0x00) << i << " " << b;
  }
  // A buffer for part of the second unit gets what fits; R-W alone is refused.
  EXPECT_EQ(SendIn(drive, SubCdb(0, 2, 0x10, 0x02), kSectorBytes + 20).outcome.transferred,
            kSectorBytes + 20);
  EXPECT_EQ(SendIn(drive, SubCdb(0, 1, 0x10, 0x04), kSectorBytes + 96).Sense(), "05/24/00");
}

TEST_F(Subchannel, ReadSubChannelGivesPositionCatalogueAndIsrc) {
  ASSERT_TRUE(SendIn(drive, ReadCdCdb(kTrack2 + 10, 1), kSectorBytes).Good());
  const Answer pos = Send(drive, {0x42, 0x00, 0x40, 0x01, 0, 0, 0, 0, 16, 0}, 16);
  ASSERT_TRUE(pos.Good()) << pos.Sense();
  EXPECT_EQ(pos.data[3], 12);
  EXPECT_EQ(Hex(&pos.data[4], 12), "01 11 02 01 00 00 02 7B 00 00 00 0A");
  ASSERT_TRUE(SendIn(drive, ReadCdCdb(560, 1), kSectorBytes).Good());
  const Answer msf = Send(drive, {0x42, 0x02, 0x40, 0x01, 0, 0, 0, 0, 16, 0}, 16);
  EXPECT_EQ(Hex(&msf.data[4], 12),
            "01 11 02 00 00 00 09 23 00 00 00 41");  // 65 sectors before INDEX 01

  const Answer mcn = Send(drive, {0x42, 0x00, 0x40, 0x02, 0, 0, 0, 0, 24, 0}, 24);
  ASSERT_TRUE(mcn.Good());
  EXPECT_EQ(mcn.data[3], 20);
  EXPECT_EQ(mcn.data[8] & 0x80, 0x80);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&mcn.data[9]), 13), kCatalog);

  const struct {
    uint8_t track;
    const char* isrc;  // nullptr: no valid code
  } isrcs[] = {{1, kIsrc1}, {2, kIsrc2}, {3, nullptr}};
  for (const auto& c : isrcs) {
    const Answer a = Send(drive, {0x42, 0x00, 0x40, 0x03, 0, 0, c.track, 0, 24, 0}, 24);
    ASSERT_TRUE(a.Good()) << a.Sense();
    EXPECT_EQ(a.data[4], 0x03);
    EXPECT_EQ(a.data[6], c.track);
    EXPECT_EQ(a.data[8] & 0x80, c.isrc ? 0x80 : 0) << int{c.track};
    if (c.isrc) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.data[9]), 12), c.isrc);
    }
  }
  EXPECT_EQ(Send(drive, {0x42, 0x00, 0x40, 0x03, 0, 0, 9, 0, 24, 0}, 24).Sense(), "05/24/00");
  EXPECT_EQ(Send(drive, {0x42, 0x00, 0x40, 0x07, 0, 0, 0, 0, 24, 0}, 24).Sense(), "05/24/00");
  // Without SubQ only the header comes.
  EXPECT_EQ(Send(drive, {0x42, 0x00, 0x00, 0x01, 0, 0, 0, 0, 24, 0}, 24).outcome.transferred, 4u);

  // A drive that keeps the last code gives track 2's code for track 3.
  drive.SetStaleIsrc(true);
  const Answer stale = Send(drive, {0x42, 0x00, 0x40, 0x03, 0, 0, 3, 0, 24, 0}, 24);
  EXPECT_EQ(stale.data[8] & 0x80, 0x80);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stale.data[9]), 12), kIsrc2);
}

TEST_F(Subchannel, FaultsBadCrcShareAndBinaryNumbers) {
  drive.SetQErrors(100000, 7);
  int bad = 0;
  for (uint32_t lba = 0; lba < 1000; ++lba) bad += CrcChecks(FormattedQ(lba).data()) ? 0 : 1;
  EXPECT_GT(bad, 60);
  EXPECT_LT(bad, 140);
  drive.SetQErrors(0, 0);
  for (uint32_t lba = 0; lba < 1000; lba += 7)
    ASSERT_TRUE(CrcChecks(FormattedQ(lba).data())) << lba;

  // Binary numbers, the CRC as read (of the BCD frame): LBA 1000 is 00:15:25 on the disc and
  // 00:01:00 into track 3.
  Personality p;
  p.binaryQ = true;
  VirtualDrive binary(p, clock);
  binary.LoadAtPowerOn(disc);
  const auto q = SendIn(binary, SubCdb(1000, 1, 0, 2), 16).data;
  const QFrame bcd = QFrameOf(*disc, 1000);
  EXPECT_EQ(Hex(q.data(), 12), "01 03 01 00 01 00 00 00 0F 19 " + Hex(&bcd[10], 2));
  EXPECT_EQ(Hex(bcd.data(), 10), "01 03 01 00 01 00 00 00 15 25");
}

TEST(CdText, PacksFromACueSheetThroughReadToc) {
  TempDir dir;
  dir.WriteBytes("a.bin", std::vector<uint8_t>(kSectorBytes * 300, 0));
  const std::string sheet = dir.Write(
      "a.cue",
      "TITLE \"Joyful Night\"\nPERFORMER \"Les Élus\"\nFILE \"a.bin\" BINARY\n"
      "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n    INDEX 01 00:02:00\n");
  std::string why;
  auto disc = LoadCueSheet(sheet, &why);
  ASSERT_TRUE(disc) << why;
  VirtualDrive drive;
  drive.LoadAtPowerOn(disc);
  const Answer a = Send(drive, {0x43, 0x00, 0x05, 0, 0, 0, 0, 0x10, 0x00, 0}, 4096);
  ASSERT_TRUE(a.Good()) << a.Sense();
  const size_t length = (a.data[0] << 8) | a.data[1];
  ASSERT_EQ((length - 2) % 18, 0u);
  EXPECT_EQ(a.outcome.transferred, length + 2);
  EXPECT_EQ(Hex(&a.data[4], 18), "80 00 00 00 4A 6F 79 66 75 6C 20 4E 69 67 68 74 F0 F7");
  std::string titles, performers;
  for (size_t at = 4; at < length + 2; at += 18) {
    EXPECT_EQ(SubchannelCrc(&a.data[at], 16), (a.data[at + 16] << 8) | a.data[at + 17]) << at;
    std::string& to = a.data[at] == kCdTextTitle ? titles : performers;
    if (a.data[at] == kCdTextTitle || a.data[at] == kCdTextPerformer)
      to.append(reinterpret_cast<const char*>(&a.data[at + 4]), 12);
  }
  EXPECT_EQ(titles.substr(0, 21), std::string("Joyful Night\0One\0Two\0", 21));
  EXPECT_EQ(performers.substr(0, 15), std::string("Les \xC9lus\0\0Guest\0", 15));  // ISO 8859-1

  // The same packs from a CDTEXTFILE, with the reply's header in front as drives save it.
  std::vector<uint8_t> file(a.data.begin(),
                            a.data.begin() + static_cast<std::ptrdiff_t>(length + 2));
  dir.WriteBytes("a.cdt", file);
  const std::string fromFile = dir.Write(
      "b.cue",
      "CDTEXTFILE \"a.cdt\"\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  auto other = LoadCueSheet(fromFile, &why);
  ASSERT_TRUE(other) << why;
  EXPECT_EQ(other->cdText, std::vector<uint8_t>(file.begin() + 4, file.end()));
  dir.WriteBytes("bad.cdt", std::vector<uint8_t>(17, 1));
  EXPECT_FALSE(LoadCueSheet(
      dir.Write("c.cue",
                "CDTEXTFILE bad.cdt\nFILE a.bin BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"),
      &why));
  EXPECT_NE(why.find("line 1: not a file of CD-Text packs"), std::string::npos) << why;

  // A disc without CD-Text answers with the header alone.
  VirtualDrive plain;
  plain.LoadAtPowerOn(DiscBuilder().Audio(Ramp(), 300).Build());
  const Answer none = Send(plain, {0x43, 0x00, 0x05, 0, 0, 0, 0, 0x10, 0x00, 0}, 4096);
  ASSERT_TRUE(none.Good());
  EXPECT_EQ(Hex(none.data.data(), 4), "00 02 00 00");
}

TEST(CdText, BlocksOfTwoLanguagesAndDoubleByteText) {
  CdTextBlock english, japanese;
  english.titles = {"Album", "Song"};
  japanese.language = kCdTextJapanese;
  japanese.characterSet = kCdTextMsJis;
  japanese.titles = {"\x93\xFA\x96\x7B", "\x89\xCC"};  // two characters, then one
  const auto packs = CdTextPacks({english, japanese}, 1, 1);
  ASSERT_EQ(packs.size() % 18, 0u);
  // Block 0: one title pack ("Album\0Song\0"), three size packs; block 1 likewise.
  ASSERT_EQ(packs.size(), 8u * 18);
  EXPECT_EQ(packs[3], 0x00);
  EXPECT_EQ(packs[4 * 18 + 3], 0x90);  // double-byte, block 1
  EXPECT_EQ(Hex(&packs[4 * 18 + 4], 9), "93 FA 96 7B 00 00 89 CC 00");
  for (size_t at = 0; at < packs.size(); at += 18) {
    EXPECT_EQ(packs[at + 2], at / 18);  // one sequence through both blocks
    EXPECT_EQ(SubchannelCrc(&packs[at], 16), (packs[at + 16] << 8) | packs[at + 17]);
  }
  // Size information: character set, tracks, packs per type, last sequence numbers, languages.
  const uint8_t* size1 = &packs[5 * 18 + 4];
  EXPECT_EQ(size1[0], kCdTextMsJis);
  EXPECT_EQ(size1[1], 1);
  EXPECT_EQ(size1[2], 1);
  EXPECT_EQ(size1[4], 1);                              // one title pack
  EXPECT_EQ(packs[6 * 18 + 4 + 7], 3);                 // three size packs (type 8F is byte 19)
  EXPECT_EQ(Hex(&packs[6 * 18 + 4 + 8], 2), "03 07");  // blocks end at 3 and 7
  EXPECT_EQ(Hex(&packs[7 * 18 + 4 + 4], 2), "09 69");
}

TEST(CueSheet, CodesFlagsAndGapsReachTocAndQ) {
  TempDir dir;
  dir.WriteBytes("a.bin", std::vector<uint8_t>(kSectorBytes * 1000, 0));
  const std::string sheet = dir.Write(
      "a.cue",
      "CATALOG 0724349828928\nFILE \"a.bin\" BINARY\n"
      "  TRACK 01 AUDIO\n    ISRC GBAYE6700012\n    INDEX 00 00:00:00\n    INDEX 01 00:01:00\n"
      "  TRACK 02 AUDIO\n    FLAGS PRE\n    INDEX 00 00:04:00\n    INDEX 01 00:05:00\n"
      "  TRACK 03 AUDIO\n    PREGAP 00:01:00\n    INDEX 01 00:08:00\n");
  std::string why;
  auto disc = LoadCueSheet(sheet, &why);
  ASSERT_TRUE(disc) << why;
  ASSERT_EQ(disc->tracks.size(), 3u);
  EXPECT_EQ(disc->catalog, kCatalog);
  EXPECT_EQ(disc->tracks[0].isrc, kIsrc1);
  const struct {
    uint32_t start, pregap;
    uint8_t adrControl;
  } expected[] = {{75, 75, 0x10}, {375, 75, 0x11}, {675, 75, 0x10}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(disc->tracks[i].start, expected[i].start) << i;
    EXPECT_EQ(disc->tracks[i].pregap, expected[i].pregap) << i;
    EXPECT_EQ(disc->tracks[i].adrControl, expected[i].adrControl) << i;
    EXPECT_EQ(disc->tracks[i].qControl, expected[i].adrControl & 0x0F) << i;
    const QPosition before = PositionOf(*disc, expected[i].start - expected[i].pregap);
    EXPECT_EQ(before.track, i + 1);
    EXPECT_EQ(before.index, 0);
    EXPECT_EQ(PositionOf(*disc, expected[i].start).index, 1);
  }
  EXPECT_EQ(PositionOf(*disc, 299).track, 1);
  EXPECT_EQ(disc->LeadOut(), 1075u);

  const struct {
    const char* line;
    const char* error;
  } broken[] = {
      {"CATALOG 12345\n", "line 1: CATALOG needs 13 digits"},
      {"FILE a.bin BINARY\n TRACK 01 AUDIO\n ISRC GB-AYE-67-00012\n",
       "line 3: ISRC needs 12 characters"},
      {"FILE a.bin BINARY\n TRACK 01 AUDIO\n ISRC 12AYE6700012\n",
       "line 3: ISRC needs 12 characters"},
      {"TITLE\n", "line 1: TITLE needs one text"},
  };
  for (const auto& b : broken) {
    EXPECT_FALSE(LoadCueSheet(dir.Write("b.cue", b.line), &why)) << b.line;
    EXPECT_NE(why.find(b.error), std::string::npos) << why;
  }
}

TEST(DiscDescription, CatalogueAndIsrcInTheTextForm) {
  std::string why;
  auto disc = ParseDiscDescription(
      "catalog 0724349828928 | audio 300 ramp isrc=GBAYE6700012 q-control=1", &why);
  ASSERT_TRUE(disc) << why;
  EXPECT_EQ(disc->catalog, kCatalog);
  EXPECT_EQ(disc->tracks[0].isrc, kIsrc1);
  EXPECT_EQ(disc->tracks[0].qControl, 1);
  EXPECT_EQ(disc->tracks[0].adrControl, 0x10);
  EXPECT_FALSE(ParseDiscDescription("catalog 07243 | audio 300 ramp", &why));
  EXPECT_FALSE(ParseDiscDescription("audio 300 ramp isrc=GBAYE670001", &why));
}

}  // namespace
}  // namespace sim
