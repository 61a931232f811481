// The commands over a scripted control: how the control's errors become words and exit codes,
// and what a rip makes of the files and events of its grabs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "grab/track_checksums.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/sockets.h"
#include "tools/ripvane/audio_file.h"
#include "tools/ripvane/commands.h"
#include "tools/ripvane/host.h"

namespace ripvane {
namespace {

namespace fs = std::filesystem;

// A control that answers from tables and writes the files its grabs are asked for.
class FakeControl final : public Backend {
 public:
  // Numeric properties by name. GetLong reads them with at(), so a property that is neither here
  // nor computed throws instead of passing as 0. PutLong writes to the same table, so what a
  // command sets stays for later runs in the same test.
  std::map<std::string, int32_t> longs{{"driveCount", 1},
                                       {"driveNum", 1},
                                       {"trackNum", 1},
                                       {"LastErrorNum", 0},
                                       {"cdType", 1},
                                       {"cdID", 0x0B012A02},
                                       {"grabOnErrorAction", 2},
                                       {"grabOnErrorRetries", 20},
                                       {"driveSpeed", 32},
                                       {"driveSpinUpTime", 1000},
                                       {"driveReadType", 0},
                                       {"cddbTimeOut", 4000},
                                       {"cddbServerHTTPPort", 80},
                                       {"hiddenTrackAudio", 0}};
  std::map<std::string, std::string> texts{{"driveName", "KESTRIN , FAKE (0:1:0)"},
                                           {"driveLetter", "D:"}};
  // The length of this list is also the trackCount, so an empty list is a disc without audio
  // tracks.
  std::vector<int64_t> tracks{300, 150};  // sectors
  std::vector<int32_t> refreshErrors;     // fired by RefreshCD
  std::vector<int32_t> grabErrors;        // fired by every grab
  int retriesPerGrab = 0;
  int64_t shortBy = 0;     // sectors the first read of each track lacks
  // Counts reads, not tracks: with 1 the first read is wrong and the second and third agree; with
  // 99 no two of the few reads a rip makes are equal.
  int differingReads = 0;  // the first reads of each track that are each wrong their own way
  std::map<std::string, bool> flags;
  std::map<std::pair<int32_t, int32_t>, int32_t> confidence;  // (track, version); else -1
  uint32_t lastCrc = 0;
  bool cddbFound = true;
  std::vector<std::string> titles;
  std::vector<std::string> calls;
  std::map<size_t, int> readsOf;  // grabs of each track so far

