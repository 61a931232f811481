// CUE sheets with their BIN files: where every sector of the disc comes from, the forms sheets
// in the wild take, sheets that are broken, and the demo disc the build makes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "sim/drives_file.h"
#include "sim/tests/engine_support.h"

namespace sim {
namespace {

using testing::Raw;
using testing::TempDir;

// Every sector of a test BIN file says which file and sector it is, then a pattern.
std::vector<uint8_t> BinContent(uint8_t file, uint32_t sectors) {
  // The count is widened to size_t before the multiplication, so the byte size is not worked out
  // in 32 bits.
  std::vector<uint8_t> v(size_t{sectors} * kSectorBytes);
  for (uint32_t s = 0; s < sectors; ++s) {
    uint8_t* p = &v[size_t{s} * kSectorBytes];
    // The first three bytes form a tag: file 1, sector 299 begins B1 01 2B. The sector number is
    // stored high byte first and stays unique up to 65535.
    p[0] = static_cast<uint8_t>(0xB0 + file);
    p[1] = static_cast<uint8_t>(s >> 8);
    p[2] = static_cast<uint8_t>(s);
    // The sum is cut to eight bits. Byte 3 is 21 in sector 0 of file 0, 22 in sector 1 and 52 in
    // file 1, and neighbouring bytes differ by 7, so a read that is a byte off does not match.
    for (uint32_t i = 3; i < kSectorBytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + s + file * 31);
  }
  return v;
}

// A file to write before the sheet is loaded. Its position in the case's list is the number
// BinContent stamps into it and the number Probe::file refers to.
struct BinSpec {
  const char* name;  // as on disk
  uint32_t sectors;
};
// What the loader must report for one track. The track number is not listed, because the track at
// index i must have number i + 1.
struct TrackSpec {
  // The LBA of INDEX 01, not of INDEX 00: with INDEX 00 at 00:01:00 and INDEX 01 at 00:02:00 the
  // track starts at 150, not 75.
  uint32_t start;
  int session;
  TrackKind kind;
  // ADR in the high four bits, control in the low four. Control bit 4 marks a data track and bit 2
  // permits copying, so FLAGS DCP turns an audio track's 0x10 into 0x12.
  uint8_t adrControl;
};
// One sector of the disc and the place its bytes must come from.
struct Probe {
  uint32_t lba;
  int file;  // -1: an empty sector no file holds
  // Counted from the start of the file, not of the track, and ignored when file is -1. In the
  // PREGAP case LBA 300 is file sector 150, because the 150 sectors before it come from no file.
  uint32_t sector;
};

// Times are minutes, seconds and frames at 75 frames a second, so 00:01:10 is sector 85. The two
// kinds of gap differ: one between INDEX 00 and INDEX 01 is already in the file and moves nothing,
// while PREGAP 00:02:00 inserts 150 sectors, which takes a 300-sector file to a lead-out of 450.
TEST(CueSheet, FormsFoundInTheWild) {
  const struct {
    const char* name;
    std::vector<BinSpec> bins;
    // Names here may differ from those in bins by case and slash direction: sub\track03.bin has to
    // find Sub/Track03.bin.
    const char* sheet;
    std::vector<TrackSpec> tracks;
    std::vector<uint32_t> leadOuts;  // per session
    // Mostly picked next to a seam. With a file per track, LBA 99 is the last sector of the first
    // file and LBA 100 the first of the second.
    std::vector<Probe> probes;
  } cases[] = {
      {"one file, INDEX 01 only",
       {{"disc.bin", 300}},
       "FILE \"disc.bin\" BINARY\n"
       "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
       "  TRACK 03 AUDIO\n    INDEX 01 00:03:00\n",
       {{0, 1, TrackKind::Audio, 0x10},
        {150, 1, TrackKind::Audio, 0x10},
        {225, 1, TrackKind::Audio, 0x10}},
       {300},
       {{0, 0, 0}, {150, 0, 150}, {299, 0, 299}}},
      {"INDEX 00 before INDEX 01",
       {{"disc.bin", 300}},
       "FILE \"disc.bin\" BINARY\n"
       "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n    INDEX 01 00:02:00\n",
       {{0, 1, TrackKind::Audio, 0x10}, {150, 1, TrackKind::Audio, 0x10}},
       {300},
       {{75, 0, 75}, {150, 0, 150}}},
      {"PREGAP the file does not hold",
       {{"disc.bin", 300}},
       "FILE \"disc.bin\" BINARY\n"
       "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:02:00\n",
       {{0, 1, TrackKind::Audio, 0x10}, {300, 1, TrackKind::Audio, 0x10}},
       {450},
       {{149, 0, 149}, {150, -1, 0}, {299, -1, 0}, {300, 0, 150}, {449, 0, 299}}},
      {"a file per track, names in another case and with backslashes",
       {{"Track01.bin", 100}, {"Track02.BIN", 50}, {"Sub/Track03.bin", 30}},
       "FILE \"track01.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "FILE \"TRACK02.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
       "FILE \"sub\\track03.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
       {{0, 1, TrackKind::Audio, 0x10},
        {100, 1, TrackKind::Audio, 0x10},
        {150, 1, TrackKind::Audio, 0x10}},
       {180},
       {{99, 0, 99}, {100, 1, 0}, {149, 1, 49}, {150, 2, 0}, {179, 2, 29}}},
      {"gap at the end of the previous track's file",
       {{"a.bin", 100}, {"b.bin", 50}},
       "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n"
       "FILE \"b.bin\" BINARY\n    INDEX 01 00:00:00\n",
       {{0, 1, TrackKind::Audio, 0x10}, {100, 1, TrackKind::Audio, 0x10}},
       {150},
       {{75, 0, 75}, {99, 0, 99}, {100, 1, 0}}},
      {"a data track in a second session",
       {{"audio.bin", 100}, {"data.bin", 40}},
       "REM SESSION 01\nFILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "REM SESSION 02\nFILE \"data.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
       {{0, 1, TrackKind::Audio, 0x10}, {100 + kSessionGapSectors, 2, TrackKind::Mode1, 0x14}},
       {100, 100 + kSessionGapSectors + 40},
       {{99, 0, 99}, {100, -1, 0}, {5000, -1, 0}, {100 + kSessionGapSectors, 1, 0}}},
      {"lower case, CRLF, a bare file name, MODE2, CD-Text and catalog lines",
       {{"disc.bin", 300}},
       "\xEF\xBB\xBFrem GENRE Test\r\ncatalog 1234567890123\r\ntitle \"Some Title\"\r\nperformer "
       "\"Someone\"\r\n"
       "file disc.bin binary\r\n  track 01 audio\r\n    isrc ABCDE1234567\r\n    title \"One\"\r\n"
       "    songwriter \"Someone\"\r\n    flags DCP\r\n    index 01 00:00:00\r\n"
       "  track 02 mode2/2352\r\n    index 00 00:01:00\r\n    index 01 00:01:10\r\n",
       {{0, 1, TrackKind::Audio, 0x12}, {85, 1, TrackKind::Mode2, 0x14}},
       {300},
       {{84, 0, 84}, {85, 0, 85}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::vector<uint8_t>> files;
    for (size_t i = 0; i < c.bins.size(); ++i) {
      const auto path = dir.Path() / c.bins[i].name;
      // Sub/Track03.bin needs its folder before it can be written. For a plain name the parent is
      // the temporary folder itself, which create_directories accepts as already there.
      std::filesystem::create_directories(path.parent_path());
      // The bytes stay in memory as well, so the probes compare the disc with what was generated
      // rather than with a second read of the file.
      files.push_back(BinContent(static_cast<uint8_t>(i), c.bins[i].sectors));
      dir.WriteBytes(c.bins[i].name, files.back());
    }
    std::string error;
    auto disc = LoadCueSheet(dir.Write("disc.cue", c.sheet), &error);
    // This has to be an ASSERT, since the lines below dereference disc. A failure here ends the
    // whole test, so the cases after it do not run.
    ASSERT_TRUE(disc) << error;
    // The counts must agree before the loop indexes both lists with the same i.
    ASSERT_EQ(disc->tracks.size(), c.tracks.size());
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      const Track& t = disc->tracks[i];
      EXPECT_EQ(t.number, static_cast<int>(i) + 1);
      EXPECT_EQ(t.start, c.tracks[i].start) << "track " << i + 1;
      EXPECT_EQ(t.session, c.tracks[i].session) << "track " << i + 1;
      EXPECT_EQ(t.kind, c.tracks[i].kind) << "track " << i + 1;
      EXPECT_EQ(t.adrControl, c.tracks[i].adrControl) << "track " << i + 1;
    }
    ASSERT_EQ(disc->sessions.size(), c.leadOuts.size());
    for (size_t i = 0; i < c.leadOuts.size(); ++i)
      EXPECT_EQ(disc->sessions[i].leadOut, c.leadOuts[i]);
    for (const auto& p : c.probes) {
      const auto got = Raw(*disc, p.lba);
      if (p.file < 0) {
        // A sector without a file must still read as a full sector, all of it zero.
        EXPECT_EQ(got, std::vector<uint8_t>(kSectorBytes, 0)) << "LBA " << p.lba;
      } else {
        const auto& f = files[static_cast<size_t>(p.file)];
        // The offset is computed in size_t, then cast because iterator arithmetic takes a signed
        // distance.
        const auto from = f.begin() + static_cast<std::ptrdiff_t>(size_t{p.sector} * kSectorBytes);
        // std::equal takes its length from got and does not check the end of f, so a probe must
        // name a sector that lies wholly inside its file.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << "LBA " << p.lba;
      }
    }
  }
}

TEST(CueSheet, AShortLastSectorReadsAsZerosAfterTheFileEnds) {
  TempDir dir;
  auto bytes = BinContent(0, 3);
  // Two whole sectors and 100 bytes of a third. The partial sector counts as a sector of the disc,
  // so the lead-out is 3, not 2.
  bytes.resize(2 * kSectorBytes + 100);
  dir.WriteBytes("short.bin", bytes);
  std::string error;
  auto disc = LoadCueSheet(
      dir.Write("s.cue", "FILE short.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), &error);
  ASSERT_TRUE(disc) << error;
  EXPECT_EQ(disc->LeadOut(), 3u);
  const auto last = Raw(*disc, 2);
  // The last sector is checked in two parts split at byte 100: what the file still holds, then the
  // zeros that fill it up.
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + 100, bytes.begin() + 2 * kSectorBytes));
  EXPECT_EQ(std::vector<uint8_t>(last.begin() + 100, last.end()),
            std::vector<uint8_t>(kSectorBytes - 100, 0));
}

// The disc has three stretches: a.bin at LBA 0 to 19, a pregap of five sectors at 20 to 24 that no
// file holds, and b.bin at 25 to 54. That puts the lead-out at 55.
TEST(CueSheet, SectorsReadInARowAreTheSectorsReadOneByOne) {
  TempDir dir;
  auto second = BinContent(1, 30);
  // 29 whole sectors and 100 bytes, so the thirtieth sector of b.bin, LBA 54, is the short one.
  second.resize(29 * kSectorBytes + 100);
  dir.WriteBytes("a.bin", BinContent(0, 20));
  dir.WriteBytes("b.bin", second);
  std::string error;
  auto disc = LoadCueSheet(dir.Write("d.cue",
                                     "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                     "FILE b.bin BINARY\nTRACK 02 MODE1/2352\nPREGAP 00:00:05\n"
                                     "INDEX 01 00:00:00\n"),
                           &error);
  ASSERT_TRUE(disc) << error;
  const uint32_t leadOut = disc->LeadOut();
  ASSERT_EQ(leadOut, 55u);
  // Runs that start and end inside each file, the pregap between them, and the short last sector.
  for (uint32_t from : {0u, 3u, 19u, 22u, 40u}) {
    // The last count runs exactly up to the lead-out, which takes in the short sector from every
    // starting point.
    for (uint32_t count : {1u, 2u, 5u, 17u, leadOut - from}) {
      // Skips runs past the end of the disc, such as 17 sectors from LBA 40, which would end at
      // 57.
      if (from + count > leadOut) continue;
      // Filled with 0xEE, not zero, so that a pregap sector or a short sector's tail that ReadRaw
      // leaves unwritten shows up as a mismatch.
      std::vector<uint8_t> run(size_t{count} * kSectorBytes, 0xEE);
      disc->ReadRaw(from, count, run.data());
      for (uint32_t i = 0; i < count; ++i) {
        const auto one = Raw(*disc, from + i);
        EXPECT_TRUE(std::equal(one.begin(), one.end(),
                               run.begin() + static_cast<std::ptrdiff_t>(size_t{i} * kSectorBytes)))
            << "from " << from << ", count " << count << ", sector " << from + i;
      }
    }
  }
}

TEST(CueSheet, BrokenSheetsAreRefusedNamingTheLine) {
  const struct {
    const char* sheet;
    const char* error;
  } cases[] = {
      {"TRACK 01 AUDIO\n", "line 1: TRACK before any FILE"},
      {"FILE \"missing.bin\" BINARY\n", "line 1: file not found"},
      {"FILE \"disc.bin BINARY\n", "line 1: unterminated quote"},
      {"FILE \"disc.bin\" WAVE\n", "line 1: only BINARY"},
      {"FILE \"disc.bin\"\n", "line 1:"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "line 3: bad time"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01\n", "line 3:"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:05:00\n", "line 3: INDEX lies beyond"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n",
       "line 4: track numbers"},
      {"FILE disc.bin BINARY\nTRACK 100 AUDIO\n", "line 2:"},
      {"FILE disc.bin BINARY\nTRACK 1s AUDIO\n", "line 2: TRACK needs a number"},
      {"FILE disc.bin BINARY\nTRACK 00:00:05 AUDIO\n", "line 2: TRACK needs a number"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 1s 00:00:00\n", "line 3: INDEX needs a number"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 2s\n",
       "line 4: REM SESSION needs"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nPREGAP 999:59:74\nINDEX 01 00:00:00\n",
       "the disc is too long"},
      {"FILE disc.bin BINARY\nTRACK 01 MODE1/2048\n", "line 2: unsupported track type"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
       "line 2: track 1 has no INDEX 01"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\n", "line 2: track 1 has no INDEX 01"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:01:00\nTRACK 02 AUDIO\nINDEX 01 "
       "00:00:10\n",
       "line 5: track 2 starts before"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:01:00\nPREGAP 00:02:00\n",
       "line 4: PREGAP after"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 03\n",
       "line 4: sessions"},
      {"FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nBOGUS 1\n",
       "line 4: unknown command BOGUS"},
      {"FILE disc.bin BINARY\nINDEX 01 00:00:00\n", "line 2: INDEX before any TRACK"},
      {"REM nothing at all\n", "no tracks"},
      {"", "no tracks"},
  };
  TempDir dir;
  // Shared by all the cases, some of which depend on its 300 sectors: INDEX 01 00:05:00 is sector
  // 375 and so lies beyond the file.
  dir.WriteBytes("disc.bin", BinContent(0, 300));
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(LoadCueSheet(dir.Write("bad.cue", c.sheet), &error)) << c.sheet;
    EXPECT_NE(error.find("bad.cue"), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.sheet << "\n -> " << error;
  }
  std::string error;
  // A sheet that cannot be opened has no line to name, so it is checked apart from the table.
  EXPECT_FALSE(LoadCueSheet((dir.Path() / "absent.cue").string(), &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(CueSheet, BinaryGarbageIsRefusedWithoutACrash) {
  TempDir dir;
  dir.WriteBytes("disc.bin", BinContent(0, 10));
  // One generator with a fixed seed runs through all the rounds, so changing the 400 below also
  // changes the junk of every later round.
  Prng rng(42);
  for (int round = 0; round < 20; ++round) {
    // Two good lines come first, so the junk meets a parser that already has a file and a track.
    // The track has no INDEX 01, so even junk that happened to be ignored would leave a sheet to
    // refuse.
    std::string sheet = "FILE disc.bin BINARY\nTRACK 01 AUDIO\n";
    for (int i = 0; i < 400; ++i) sheet += static_cast<char>(rng.Below(256));
    std::string error;
    EXPECT_FALSE(LoadCueSheet(dir.Write("junk.cue", sheet), &error)) << "round " << round;
    EXPECT_NE(error.find("junk.cue"), std::string::npos) << "round " << round << ": " << error;
  }
}

// The demo disc the build generates: the TOC it gives, and every audio sector through READ CD
// exactly as its BIN file holds it.
TEST(DemoDisc, ReadCdGivesTheBinFilesBytes) {
  const std::string folder = RIPVANE_DEMO_DISC_DIR;
  std::string error;
  auto bus = LoadDrivesFile(folder + "/demo.drives", &error);
  ASSERT_TRUE(bus) << error;
  ASSERT_EQ(bus->devices.size(), 1u);
  EXPECT_EQ(bus->devices[0].target, 1);
  // The cast is unchecked and relies on the demo's drives file describing a virtual drive.
  auto& drive = static_cast<VirtualDrive&>(*bus->devices[0].device);
  auto disc = drive.CurrentDisc();
  ASSERT_TRUE(disc);

  // 1200 sectors are 16 seconds of audio; the tracks at 375 and 825 start at 5 and 11 seconds.
  const uint32_t audioSectors = 1200;
  const uint32_t dataStart = audioSectors + kSessionGapSectors;
  const std::pair<uint32_t, uint8_t> toc[] = {
      {0, 0x10}, {375, 0x10}, {825, 0x10}, {dataStart, 0x14}};
  ASSERT_EQ(disc->tracks.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(disc->tracks[i].start, toc[i].first);
    EXPECT_EQ(disc->tracks[i].adrControl, toc[i].second);
  }
  EXPECT_EQ(disc->tracks[3].session, 2);
  EXPECT_EQ(disc->LeadOut(), dataStart + 300);

  const auto audio = testing::ReadFileBytes(folder + "/demo-audio.bin");
  ASSERT_EQ(audio.size(), size_t{audioSectors} * kSectorBytes);
  std::vector<uint8_t> got;
  for (uint32_t lba = 0; lba < audioSectors; lba += 26) {
    // 1200 is 46 times 26 plus 4, so the last command asks for only four sectors.
    const uint32_t n = std::min<uint32_t>(26, audioSectors - lba);
    const auto a = testing::SendIn(drive, testing::ReadCdCdb(lba, n, 0xF0), n * kSectorBytes);
    ASSERT_TRUE(a.Good()) << lba << " " << a.Sense();
    got.insert(got.end(), a.data.begin(), a.data.end());
  }
  // Comparing whole vectors also checks the total length, so a reply that is too short or too long
  // fails too.
  EXPECT_TRUE(got == audio);
  // The gap before the third tone is silence.
  EXPECT_EQ(Raw(*disc, 800), std::vector<uint8_t>(kSectorBytes, 0));

  const auto data = testing::ReadFileBytes(folder + "/demo-data.bin");
  ASSERT_EQ(data.size(), size_t{300} * kSectorBytes);
  const auto a = testing::SendIn(drive, testing::ReadCdCdb(dataStart, 1, 0xF8), kSectorBytes);
  ASSERT_TRUE(a.Good()) << a.Sense();
  EXPECT_TRUE(std::equal(a.data.begin(), a.data.end(), data.begin()));
  // Each data sector's header holds its own address.
  uint8_t expectedHeader[kSectorBytes];
  WriteDataSectorHeader(dataStart, TrackKind::Mode1, expectedHeader);
  // Only the first 16 bytes are compared: 12 of sync, 3 of address and 1 of mode. The address is
  // that of dataStart on the disc, not the sector's position in demo-data.bin, which is 0.
  EXPECT_EQ(std::memcmp(a.data.data(), expectedHeader, 16), 0);
}

}  // namespace
}  // namespace sim
