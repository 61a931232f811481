// What a rip leaves beside its audio and what the CLI keeps between runs: the CUE sheet (written
// and read back), the rip log, the name template, the settings file, atomic writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/profile.h"
#include "tools/ripvane/atomic_file.h"
#include "tools/ripvane/cue_sheet.h"
#include "tools/ripvane/name_template.h"
#include "tools/ripvane/rip_log.h"
#include "tools/ripvane/settings_file.h"

namespace ripvane {
namespace {

namespace fs = std::filesystem;

// Pregaps count in sectors, 75 to the second: 150 is two seconds, and 0 leaves the PREGAP line out
// of the sheet.
CueTrack Track(int number, std::string file, std::string title, int64_t pregap) {
  CueTrack t;
  t.number = number;
  t.file = std::move(file);
  t.title = std::move(title);
  t.pregapSectors = pregap;
  return t;
}

// Each track brings a case of its own: the first has a pregap, the second a comma in its name and
// title, the third no title. The performer holds double quotes, which the sheet uses as
// delimiters, and the title holds UTF-8 bytes.
CueSheet SampleSheet() {
  CueSheet sheet;
  sheet.discId = "2a0b0103";
  sheet.accurateRipId = "003-0000abcd-0001abcd-2a0b0103";
  sheet.performer = "The \"Quoted\" Band";
  sheet.title = "Caf\xC3\xA9 Songs";
  sheet.tracks = {Track(1, "01 - One.wav", "One", 150),
                  Track(2, "02 - Two, Three.wav", "Two, Three", 0), Track(3, "03.wav", "", 0)};
  return sheet;
}

// The whole text is compared, so the order of lines, the indentation and the left-out lines are
// fixed too. A pregap of 150 sectors comes out as 00:02:00, and an empty title writes no TITLE
// line.
TEST(CueSheetTest, WritesTheSheetAndReadsItBack) {
  const std::string text = CueSheetText(SampleSheet());
  EXPECT_EQ(text,
            "REM DISCID 2a0b0103\n"
            "REM ACCURATERIPID 003-0000abcd-0001abcd-2a0b0103\n"
            "PERFORMER \"The 'Quoted' Band\"\n"
            "TITLE \"Caf\xC3\xA9 Songs\"\n"
            "FILE \"01 - One.wav\" WAVE\n"
            "  TRACK 01 AUDIO\n"
            "    TITLE \"One\"\n"
            "    PREGAP 00:02:00\n"
            "    INDEX 01 00:00:00\n"
            "FILE \"02 - Two, Three.wav\" WAVE\n"
            "  TRACK 02 AUDIO\n"
            "    TITLE \"Two, Three\"\n"
            "    INDEX 01 00:00:00\n"
            "FILE \"03.wav\" WAVE\n"
            "  TRACK 03 AUDIO\n"
            "    INDEX 01 00:00:00\n");
  CueSheet back;
  std::string error;
  ASSERT_TRUE(ParseCueSheet(text, &back, &error)) << error;
  EXPECT_EQ(back.discId, "2a0b0103");
  EXPECT_EQ(back.accurateRipId, "003-0000abcd-0001abcd-2a0b0103");
  // Quotes do not survive the trip: the writer turns double quotes into single ones, so this
  // compares with a literal and not with the sample.
  EXPECT_EQ(back.performer, "The 'Quoted' Band");
  EXPECT_EQ(back.title, "Caf\xC3\xA9 Songs");
  // This has to be an ASSERT, since the loop below indexes three tracks and would run past a
  // shorter list.
  ASSERT_EQ(back.tracks.size(), 3u);
  const CueSheet sample = SampleSheet();
  // For track 3 this also shows that a missing TITLE reads as empty text and a missing PREGAP as
  // 0.
  for (size_t i = 0; i < 3; ++i) {
    const CueTrack& want = sample.tracks[i];
    EXPECT_EQ(back.tracks[i].number, want.number);
    EXPECT_EQ(back.tracks[i].file, want.file);
    EXPECT_EQ(back.tracks[i].title, want.title);
    EXPECT_EQ(back.tracks[i].pregapSectors, want.pregapSectors);
  }
  // CR LF line ends and a byte order mark, as an editor on Windows leaves them, read the same.
  std::string crlf = "\xEF\xBB\xBF";
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The sheet read before is reused as the target. Three tracks afterwards, not six, show that
  // parsing replaces the old contents instead of adding to them.
  ASSERT_TRUE(ParseCueSheet(crlf, &back, &error)) << error;
  EXPECT_EQ(back.tracks.size(), 3u);
  EXPECT_EQ(back.tracks[1].file, "02 - Two, Three.wav");
}

TEST(CueSheetTest, RefusesWhatThisWriterNeverMakes) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"", "no track"},
      {"  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", "line 1: a TRACK before any FILE"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n", "line 3: a TRACK before"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 MODE1/2352\n", "line 2: only AUDIO"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:02:00\n", "line 3: only INDEX 01"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n", "track 1 has no INDEX 01"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:00\n",
       "line 4: only INDEX 01"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX "
       "01 00:00:00\n",
       "line 5: only INDEX 01"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    PREGAP 00:61:00\n", "line 3: PREGAP"},
      {"FILE \"a.wav WAVE\n", "line 1: a quoted text does not end"},
      {"FILE \"a.mp3\" MP3\n", "line 1: FILE takes"},
      {"FLAGS PRE\n", "line 1: only FLAGS PRE, after a TRACK"},
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    FLAGS DCP\n", "line 3: only FLAGS PRE"},
  };
  for (const auto& c : cases) {
    // Both are made anew for each case, so a reason left by the case before cannot satisfy the
    // check.
    CueSheet sheet;
    std::string error;
    EXPECT_FALSE(ParseCueSheet(c.text, &sheet, &error)) << c.text;
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(RipLogTest, NamesEverythingAReaderChecks) {
  RipLog log;
  log.version = "1.6.4";
  // The log prints the parsed parts, not this text: the padding and the "v" before the revision
  // are gone from its drive line, and the address gets a line of its own.
  log.drive = ParseDriveName("KESTRIN , VIRTUAL CD-ROM   v1.00 (0:1:0)");
  log.readOffset = 667;
  log.offsetSource = "command line";
  log.preset = "secure";
  log.settings = "on error correct, 20 retries";
  log.cddbId = "2a0b0103";
  log.accurateRipId = "003-0000abcd-0001abcd-2a0b0103";
  log.musicBrainzId = "abcdefghijklmnopqrstuvwxyz0-";
  // The values go in by position. The last one, empty here, is the pass: track 01 then has no pass
  // line between its given-up blocks and its CRC32 test.
  log.tracks.push_back({1, "01.wav", 375, 2, "0", 0x1234ABCDu, 0x1234ABCDu, 0x01020304u,
                        0xA0B0C0D0u, "accurately ripped (confidence 12, v2)", ""});
  // The missing checksums must print as "-", not as zero, and 0xFF must be padded to eight digits,
  // 000000FF. The given-up blocks are text, so a bound such as "<=1" fits.
  log.tracks.push_back({2, "02.wav", 100, 0, "<=1", std::nullopt, 0xFFu, std::nullopt, std::nullopt,
                        "not in the database", "2 (secure)"});
  log.summary = {"2 tracks, 1 accurately ripped"};
  const std::string text = RipLogText(log);
  // Each piece is searched for on its own, so the order of the pieces is not checked. A piece of
  // several lines does fix the order inside it, and a leading line end ties it to the start of a
  // line.
  for (const char* line :
       {"ripvane 1.6.4 rip log\n", "drive: KESTRIN VIRTUAL CD-ROM 1.00\n", "drive address: 0:1:0\n",
        "read offset: 667 samples (command line)\n", "overread: no\n", "preset: secure\n",
        "CDDB disc id: 2a0b0103\n", "AccurateRip disc id: 003-0000abcd-0001abcd-2a0b0103\n",
        "MusicBrainz disc id: abcdefghijklmnopqrstuvwxyz0-\n",
        "\ntrack 01\n  file: 01.wav\n  length: 00:05.00 (375 sectors)\n"
        "  retries: 2\n  blocks given up: 0\n  CRC32 test: 1234ABCD\n"
        "  CRC32 copy: 1234ABCD\n  AccurateRip v1: 01020304\n"
        "  AccurateRip v2: A0B0C0D0\n"
        "  AccurateRip: accurately ripped (confidence 12, v2)\n",
        "\ntrack 02\n",
        "  blocks given up: <=1\n  pass: 2 (secure)\n"
        "  CRC32 test: -\n  CRC32 copy: 000000FF\n  AccurateRip v1: -\n",
        "\n2 tracks, 1 accurately ripped\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "no \"" << line << "\" in:\n" << text;
  }
  // Outside text cannot add lines of its own.
  log.artist = "Band\nAccurateRip: accurately ripped (confidence 99, v2)";
  // CR and ESC become one blank each, hence the two blanks before "[2J" in the expected line.
  log.album = "Album\r\x1b[2J";
  const std::string forged = RipLogText(log);
  EXPECT_NE(forged.find("artist: Band AccurateRip: accurately ripped (confidence 99, v2)\n"),
            std::string::npos)
      << forged;
  EXPECT_NE(forged.find("album: Album  [2J\n"), std::string::npos) << forged;
  // The line end in front matters: the same words do occur inside the artist line, but must not
  // begin a line, where they would read as a result.
  EXPECT_EQ(forged.find("\nAccurateRip: accurately ripped (confidence 99"), std::string::npos);
}

TEST(NameTemplateTest, FieldsGoThroughTheSafeNameRules) {
  // The order is number, title, artist, album. The patterns below show %n as the plain number, %N
  // as two digits, %t as the title, %a as the artist and %A as the album.
  const TrackNameFields fields{7, "What? / Why", "AC/DC", "Live: 1979"};
  const struct {
    const char* pattern;
    const char* name;
  } cases[] = {
      {"%N - %t", "07 - What_ _ Why"},
      {"%n. %a - %A - %t", "7. AC_DC - Live_ 1979 - What_ _ Why"},
      {"100%% %N", "100% 07"},
      {"../%t", ".__What_ _ Why"},  // the template's own ".." and separators are made safe too
      {"%t...", "What_ _ Why._"},   // no "..", no trailing dot (Windows would drop it)
      {"con", "_con"},              // a device name
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_TRUE(CheckNameTemplate(c.pattern, &error)) << c.pattern << ": " << error;
    EXPECT_EQ(ExpandNameTemplate(c.pattern, fields), c.name) << c.pattern;
  }
  // Fields without text: the number stands in for a name that would be empty.
  EXPECT_EQ(ExpandNameTemplate("%t", {3, "", "", ""}), "03");
  // The blank after the dash is trimmed as a trailing one. The dash keeps the name from being
  // empty, so no number is put in its place.
  EXPECT_EQ(ExpandNameTemplate("%N - %t", {3, "", "", ""}), "03 -");
  // An unknown letter, a percent sign with nothing after it, and a capital T: the letters are
  // case-sensitive, so %t being known does not help %T.
  for (const char* bad : {"%x", "%N %", "%T"}) {
    std::string error;
    EXPECT_FALSE(CheckNameTemplate(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(SettingsFileTest, EmailAgentAndOffsetsPerDriveModel) {
  platform::MemoryProfile profile;
  // The blanks around the email are there to be trimmed, while those inside the agent must stay.
  // Offsets are keyed by vendor, product and revision, joined with "|".
  profile.SetContents(kSettingsFileName,
                      "[cddb]\nemail = me@example.org \nagent=my ripper 2\n"
                      "[offsets]\nKESTRIN|OTHER|1.00=-589\nKESTRIN|BAD|1.00=six\n");
  SettingsFile settings(profile);
  EXPECT_EQ(settings.CddbEmail(), "me@example.org");
  EXPECT_EQ(settings.CddbAgent(), "my ripper 2");

  const DriveIdentity drive = ParseDriveName("KESTRIN , VIRTUAL CD-ROM   v1.00 (0:1:0)");
  EXPECT_EQ(drive.vendor, "KESTRIN");
  EXPECT_EQ(drive.product, "VIRTUAL CD-ROM");
  EXPECT_EQ(drive.revision, "1.00");
  EXPECT_EQ(drive.address, "0:1:0");
  // No entry gives nullopt and not 0, since 0 is itself a possible offset. The entry "six" below
  // is treated the same way.
  EXPECT_EQ(settings.DriveOffset(drive), std::nullopt);
  EXPECT_EQ(settings.DriveOffset(ParseDriveName("KESTRIN, OTHER v1.00 (1:0:0)")), -589);
  EXPECT_EQ(settings.DriveOffset(ParseDriveName("KESTRIN, BAD v1.00 (1:0:0)")), std::nullopt);

  ASSERT_TRUE(settings.SaveDriveOffset(drive, 667));
  EXPECT_EQ(settings.DriveOffset(drive), 667);
  // The same model at another address is the same drive for its offset; another revision is not.
  EXPECT_EQ(settings.DriveOffset(ParseDriveName("KESTRIN , VIRTUAL CD-ROM v1.00 (2:0:0)")), 667);
  EXPECT_EQ(settings.DriveOffset(ParseDriveName("KESTRIN , VIRTUAL CD-ROM v1.01 (0:1:0)")),
            std::nullopt);
  // A drive whose name holds what INI text cannot: its own key, the rest of the file intact.
  const DriveIdentity odd = ParseDriveName("A=B, [X]; v1 (0:0:0)");
  // An equals sign in a raw key would split the line in the wrong place when it is read back.
  ASSERT_TRUE(settings.SaveDriveOffset(odd, 6));
  EXPECT_EQ(settings.DriveOffset(odd), 6);
  EXPECT_EQ(settings.DriveOffset(drive), 667);
  EXPECT_EQ(settings.CddbEmail(), "me@example.org");
}

TEST(AtomicFileTest, ReplacesWholeAndLeavesNothingOnFailure) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("ripvane-atomic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // The seed in the name can repeat between runs, and a failed ASSERT returns before the clean-up
  // at the end. What an earlier run left would upset the count of entries.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "rip.log";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(file, "first, longer text\n", &error)) << error;
  // The second text is shorter on purpose: if the old file were overwritten in place, the tail of
  // the first text would show.
  ASSERT_TRUE(WriteFileAtomically(file, "second\n", &error)) << error;
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second\n");
  // Windows does not delete a file that is still held open, so the stream is closed before the
  // folder is removed.
  in.close();
  // A folder where the file should go: the rename fails, and no temporary file stays.
  fs::create_directories(dir / "taken");
  EXPECT_FALSE(WriteFileAtomically(dir / "taken", "x", &error));
  EXPECT_FALSE(error.empty());
  // The parent folder does not exist and must not be created on the way, or the count below would
  // be 3.
  EXPECT_FALSE(WriteFileAtomically(dir / "none" / "x.cue", "x", &error));
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    ++entries;
  }
  // Only rip.log and the folder "taken" may remain. The count also catches a leftover whose
  // extension is not .partial.
  EXPECT_EQ(entries, 2u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ripvane