  int32_t GetLong(std::string_view p) override {
    // Computed properties come before the table, so an entry in longs under one of these names
    // would have no effect. The per-track ones follow trackNum, which the caller has to set first.
    if (p == "trackCount") return static_cast<int32_t>(tracks.size());
    if (p == "trackSamples") return static_cast<int32_t>(tracks.at(Track()) * 588);
    // The fake's AccurateRip sums are functions of the CRC32: equal reads, equal sums.
    if (p == "lastGrabCRC32") return static_cast<int32_t>(lastCrc);
    if (p == "lastGrabAccurateRipV1") return static_cast<int32_t>(lastCrc ^ 0x1111);
    if (p == "lastGrabAccurateRipV2") return static_cast<int32_t>(lastCrc ^ 0x2222);
    return longs.at(std::string(p));
  }
  std::string GetText(std::string_view p) override {
    // A track without a title gives an empty text. A trackNum of 0 does too, since Track() then
    // wraps to a huge index.
    if (p == "cddbInfoTitle") return Track() < titles.size() ? titles[Track()] : "";
    auto found = texts.find(std::string(p));
    return found == texts.end() ? std::string() : found->second;
  }
  void PutLong(std::string_view p, int32_t v) override {
    // Numbers put are logged as "name=value" among the calls; texts and flags are only stored, so
    // tests look for them in their maps.
    calls.push_back(std::string(p) + "=" + std::to_string(v));
    longs[std::string(p)] = v;
  }
  void PutText(std::string_view p, const std::string& v) override { texts[std::string(p)] = v; }
  void PutFlag(std::string_view p, bool v) override { flags[std::string(p)] = v; }
  // Answers of the methods with numbers, by "name(args)"; 0 and "" for the rest.
  std::map<std::string, int32_t> numberAnswers;
  std::map<std::string, std::string> textAnswers;
  // Builds the text that both answer tables and the call log use: trackPregap for track 2 is
  // "trackPregap(2)", and a method without arguments keeps its brackets, as in "DetectGaps()".
  static std::string Key(std::string_view m, const std::vector<int32_t>& args) {
    std::string key = std::string(m) + "(";
    for (size_t i = 0; i < args.size(); ++i) key += (i ? "," : "") + std::to_string(args[i]);
    return key + ")";
  }
  int32_t CallNumber(std::string_view m, const std::vector<int32_t>& args) override {
    calls.push_back(Key(m, args));
    auto found = numberAnswers.find(Key(m, args));
    return found == numberAnswers.end() ? 0 : found->second;
  }
  std::string CallText(std::string_view m, const std::vector<int32_t>& args) override {
    auto found = textAnswers.find(Key(m, args));
    return found == textAnswers.end() ? std::string() : found->second;
  }
  // The confidence defaults to -1 rather than 0, so a test must fill the table to get any other
  // answer. Another property name fails the running test but still gets an answer.
  int32_t CallLong(std::string_view p, int32_t track, int32_t version) override {
    EXPECT_EQ(p, "accurateRipConfidence");
    auto found = confidence.find({track, version});
    return found == confidence.end() ? -1 : found->second;
  }
  void Call(std::string_view m) override {
    calls.emplace_back(m);
    // The errors arrive while RefreshCD is still running, so a command has to collect them during
    // the call and not look for a returned status.
    if (m == "RefreshCD") {
      for (int32_t e : refreshErrors) Deliver({EventKind::Error, e});
    }
  }
  void Grab(std::string_view method, const std::string& name) override {
    calls.push_back(std::string(method) + " " + fs::path(name).filename().string());
    const bool wav = method == "GrabTrackToWav";
    // A second read is recognised by ".verify" in the file name it is asked for; shortBy spares
    // such reads, so the first read alone comes out short.
    const bool again = name.find(".verify") != std::string::npos;
    // Counted per track from 0 and compared with differingReads below. A test that runs several
    // rips has to clear readsOf to start again with first reads.
    const int read = readsOf[Track()]++;
    Deliver({EventKind::GrabBlock, 0});
    for (int i = 0; i < retriesPerGrab; ++i) Deliver({EventKind::GrabRetry, 0});
    // An error does not end the grab: the file is still written and the final block still
    // reported. Whether the result counts is left to the code that receives the event.
    for (int32_t e : grabErrors) Deliver({EventKind::Error, e});
    const auto whole = flags.find("wholeTrack");
    // Unless the wholeTrack flag has been set, a grab is 26 sectors short of the track: 300
    // sectors give 274. The size of a file therefore shows whether the flag was put.
    int64_t sectors = tracks.at(Track()) - (whole != flags.end() && whole->second ? 0 : 26);
    if (!again) sectors -= shortBy;
    std::vector<uint8_t> audio(static_cast<size_t>(sectors * 2352));
    // The track index shifts the pattern, so different tracks have different bytes and checksums
    // while repeated reads of one track are equal.
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 31 + Track());
    // One byte in the fourth sector changes, by a different value on each read: XOR with 1 on read
    // 0, with 2 on read 1. Two wrong reads therefore differ from each other as well as from the
    // right one. The size test keeps the index inside the buffer.
    if (read < differingReads && audio.size() > 3 * 2352)
      audio[3 * 2352 + 9] ^= static_cast<uint8_t>(read + 1);
    // Taken over the audio alone, before any header, so a WAV file and a raw file of the same read
    // have the same CRC32.
    lastCrc = Crc32(audio.data(), audio.size());
    std::ofstream f(name + (wav ? ".wav" : ".raw"), std::ios::binary);
    if (wav) f.write(reinterpret_cast<const char*>(WavHeader(audio.size()).data()), 46);
    f.write(reinterpret_cast<const char*>(audio.data()),
            static_cast<std::streamsize>(audio.size()));
    Deliver({EventKind::GrabBlock, 100});
  }
  bool GetCDDBInfo(int32_t source) override {
    calls.push_back("GetCDDBInfo " + std::to_string(source));
    return cddbFound;
  }
  void Pump() override {}

