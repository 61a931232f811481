// The command-line host's own arithmetic and words: track lists, file names from outside text,
// lengths, given-up blocks, the derived disc id, progress lines and the files read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "contract/contract_constants.h"
#include "tools/ripvane/audio_file.h"
#include "tools/ripvane/progress.h"
#include "tools/ripvane/rip_math.h"
#include "tools/ripvane/terminal_text.h"
#include "tools/ripvane/text.h"
#include "tools/ripvane/text_encoding.h"

namespace ripvane {
namespace {

TEST(TrackListTest, ListsAndRangesOverTheDisc) {
  // In the row "2-3,3,1-2" the first range gives 2 and 3, the single 3 is skipped, and the last
  // range adds only 1, so the result is 2, 3, 1. The backward range 3-1 is refused as a range
  // although both ends are on the disc, and the eleven-digit number fails because it does not fit
  // an int.
  struct Case {
    const char* list;
    int count;
    std::vector<int> tracks;  // empty: refused
    const char* problem;      // part of the reason when refused
  } cases[] = {
      {"1", 3, {1}, ""},
      {"1,3-5", 5, {1, 3, 4, 5}, ""},
      {" 2 , 1 ", 3, {2, 1}, ""},
      {"2-3,3,1-2", 3, {2, 3, 1}, ""},  // each track once, first mention wins
      {"4", 3, {}, "track 4 is not on the disc (3 audio tracks)"},
      {"0-2", 3, {}, "track 0 is not on the disc"},
      {"3-1", 5, {}, "'3-1' is not a track"},
      {"1,,2", 3, {}, "'' is not a track"},
      {"x", 3, {}, "'x' is not a track"},
      {"1-", 3, {}, "'1-' is not a track"},
      {"99999999999", 3, {}, "is not a track"},
  };
  for (const Case& c : cases) {
    std::string problem;
    auto tracks = ParseTrackList(c.list, c.count, &problem);
    // An empty list can mark a refusal because an accepted one holds at least one track.
    if (c.tracks.empty()) {
      EXPECT_FALSE(tracks) << c.list;
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.list << ": " << problem;
    } else {
      // An ASSERT, because the next line reads the optional, which must not happen when it is
      // empty.
      ASSERT_TRUE(tracks) << c.list << ": " << problem;
      EXPECT_EQ(*tracks, c.tracks) << c.list;
    }
  }
}

TEST(FileNameTest, OutsideTextBecomesOneHarmlessComponent) {
  // In "../../etc/passwd" the second dot of each pair and each slash become underscores, which
  // gives ".__.__etc_passwd". The tab row passes its length, 10, so the string takes exactly those
  // bytes. The CSI literal is split because a hex escape would take the digits "31" as its own;
  // its two bytes C2 9B are one character and give one underscore.
  struct Case {
    std::string title;
    std::string base;  // of track 7
  } cases[] = {
      {"Intro", "07 - Intro"},
      {"", "07"},
      {"AC/DC: Back\\In?", "07 - AC_DC_ Back_In_"},
      {"../../etc/passwd", "07 - .__.__etc_passwd"},
      {"a<b>c\"d|e*f", "07 - a_b_c_d_e_f"},
      {std::string("tab\there\x01\x7f", 10), "07 - tab_here__"},
      {"trailing dots...", "07 - trailing dots._"},
      {"ends in dot. ", "07 - ends in dot"},
      {"Caf\xC3\xA9", "07 - Caf\xC3\xA9"},
      {"CSI\xC2\x9B"
       "31m bell\x07",
       "07 - CSI_31m bell_"},  // C1 controls as C0 ones
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrackFileBase(7, c.title), c.base) << c.title;
  }
  // Components on their own: device names, the byte limit, UTF-8 kept whole.
  EXPECT_EQ(SafeFileComponent("con"), "_con");
  // The extension does not free a device name: only the part before the first dot counts. COMPUTER
  // stays as it is, since COM must be followed by exactly one digit.
  EXPECT_EQ(SafeFileComponent("LPT1.txt"), "_LPT1.txt");
  EXPECT_EQ(SafeFileComponent("COMPUTER"), "COMPUTER");
  // The middle dot becomes an underscore and the last one is dropped as a trailing dot, which
  // leaves "._".
  EXPECT_EQ(SafeFileComponent("..."), "._");
  EXPECT_EQ(SafeFileComponent(std::string(300, 'x')).size(), 120u);
  // A cut at 3 bytes would fall inside the two-byte character, so it moves back to 2.
  EXPECT_EQ(SafeFileComponent("ab\xC3\xA9", 3), "ab");
}

TEST(OutsideTextTest, DecodedAsUtf8OrLatin1AndEscapedForTheTerminal) {
  // Decoding is all or nothing. In the row C3 A9 E9 the last byte is no complete sequence, so all
  // three bytes are read as ISO-8859-1, the valid pair C3 A9 included. In the surrogate row the
  // resulting U+0080 is a control and is escaped, while U+00A0 passes. Some literals are split so
  // that a hex escape does not swallow the characters after it.
  struct Case {
    const char* bytes;  // as a server sent them
    const char* utf8;   // what the program takes them for
    const char* shown;  // what the terminal gets
  } cases[] = {
      {"plain", "plain", "plain"},
      {"Ol\xE9", "Ol\xC3\xA9", "Ol\xC3\xA9"},            // ISO-8859-1
      {"Bj\xC3\xB6rk", "Bj\xC3\xB6rk", "Bj\xC3\xB6rk"},  // UTF-8 stays
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9", "\xC3\x83\xC2\xA9\xC3\xA9"},  // not all UTF-8
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\xC3\x80\xC2\xAF"},  // overlong '/' is no UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", "\xC3\xAD\xC2\xA0\\u0080"},  // a surrogate
      {"a\x1B]0;t\x07"
       "b",
       "a\x1B]0;t\x07"
       "b",
       "a\\x1B]0;t\\x07b"},  // OSC with BEL
      {"\x1B[2J\x7F", "\x1B[2J\x7F", "\\x1B[2J\\x7F"},
      {"x\x9B"
       "31m",
       "x\xC2\x9B"
       "31m",
       "x\\u009B31m"},  // 8-bit CSI
      {"tab\tnl\n", "tab\tnl\n", "tab\\x09nl\\x0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string utf8 = Utf8FromServerText(c.bytes);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_TRUE(IsUtf8(utf8));
    EXPECT_EQ(TerminalText(utf8), c.shown);
  }
  // Bytes that are no UTF-8 reach the terminal escaped too.
  EXPECT_EQ(TerminalText("a\xFF\xC3"), "a\\xFF\\xC3");
}

TEST(FormatTest, LengthsClocksAndErrorWords) {
  EXPECT_EQ(FormatSectors(0), "00:00.00");
  EXPECT_EQ(FormatSectors(375), "00:05.00");
  // 4500 sectors make a minute, so this is 72 minutes, 5 seconds and 74 sectors, the highest value
  // the last field can take.
  EXPECT_EQ(FormatSectors(4500 * 72 + 75 * 5 + 74), "72:05.74");
  // 65.4 is rounded to the nearest second, 65.
  EXPECT_EQ(FormatClock(65.4), "1:05");
  EXPECT_EQ(FormatClock(std::nullopt), "-:--");
  EXPECT_EQ(ErrorWords(-19), "INVALIDOPERATION, -19");
  EXPECT_EQ(ErrorWords(-21), "ASPIDRIVER, -21");
  // A code outside the table still shows its number, so nothing is lost to the reader.
  EXPECT_EQ(ErrorWords(7), "error, 7");
  EXPECT_STREQ(DiscTypeName(5), "BLUEBOOK");
  // Type 5 above is the last entry of the table; 9 lies beyond it and must not be used as an
  // index.
  EXPECT_STREQ(DiscTypeName(9), "UNRECOGNIZED");
}

TEST(GivenUpTest, FromWhatAHostSeesOfAGrab) {
  // The numbers after the action are the track's sectors, N, sectors written, zero sectors,
  // retries made and retries allowed per block; the flag tells whether a block ended the grab. Cut
  // with 234 written: (286 - 234) / 26 = 2 blocks, exactly. Silence with 52 zeros and 40 retries:
  // 52 / 26 = 2 and 40 / 20 = 2, so at most 2. Correct with 104 zeros and 25 retries: the zeros
  // allow 4 blocks, the retries only 1.
  struct Case {
    const char* what;
    GrabOutcome grab;
    GivenUp expected;
  } cases[] = {
      // 300 sectors, N 26: a clean plain grab writes 286 (11 blocks).
      {"cut, clean", {contract::CUT, 300, 26, 286, 0, 0, 20, false}, {0, true}},
      {"cut, two blocks missing", {contract::CUT, 300, 26, 234, 0, 40, 20, false}, {2, true}},
      // A synchronised grab (13 new sectors a block) stops anywhere in the last block.
      {"cut, synchronised, clean", {contract::CUT, 300, 26, 286, 0, 0, 85, false}, {0, true}},
      {"cut, synchronised, one missing",
       {contract::CUT, 300, 26, 260, 0, 85, 85, false},
       {1, true}},
      {"cut, track shorter than a block", {contract::CUT, 20, 26, 0, 0, 0, 5, false}, {0, true}},
      {"silence, zeros but no retries",
       {contract::SILENCE, 300, 26, 286, 75, 0, 20, false},
       {0, true}},
      {"silence, retries but no zeros",
       {contract::SILENCE, 300, 26, 286, 0, 60, 20, false},
       {0, true}},
      {"silence, both", {contract::SILENCE, 300, 26, 286, 52, 40, 20, false}, {2, false}},
      {"correct, retries bound it",
       {contract::CORRECT, 300, 26, 286, 104, 25, 20, false},
       {1, false}},
      {"silence, no retries allowed",
       {contract::SILENCE, 300, 26, 286, 26, 0, 0, false},
       {1, false}},
      {"stop, ended by a block", {contract::STOPGRAB, 300, 26, 52, 0, 20, 20, true}, {1, true}},
      {"stop, clean", {contract::STOPGRAB, 300, 26, 286, 0, 3, 20, false}, {0, true}},
  };
  for (const Case& c : cases) {
    const GivenUp got = BlocksGivenUp(c.grab);
    EXPECT_EQ(got.blocks, c.expected.blocks) << c.what;
    // An inexact count is an upper limit: zeros may belong to the music, and retries may have
    // succeeded in the end. With no zeros or no retries the answer is exactly 0 when retries are
    // allowed.
    EXPECT_EQ(got.exact, c.expected.exact) << c.what;
  }
}

TEST(DiscFactsTest, FirstSectorsAndTheIdOfAnAudioDisc) {
  // Tracks at 00:02:00 and 03:00:00, lead-out at 05:00:00: the CDDB id 0x0B012A02.
  EXPECT_EQ(CddbIdOfAudioDisc({13350, 9000}), 0x0B012A02u);
  // Each start is the sum of the lengths before it, counted from 0 without the two seconds before
  // track 1. The last length does not appear in the result.
  EXPECT_EQ(FirstSectors({375, 450, 375}), (std::vector<int64_t>{0, 375, 825}));
  // An unknown name gives a null pointer, as "fast" does below, so this is checked before the
  // pointer is used.
  ASSERT_NE(FindPreset("paranoid"), nullptr);
  EXPECT_EQ(FindPreset("paranoid")->framesPerRead, 6);
  EXPECT_EQ(FindPreset("secure")->value, 3);
  EXPECT_EQ(FindPreset("fast"), nullptr);
  EXPECT_EQ(FindErrorAction("correct")->value, contract::CORRECT);
}

TEST(ProgressTest, LinesShowSpeedTimesRetriesAndTheLastError) {
  // Half of 10 seconds of audio in 2 seconds of time is 5 / 2 = 2.5x, and the other half needs
  // another 2 seconds.
  ProgressView view{"track 03", 50, 2.0, 10.0, 4, -15};
  EXPECT_EQ(PlainLine(view),
            "track 03: 50%, 2.5x, elapsed 0:02, left 0:02, retries 4, last error INPDRIVER, -15");
  for (int columns : {40, 80, 200}) {
    const std::string line = BarLine(view, columns);
    // The line must stay below the full width, since a character in the last column can make a
    // terminal wrap. At 40 columns not everything fits, but the label and the start of the bar
    // must remain.
    EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
    EXPECT_EQ(line.rfind("track 03 [#", 0), 0u) << line;
  }
  EXPECT_NE(
      BarLine(view, 200).find("]  50%  2.5x  0:02 left 0:02  retries 4  error INPDRIVER, -15"),
      std::string::npos);
  // With no time elapsed and nothing read there is no rate to work from, so speed and time left
  // show dashes instead of a division by zero.
  ProgressView start{"track 01", 0, 0.0, 10.0, 0, std::nullopt};
  EXPECT_EQ(PlainLine(start),
            "track 01: 0%, -.-x, elapsed 0:00, left -:--, retries 0, last error -");
}

TEST(ProgressTest, PlainOutputGivesOneLineAtEachTenth) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    ProgressMeter meter(out, false, 80, "track 01", 5.0);
    // A line appears when a new tenth is reached. 1, 2, 9, 11 and the second 35 add none; 35
    // passes 20 and 30 at once and still gives one line. The first "0" expected below is not among
    // these calls: the meter prints it on its own.
    for (int p : {1, 2, 9, 10, 11, 35, 35, 99, 100}) meter.Percent(p);
    meter.Retry();
    meter.Finish();
  }
  // The meter's scope has ended by now, so anything its destructor writes is read back too.
  std::rewind(out);
  std::vector<std::string> percents;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    const std::string text(line);
    // "track 01: " is 10 characters long, so the number runs from there to the percent sign.
    percents.push_back(text.substr(10, text.find('%') - 10));
  }
  std::fclose(out);
  EXPECT_EQ(percents, (std::vector<std::string>{"0", "10", "35", "99", "100"}));
}

class GrabbedFileTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so each gets its own path from the clock.
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() /
      ("ripvane-file-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".wav");
  void TearDown() override { std::filesystem::remove(path_); }

  // Builds the 46-byte header in front of a byte pattern. The fmt chunk has 18 bytes, which puts
  // the data chunk at 12 + 8 + 18 = 38 and the audio at 46. Bytes not set here, such as 36 and 37,
  // stay zero.
  static std::vector<uint8_t> Wav(size_t dataBytes) {
    std::vector<uint8_t> f(kWavHeaderBytes + dataBytes, 0);
    // Bytes are placed one by one, lowest first, as WAV wants them whatever the byte order of the
    // machine.
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
      f[at] = static_cast<uint8_t>(v);
      f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(&f[0], "RIFF", 4);
    // The RIFF size leaves out the tag and the size field itself, 8 bytes.
    put32(4, static_cast<uint32_t>(f.size() - 8));
    std::memcpy(&f[8], "WAVEfmt ", 8);
    put32(16, 18);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 176400);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&f[38], "data", 4);
    put32(42, static_cast<uint32_t>(dataBytes));
    // The pattern changes from byte to byte, so audio read from a wrong offset gives another
    // checksum.
    for (size_t i = 0; i < dataBytes; ++i) f[kWavHeaderBytes + i] = static_cast<uint8_t>(i * 7);
    return f;
  }
  void Write(const std::vector<uint8_t>& bytes) {
    // The stream is a temporary: it closes at the end of the statement, and the whole file is on
    // hand for the scan that follows.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_F(GrabbedFileTest, TheHeaderMustBeTheControlsAndTheAudioWholeSectors) {
  struct Case {
    const char* what;
    size_t at;  // byte changed in a two-sector file; SIZE_MAX: none
    uint8_t value;
    size_t dataBytes;
    const char* problem;
  } cases[] = {
      {"sound", SIZE_MAX, 0, 2 * 2352, ""},
      {"empty audio", SIZE_MAX, 0, 0, ""},
      {"wrong RIFF size", 4, 0x11, 2 * 2352, "RIFF size"},
      {"wrong data size", 42, 0x11, 2 * 2352, "data size"},
      {"mono", 22, 1, 2 * 2352, "16-bit stereo"},
      {"another rate", 24, 0x23, 2 * 2352, "16-bit stereo"},
      {"not WAVE", 8, 'X', 2 * 2352, "RIFF WAVE"},
      {"half a sector", SIZE_MAX, 0, 1176, "whole number of sectors"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Wav(c.dataBytes);
    if (c.at != SIZE_MAX) file[c.at] = c.value;
    Write(file);
    // The checksums count samples, not bytes: a 16-bit stereo sample takes 4.
    grab::TrackChecksums sums(c.dataBytes / 4, false, false);
    const AudioScan got = ScanAudio(path_, AudioForm::kControlWav, &sums);
    EXPECT_NE(got.problem.find(c.problem), std::string::npos) << c.what << ": " << got.problem;
    // Searching for an empty text succeeds anywhere, so the check above proves nothing for the
    // good rows. They need this one.
    if (*c.problem == '\0') {
      EXPECT_TRUE(got.problem.empty()) << c.what;
      EXPECT_EQ(got.bytes, static_cast<int64_t>(c.dataBytes)) << c.what;
      // The checksums saw the audio and nothing of the header.
      EXPECT_EQ(sums.Crc32(), Crc32(file.data() + kWavHeaderBytes, c.dataBytes)) << c.what;
    }
    // Any WAV reader takes the control's files too.
    const AudioExtent any = FindAudio(path_, AudioForm::kAnyWav);
    if (*c.problem == '\0') {
      EXPECT_EQ(any.offset, kWavHeaderBytes) << c.what;
      EXPECT_EQ(any.bytes, static_cast<int64_t>(c.dataBytes)) << c.what;
    }
  }
  // The same bytes as a RAW file are all audio, and 46 of them are no whole sector.
  Write(Wav(2352));
  EXPECT_EQ(ScanAudio(path_, AudioForm::kRaw).problem,
            "the audio is not a whole number of sectors");
  EXPECT_EQ(ScanAudio(path_.string() + ".none", AudioForm::kControlWav).problem,
            "cannot be opened");
}

TEST_F(GrabbedFileTest, OtherProgramsWavFilesAndZeroSectors) {
  // A 44-byte header with a LIST chunk before the data, as other programs write: the audio is
  // found where its chunk says; three sectors of which the middle one is silence.
  std::vector<uint8_t> audio(3 * 2352, 5);
  // Only the second sector, bytes 2352 to 4703, is zero, so a scan that is off by part of a sector
  // would not count 1.
  std::fill(audio.begin() + 2352, audio.begin() + 2 * 2352, 0);
  // The RIFF size is 0 and is accepted in this form. LIST has an odd length, 3, so a fill byte
  // follows "abc": a reader that does not skip it misses the data chunk. The data size 0x1B90 is
  // 7056, three sectors.
  const uint8_t header[] = {'R',  'I',  'F', 'F', 0,   0, 0,   0,   'W', 'A', 'V',  'E',  'f', 'm',
                            't',  ' ',  16,  0,   0,   0, 1,   0,   2,   0,   0x44, 0xAC, 0,   0,
                            0x10, 0xB1, 2,   0,   4,   0, 16,  0,   'L', 'I', 'S',  'T',  3,   0,
                            0,    0,    'a', 'b', 'c', 0, 'd', 'a', 't', 'a', 0x90, 0x1B, 0,   0};
  const size_t offset = sizeof header;
  std::vector<uint8_t> file(offset + audio.size());
  std::memcpy(file.data(), header, offset);
  std::memcpy(file.data() + offset, audio.data(), audio.size());
  Write(file);
  const AudioExtent extent = FindAudio(path_, AudioForm::kAnyWav);
  EXPECT_EQ(extent.problem, "");
  EXPECT_EQ(extent.offset, static_cast<int64_t>(offset));
  EXPECT_EQ(extent.bytes, 3 * 2352);
  // A sector holds 588 samples of 4 bytes, 2352 in all.
  grab::TrackChecksums sums(3 * 588, false, false);
  const AudioScan scan = ScanAudio(path_, AudioForm::kAnyWav, &sums);
  EXPECT_EQ(scan.zeroSectors, 1);
  EXPECT_EQ(sums.Crc32(), Crc32(audio.data(), audio.size()));
  EXPECT_NE(FindAudio(path_, AudioForm::kControlWav).problem, "");
  // Mono, or the data chunk cut short, is refused.
  file[22] = 1;
  Write(file);
  EXPECT_EQ(FindAudio(path_, AudioForm::kAnyWav).problem, "not 16-bit stereo PCM at 44100 Hz");
  // The channel count is put back first, so that the missing 100 bytes are the only reason left
  // for refusing the file.
  file[22] = 2;
  file.resize(file.size() - 100);
  Write(file);
  EXPECT_EQ(FindAudio(path_, AudioForm::kAnyWav).problem, "the data chunk is cut short");
}

TEST(AudioCompareTest, Crc) {
  const char* text = "123456789";
  // 0xCBF43926 is the published check value of the common CRC-32 for these nine digits.
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

}  // namespace
}  // namespace ripvane