 private:
  // trackNum counts from 1 and the vectors from 0.
  size_t Track() { return static_cast<size_t>(longs["trackNum"] - 1); }
  // A 46-byte header: the format chunk has 18 bytes, not 16, and its last two, the size of the
  // extra format data, stay zero at offset 36. That puts "data" at 38 and the samples at 46.
  static std::vector<uint8_t> WavHeader(size_t data) {
    std::vector<uint8_t> h(46, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
      // Little-endian, as RIFF requires, whatever the byte order of the machine.
      for (int i = 0; i < n; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 46 - 8 = 38, plus the audio.
    put(4, static_cast<uint32_t>(data + 38), 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put(16, 18, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, 44100, 4);
    // Bytes per second: 44100 frames of 4 bytes, two channels of 16 bits.
    put(28, 176400, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    std::memcpy(&h[38], "data", 4);
    put(42, static_cast<uint32_t>(data), 4);
    return h;
  }
};

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of its own for every run: other builds may run the same tests at the same time.
    dir_ = fs::temp_directory_path() /
           ("ripvane-commands-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a command; its exit code, with what it printed in out_ and err_.
  template <class F>
  int Run(F command) {
    // Temporary files stand in for standard output and standard error, so tests can check which of
    // the two a text went to. Each run gets new ones, so out_ and err_ hold the last run alone.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // The Commands object is new for each run, while control_ and profile_ belong to the fixture.
    // Settings, logged calls and read counts carry over between runs of one test, and a test that
    // needs them fresh has to reset them.
    Commands commands(control_, out, err, false, 80,
                      {profile_, platform::SystemSockets(), platform::SystemClock()});
    const int code = command(commands);
    out_ = Slurp(out);
    err_ = Slurp(err);
    return code;
  }
  // The base for the rip tests: files go to the test's own folder, there is no spin-up time, and
  // the AccurateRip lookup is off, so a test turns on just what it is about.
  RipOptions Rip() {
    RipOptions options;
    options.outputDir = dir_.string();
    options.spinUp = 0;
    options.preset = "burst";
    options.presetGiven = true;
    options.accurateRip.enabled = false;
    return options;
  }
  static std::string Slurp(std::FILE* f) {
    std::string text;
    // Also the switch from writing to reading, which C demands between the two on one stream. The
    // file is closed at the end, so a stream can be slurped once.
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }

  FakeControl control_;
  platform::MemoryProfile profile_;  // ripvane.ini
  fs::path dir_;
  std::string out_, err_;
};

TEST_F(CommandsTest, DriveAndDiscProblemsAreWordsAndCodes) {
  struct Case {
    const char* what;
    int32_t drives;
    std::vector<int32_t> refreshErrors;
    size_t tracks;
    int drive;
    std::string message;
  } cases[] = {
      // Natively with a hint where drives come from; on Windows the drive library gives its own.
      {"no drive at all",
       0,
       {},
       2,
       1,
       "ripvane: no CD drive found" + (NoDriveHint().empty() ? "" : ": " + NoDriveHint()) + "\n"},
      {"a drive number too high", 1, {}, 2, 3, "ripvane: there is no drive 3: 1 drive found\n"},
      {"no disc", 2, {-19}, 2, 2, "ripvane: no disc in drive 2 (INVALIDOPERATION, -19)\n"},
      {"no drive access", 1, {-21}, 2, 1, "ripvane: no access to drive 1 (ASPIDRIVER, -21)\n"},
      {"a data disc", 1, {}, 0, 1, "ripvane: no audio track on the YELLOWBOOK disc in drive 1\n"},
  };
  for (const Case& c : cases) {
    control_.longs["driveCount"] = c.drives;
    control_.refreshErrors = c.refreshErrors;
    control_.tracks.assign(c.tracks, 300);
    control_.longs["cdType"] = 2;  // YELLOWBOOK
    // The unary plus turns each lambda into a plain function pointer; two lambdas have two types
    // and could not share one initializer list. Both commands must report a drive problem with the
    // same words and code.
    for (auto command : {+[](Commands&k, int d) { return k.Info(d); },
                         +[](Commands&k, int d) { return k.Cddb(d, {}); }}) {
      EXPECT_EQ(Run([&](Commands& k) { return command(k, c.drive); }), kExitNoDisc) << c.what;
      EXPECT_EQ(err_, c.message) << c.what;
      // Problems go to standard error alone, so a script that reads the output gets nothing it
      // could take for data.
      EXPECT_EQ(out_, "") << c.what;
    }
  }
}

TEST_F(CommandsTest, ADiscWithoutATableOfContentsIsNoDisc) {
  control_.tracks.clear();
  // An empty track list has two readings, told apart by cdType: with 0 it means no disc, while the
  // YELLOWBOOK case above, also without tracks, is reported as a disc without audio.
  control_.longs["cdType"] = 0;  // UNRECOGNIZED: the control saw no disc
  EXPECT_EQ(Run([](Commands& k) { return k.Rip({}); }), kExitNoDisc);
  EXPECT_EQ(err_, "ripvane: no disc in drive 1 (its table of contents cannot be read)\n");
}

TEST_F(CommandsTest, InfoPrintsTheTrackTableAndTheIds) {
  // First sectors are running sums: 0, 375 and 375 + 450 = 825. At 75 sectors a second 375 sectors
  // last 5 seconds, and at 588 samples a sector they hold 220500 samples.
  control_.tracks = {375, 450, 375};
  ASSERT_EQ(Run([](Commands& k) { return k.Info(1); }), kExitSuccess) << err_;
  EXPECT_EQ(out_,
            "drive 1: KESTRIN , FAKE (0:1:0) [D:]\n"
            "disc type: REDBOOK\n"
            "cdID: 184625666\n"
            "CDDB disc id: 0b012a02\n"
            "audio tracks: 3\n\n"
            "track  first sector  sectors  length      samples\n"
            "    1             0      375  00:05.00     220500\n"
            "    2           375      450  00:06.00     264600\n"
            "    3           825      375  00:05.00     220500\n"
            "\ncatalogue number: none\n"
            "CD-Text: none\n"
            "\ntrack  ISRC          emphasis  CD-Text\n"
            "    1  -             no        \n"
            "    2  -             no        \n"
            "    3  -             no        \n");
  // With no cdID the id is worked out from the tracks. With the usual 150 sectors of lead-in they
  // start at seconds 2, 7 and 13, whose digits add up to 2 + 7 + 1 + 3 = 13, or 0d. The 1200
  // sectors last 16 seconds, or 0010, and there are 03 tracks.
  control_.longs["cdID"] = 0;
  ASSERT_EQ(Run([](Commands& k) { return k.Info(1); }), kExitSuccess);
  EXPECT_NE(out_.find("CDDB disc id: 0d001003 (from the track table)\n"), std::string::npos)
      << out_;
}

TEST_F(CommandsTest, InfoShowsTheDiscsCodesTextsAndWithGapsItsPregaps) {
  control_.tracks = {450, 450};
  control_.texts["discCatalogNumber"] = "0724349828928";
  control_.textAnswers = {
      {"cdTextTitle(0)", "Joyful Night"}, {"cdTextPerformer(0)", "Les \xC3\x89lus"},
      {"cdTextTitle(1)", "One"},          {"trackISRC(2)", "USRC17607839"},
      {"cdTextTitle(2)", "Two"},          {"cdTextPerformer(2)", "Guest"}};
  // -1 is the control's true, so track 2 prints "yes" for emphasis; methods missing from the table
  // answer 0, its false.
  control_.numberAnswers = {{"trackPreEmphasis(2)", -1},
                            {"DetectGaps()", -1},
                            {"trackPregap(1)", 150},
                            {"trackPregap(2)", 75}};
  // Set before the first run on purpose: the expected text there has no hidden audio line, which
  // shows that the line depends on --gaps and not on the value.
  control_.longs["hiddenTrackAudio"] = 150;
  ASSERT_EQ(Run([](Commands& k) { return k.Info(1); }), kExitSuccess) << err_;
  const std::string facts =
      "catalogue number: 0724349828928\n"
      "CD-Text: Joyful Night / Les \xC3\x89lus\n";
  EXPECT_NE(out_.find("\n" + facts +
                      "\ntrack  ISRC          emphasis  CD-Text\n"
                      "    1  -             no        One\n"
                      "    2  USRC17607839  yes       Two / Guest\n"),
            std::string::npos)
      << out_;
  // Without --gaps nothing searches them.
  EXPECT_EQ(std::count(control_.calls.begin(), control_.calls.end(), "DetectGaps()"), 0);

  ASSERT_EQ(Run([](Commands& k) { return k.Info(1, true); }), kExitSuccess) << err_;
  EXPECT_NE(out_.find(facts + "hidden audio: 150 sectors before track 1 (rip it as track 0)\n"
                              "\ntrack  ISRC          emphasis  pregap  CD-Text\n"
                              "    1  -             no           150  One\n"
                              "    2  USRC17607839  yes           75  Two / Guest\n"),
            std::string::npos)
      << out_;
  // A false answer from DetectGaps is not fatal: Info still succeeds and adds a line saying that
  // the gaps may be incomplete.
  control_.numberAnswers["DetectGaps()"] = 0;
  control_.longs["hiddenTrackAudio"] = 0;
  ASSERT_EQ(Run([](Commands& k) { return k.Info(1, true); }), kExitSuccess) << err_;
  EXPECT_NE(
      out_.find("hidden audio: none\ngaps: the drive gave no Q sub-channel for some sectors\n"),
      std::string::npos)
      << out_;
}

TEST_F(CommandsTest, RipWritesChecksAndSummarisesEveryTrack) {
  // With verify each track is grabbed twice, so the table shows 2 + 2 = 4 retries for it.
  control_.retriesPerGrab = 2;
  RipOptions options = Rip();
  options.verify = true;
  ASSERT_EQ(Run([&](Commands& k) { return k.Rip(options); }), kExitSuccess) << err_;
  EXPECT_TRUE(fs::exists(dir_ / "01.wav"));
  EXPECT_TRUE(fs::exists(dir_ / "02.wav"));
  // The second read is not kept, and nothing but the tracks, the log and the CUE sheet is left.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "01.wav" || name == "02.wav" || name == "disc 0b012a02.log" ||
                name == "disc 0b012a02.cue")
        << name;
    ++files;
  }
  // The count completes the name check in the loop, which alone would also pass if one of the four
  // files were missing.
  EXPECT_EQ(files, 4u);
  // Whole tracks, the grab's own settings, and the CRC32 the control gave for the file.
  EXPECT_TRUE(control_.flags["wholeTrack"]);
  EXPECT_EQ(control_.longs["readOffset"], 0);
  // The expected CRC32 comes from reading the finished file back, so the printed value is checked
  // against what is on disk and not against the fake's own variable. 300 sectors of 588 samples
  // are the length of track 1.
  grab::TrackChecksums sums(300 * 588, true, false);
  ASSERT_EQ(ScanAudio(dir_ / "01.wav", AudioForm::kControlWav, &sums).problem, "");
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", sums.Crc32());
  EXPECT_NE(
      out_.find("    1  00:04.00  01.wav        4         0  " + std::string(crc) + "  same\n"),
      std::string::npos)
      << out_;
  EXPECT_NE(
      err_.find("preset burst, on error cut, 20 retries, speed 32x, spin-up 0 ms, WAV files\n"),
      std::string::npos)
      << err_;
  // Plain progress lines, from the first GrabBlock to the last, beside the messages; the
  // results alone on standard output.
  EXPECT_NE(err_.find("track 02: 100%"), std::string::npos) << err_;
  EXPECT_NE(err_.find("verify 02: 100%"), std::string::npos) << err_;
  EXPECT_EQ(out_.find("track 02: "), std::string::npos) << out_;
}

TEST_F(CommandsTest, RipOutcomesDecideTheExitCode) {
  struct Case {
    const char* what;
    int64_t shortBy;
    int differingReads;
    std::vector<int32_t> grabErrors;
    const char* onError;
    int exit;
    const char* printed;  // in stdout or stderr
  } cases[] = {
      {"a block cut", 26, 0, {}, "cut", kExitGivenUp, "  1  given"},
      {"no two reads agree",
       0,
       99,
       {},
       "cut",
       kExitGivenUp,
       "ripvane: track 1: 4 reads and no two CRC32s agree ("},
      {"the second and third read agree", 0, 1, {}, "cut", kExitSuccess, "  same after 3 reads\n"},
      {"the file cannot be written", 0, 0, {-18}, "cut", kExitFileError, "ripvane: cannot write "},
      {"a block stopped the grab",
       0,
       0,
       {-19},
       "stop",
       kExitGivenUp,
       "a block could not be read and the grab stopped (INVALIDOPERATION, -19)"},
      {"the drive refused",
       0,
       0,
       {-19},
       "cut",
       kExitNoDisc,
       "track 1: the drive cannot be read now (INVALIDOPERATION, -19)"},
  };
  for (const Case& c : cases) {
    control_.shortBy = c.shortBy;
    control_.differingReads = c.differingReads;
    // Without this the counts of the earlier cases would go on, and the case with one differing
    // read would get three equal ones.
    control_.readsOf.clear();
    control_.grabErrors = c.grabErrors;
    RipOptions options = Rip();
    options.verify = true;
    options.tracks = "1";
    options.onError = c.onError;
    // The fake does not act on this number, but the command reads it. The same error -19 means a
    // grab stopped by a bad block when it is 0 (stop), and a drive that refuses when it is 2
    // (cut).
    control_.longs["grabOnErrorAction"] = std::string(c.onError) == "stop" ? 0 : 2;
    EXPECT_EQ(Run([&](Commands& k) { return k.Rip(options); }), c.exit) << c.what << "\n" << err_;
    // This text is a marker, not output: for the cut block the test looks for a 1 in the given-up
    // column of the table instead.
    if (std::string(c.printed) == "  1  given") {
      EXPECT_NE(out_.find("         1  "), std::string::npos) << c.what << "\n" << out_;
    } else {
      EXPECT_NE((out_ + err_).find(c.printed), std::string::npos) << c.what << "\n" << out_ << err_;
    }
  }
}

TEST_F(CommandsTest, CddbTitlesNameTheFilesSafely) {
  // The second title tries to climb out of the output folder. Each slash becomes '_', and so does
  // the second dot of each "..", which leaves ".__.__escape", a plain name inside the folder.
  control_.titles = {"AC/DC: Live?", "../../escape"};
  control_.texts["cddbInfoArtist"] = "Kestrin";
  RipOptions options = Rip();
  options.cddb = true;
  options.cddbOptions.source = "online";
  options.cddbOptions.server = "127.0.0.1";
  options.cddbOptions.port = 8880;
  ASSERT_EQ(Run([&](Commands& k) { return k.Rip(options); }), kExitSuccess) << err_;
  EXPECT_TRUE(fs::exists(dir_ / "01 - AC_DC_ Live_.wav"));
  EXPECT_TRUE(fs::exists(dir_ / "02 - .__.__escape.wav"));
  EXPECT_EQ(control_.texts["cddbServerAddress"], "127.0.0.1");
  EXPECT_EQ(control_.longs["cddbServerHTTPPort"], 8880);
  EXPECT_NE(std::find(control_.calls.begin(), control_.calls.end(), "GetCDDBInfo 1"),
            control_.calls.end());

  // Without an entry the rip goes on with numbers for names, and says so. (From cdplayer.ini:
  // a miss online would have the program try the server.)
  control_.cddbFound = false;
  options.cddbOptions.source = "local";
  // The folder itself goes too, so the rip has to create it again, and the 01.wav found below
  // cannot be left from the first rip.
  fs::remove_all(dir_);
  ASSERT_EQ(Run([&](Commands& k) { return k.Rip(options); }), kExitSuccess) << err_;
  EXPECT_TRUE(fs::exists(dir_ / "01.wav"));
  EXPECT_NE(err_.find("no CDDB entry found for disc 0b012a02 (source local)"), std::string::npos)
      << err_;
  // A missing entry is a failure for the command that exists to show it, although the rip above
  // succeeds without one.
  EXPECT_EQ(Run([](Commands& k) { return k.Cddb(1, {}); }), kExitFailure);
}

TEST_F(CommandsTest, TheHelloFieldComesFromTheCommandLineElseTheSettingsFile) {
  const struct {
    const char* settings;
    std::optional<std::string> email, agent;
    const char* wantEmail;
    const char* wantAgent;
  } cases[] = {
      {"", std::nullopt, std::nullopt, "", ""},  // neither: the control keeps its own
      {"[cddb]\nemail=me@example.org\nagent=my ripper\n", std::nullopt, std::nullopt,
       "me@example.org", "my ripper"},
      {"[cddb]\nemail=me@example.org\nagent=my ripper\n", "you@example.org", std::nullopt,
       "you@example.org", "my ripper"},
      {"", std::nullopt, "other 1.0", "", "other 1.0"},
  };
  for (const auto& c : cases) {
    profile_.SetContents("ripvane.ini", c.settings);
    // Reading a missing key yields an empty text, so after the erase an empty result means that
    // this case put nothing there; otherwise the value of the previous case would show.
    control_.texts.erase("cddbUserEMail");
    control_.texts.erase("cddbAgentName");
    CddbOptions options;
    options.email = c.email;
    options.agent = c.agent;
    // The exit code is left unchecked, since the test is only about the texts put to the control.
    // E-mail and agent are settled separately: the third case takes one from the command line and
    // the other from the file.
    Run([&](Commands& k) { return k.Cddb(1, options); });
    EXPECT_EQ(control_.texts["cddbUserEMail"], c.wantEmail) << c.settings;
    EXPECT_EQ(control_.texts["cddbAgentName"], c.wantAgent) << c.settings;
  }
}

TEST_F(CommandsTest, TheOffsetComesFromTheCommandLineElseTheDrivesSavedOne) {
  control_.texts["accurateRipDiscId"] = "002-00000001-00000002-0b012a02";
  // The key is what OffsetKey makes of "KESTRIN , FAKE (0:1:0)": blanks trimmed, address dropped,
  // and the last '|' kept though there is no revision.
  profile_.SetContents("ripvane.ini", "[offsets]\nKESTRIN|FAKE|=48\n");
  RipOptions options = Rip();
  options.tracks = "1";
  ASSERT_EQ(Run([&](Commands& k) { return k.Rip(options); }), kExitSuccess) << err_;
  EXPECT_EQ(control_.longs["readOffset"], 48);
  EXPECT_NE(out_.find("read offset +48 samples (saved for this drive)"), std::string::npos) << out_;
  // The summary says it again, where a user looks at the end of a rip.
  EXPECT_NE(out_.find("\nread offset +48 samples (saved for this drive), 1 of 1 tracks ripped, "
                      "0 accurately ripped\nfiles in "),
            std::string::npos)
      << out_;
  // The saved 48 is still in the profile, so this shows which of the two wins.
  options.offset = -6;
  ASSERT_EQ(Run([&](Commands& k) { return k.Rip(options); }), kExitSuccess) << err_;
  EXPECT_EQ(control_.longs["readOffset"], -6);
  EXPECT_NE(out_.find("read offset -6 samples (command line)"), std::string::npos) << out_;
  // --classic touches none of the new settings: the grab of IRipvane alone.
  control_.flags.clear();
  // The key is removed, not set to 0, so that count() below can tell a property never put from one
  // put as 0.
  control_.longs.erase("readOffset");
  options.classic = true;
  options.offset.reset();
  ASSERT_EQ(Run([&](Commands& k) { return k.Rip(options); }), kExitSuccess) << err_;
  EXPECT_TRUE(control_.flags.empty());
  EXPECT_EQ(control_.longs.count("readOffset"), 0u);
  // Without the wholeTrack flag the fake leaves out 26 sectors: 274 * 2352 + 46 = 644494 bytes.
  EXPECT_EQ(fs::file_size(dir_ / "01.wav"), 46u + (300 - 26) * 2352u);
}

}  // namespace
}  // namespace ripvane
