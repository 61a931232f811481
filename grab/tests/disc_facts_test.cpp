// What the disc says about itself, read through the real layer from a virtual drive: the
// pregaps found from Q, hidden audio before track 1, the catalogue number, ISRCs and CD-Text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "grab/disc_codes.h"
#include "grab/gap_detection.h"
#include "grab/tests/engine_support.h"
#include "sim/cd_text.h"

namespace grab::testing {
namespace {

class DiscFactsTest : public EngineTest {
 protected:
  // A failed read is reported without stopping the test, since gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  disc::CdToc Toc() {
    disc::CdToc toc{};
    EXPECT_EQ(layer_->ReadToc(host.handle, toc.data()), disc::kCommandComplete);
    return toc;
  }
};

TEST_F(DiscFactsTest, PregapsOfEveryLengthOnCleanAndFaultyDrives) {
  // Streamed as an integer below, so a failure's trace shows 0 for Clean, 1 for BadQ and 2 for
  // BinaryQ.
  enum class Drive { Clean, BadQ, BinaryQ };
  for (const uint32_t pregap : {0u, 1u, 150u, 1000u}) {
    for (const Drive kind : {Drive::Clean, Drive::BadQ, Drive::BinaryQ}) {
      SCOPED_TRACE(::testing::Message()
                   << "pregap " << pregap << ", drive " << static_cast<int>(kind));
      // Codes on the disc put catalogue and ISRC frames among the positions the search reads.
      const auto disc = sim::DiscBuilder()
                            .Audio(sim::Ramp(3), 2000)
                            .Isrc("GBAYE6700012")
                            .Pregap(pregap)
                            .Audio(sim::Sine(440), 1500)
                            .Isrc("USRC17607839")
                            .Pregap(75)
                            .Audio(sim::Noise(4), 900)
                            .Catalog("0724349828928")
                            .Build();
      sim::Personality personality = sim::Personality::Modern();
      personality.binaryQ = kind == Drive::BinaryQ;
      Start(disc, SettingsOf(Preset::Burst), personality);
      if (kind == Drive::BadQ) drive->SetQErrors(100000, 11);
      const disc::CdToc toc = Toc();
      // Reading the table of contents takes another command; clearing the log afterwards leaves
      // only the search's own for the loop below.
      drive->ClearCommandLog();
      const GapReport report = DetectGaps(*layer_, host.handle, toc);
      EXPECT_TRUE(report.complete);
      // One entry per track, in order, and the same on all three drives: track 1 starts without a
      // pregap, track 2 has the loop's length, track 3 has 75.
      EXPECT_EQ(report.pregaps, (std::vector<int32_t>{0, static_cast<int32_t>(pregap), 75}));
      EXPECT_EQ(report.hiddenAudio, 0);
      EXPECT_EQ(report.qControl, (std::vector<int>{0, 0, 0}));
      // Every command of the search is a READ CD of Q alone, of one sector.
      for (const auto& r : drive->CommandLog()) {
        ASSERT_EQ(r.Opcode(), 0xBE);
        ASSERT_EQ(r.cdb[10], 0x02);
        ASSERT_EQ(r.cdb[8], 1);
      }
    }
  }
}

TEST_F(DiscFactsTest, HiddenAudioBeforeTrackOneAndASilentPregap) {
  // The expected hidden value is the whole pregap's length or 0, not the count of sectors with
  // sound: one audible sector out of 400 still makes 400.
  const struct {
    const char* name;
    std::shared_ptr<const sim::Disc> disc;
    int32_t pregap, hidden;
  } cases[] = {
      {"hidden audio",
       sim::DiscBuilder().Pregap(3000, sim::Noise(9)).Audio(sim::Ramp(), 600).Build(), 3000, 3000},
      {"a little audio at the end of silence",
       [] {
         auto d = std::make_shared<sim::Disc>(
             *sim::DiscBuilder().Pregap(400).Audio(sim::Ramp(), 600).Build());
         // The silence shrinks to sectors 0 to 398 and a one-sector tone takes 399, so the pregap
         // still ends at 400, where track 1 begins.
         d->extents.front().count = 399;
         sim::Extent tail;
         tail.lba = 399;
         tail.count = 1;
         tail.source = sim::Extent::Source::Generated;
         tail.signal = sim::Sine(1000);
         // Inserted second, which keeps the extents in order of their lba.
         d->extents.insert(d->extents.begin() + 1, tail);
         return std::shared_ptr<const sim::Disc>(d);
       }(),
       400, 400},
      {"silent pregap", sim::DiscBuilder().Pregap(400).Audio(sim::Ramp(), 600).Build(), 400, 0},
      {"track 1 at sector 0", sim::DiscBuilder().Audio(sim::Ramp(), 600).Build(), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.disc, SettingsOf(Preset::Burst));
    const GapReport report = DetectGaps(*layer_, host.handle, Toc());
    EXPECT_TRUE(report.complete);
    ASSERT_EQ(report.pregaps.size(), 1u);
    EXPECT_EQ(report.pregaps[0], c.pregap);
    EXPECT_EQ(report.hiddenAudio, c.hidden);
  }
}

TEST_F(DiscFactsTest, ADriveWithoutSubchannelReadsLeavesTheSearchIncomplete) {
  Start(sim::DiscBuilder().Audio(sim::Ramp(), 600).Pregap(150).Audio(sim::Ramp(), 600).Build(),
        SettingsOf(Preset::Burst), sim::Personality::Vendor());
  const GapReport report = DetectGaps(*layer_, host.handle, Toc());
  EXPECT_FALSE(report.complete);
  // Track 2 has a pregap of 150, yet its entry is 0: a zero means no pregap only when complete is
  // true.
  EXPECT_EQ(report.pregaps, (std::vector<int32_t>{0, 0}));
}

TEST_F(DiscFactsTest, CatalogueNumberAndIsrcsWithADriveThatRepeatsTheLastCode) {
  const auto disc = sim::DiscBuilder()
                        .Audio(sim::Ramp(), 300)
                        .Isrc("GBAYE6700012")
                        .Audio(sim::Ramp(), 300)
                        .Audio(sim::Ramp(), 300)
                        .Isrc("USRC17607839")
                        .Data(sim::TrackKind::Mode1, 300)
                        .Catalog("0724349828928")
                        .Build();
  // The expected codes are the same either way: track 2, which has no ISRC, must not inherit track
  // 1's, nor data track 4 that of track 3.
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale);
    Start(disc, SettingsOf(Preset::Burst));
    drive->SetStaleIsrc(stale);
    EXPECT_EQ(ReadCatalogNumber(*layer_, host.handle), "0724349828928");
    EXPECT_EQ(ReadIsrcs(*layer_, host.handle, Toc()),
              (std::vector<std::string>{"GBAYE6700012", "", "USRC17607839", ""}));
  }
  // Without codes the catalogue number is an empty string, but the ISRC list still has an entry
  // for the one track.
  Start(sim::DiscBuilder().Audio(sim::Ramp(), 300).Build(), SettingsOf(Preset::Burst));
  EXPECT_EQ(ReadCatalogNumber(*layer_, host.handle), "");
  EXPECT_EQ(ReadIsrcs(*layer_, host.handle, Toc()), std::vector<std::string>{""});
}

// A folder of its own for the sheets and files of one test.
class Folder {
 public:
  // The name depends only on the run's seed and the test's name, so a second Folder in the same
  // test would share the path and lose its files with the first.
  Folder()
      : path_(std::filesystem::temp_directory_path() /
              ("ripvane-cdtext-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned; binary mode keeps newlines as given.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

TEST_F(DiscFactsTest, CdTextOfACueSheetAndOfTwoLanguageBlocksComesBack) {
  Folder folder;
  // 300 silent sectors: INDEX 01 00:02:00 is 2 x 75 = 150 sectors in, so each track gets 150. The
  // second sheet uses the same file.
  folder.Write("a.bin", std::string(disc::kSectorBytes * 300, '\0'));
  std::string why;
  auto fromSheet = sim::LoadCueSheet(
      folder.Write("a.cue",
                   "TITLE \"Joyful Night\"\nPERFORMER \"Les \xC3\x89lus\"\nFILE a.bin BINARY\n"
                   " TRACK 01 AUDIO\n  TITLE \"One\"\n  INDEX 01 00:00:00\n"
                   " TRACK 02 AUDIO\n  TITLE \"Two\"\n  PERFORMER Guest\n  INDEX 01 00:02:00\n"),
      &why);
  ASSERT_TRUE(fromSheet) << why;
  Start(fromSheet, SettingsOf(Preset::Burst));
  disc::CdText text = ReadCdText(*layer_, host.handle);
  EXPECT_EQ(text.Title(0), "Joyful Night");
  EXPECT_EQ(text.Performer(0), "Les \xC3\x89lus");
  EXPECT_EQ(text.Title(1), "One");
  EXPECT_EQ(text.Title(2), "Two");
  EXPECT_EQ(text.Performer(2), "Guest");

  // Two blocks from a CDTEXTFILE, one pack of the first spoilt.
  sim::CdTextBlock english, japanese;
  english.titles = {"Album", "Song"};
  english.performers = {"Band", "Singer"};
  japanese.language = sim::kCdTextJapanese;
  japanese.characterSet = sim::kCdTextMsJis;
  // Given in the Ms-JIS bytes the block declares, expected back below as UTF-8.
  japanese.titles = {"\x93\xFA\x96\x7B", "\x89\xCC"};
  auto packs = sim::CdTextPacks({english, japanese}, 1, 1);
  // A pack is 18 bytes: 4 of header, 12 of text, 2 of checksum. The titles, 11 bytes with their
  // terminators, fill the first, so this changes the second text byte of the second pack and its
  // checksum no longer matches.
  packs[18 + 5] ^= 0x01;  // the performer pack: "Band\0Singer\0"
  folder.Write("b.cdt", std::string(packs.begin(), packs.end()));
  auto fromFile = sim::LoadCueSheet(
      folder.Write("b.cue",
                   "CDTEXTFILE b.cdt\nFILE a.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"),
      &why);
  ASSERT_TRUE(fromFile) << why;
  Start(fromFile, SettingsOf(Preset::Burst));
  text = ReadCdText(*layer_, host.handle);
  ASSERT_EQ(text.blocks.size(), 2u);
  EXPECT_EQ(text.Title(1), "Song");
  // Both performers share the spoilt pack, so "Singer" is lost although the changed byte lies in
  // "Band"; the titles, in another pack, survive.
  EXPECT_EQ(text.Performer(1), "");
  EXPECT_EQ(text.blocks[1].titles[0], "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(text.blocks[1].titles[1], "\xE6\xAD\x8C");

  Start(sim::DiscBuilder().Audio(sim::Ramp(), 300).Build(), SettingsOf(Preset::Burst));
  EXPECT_TRUE(ReadCdText(*layer_, host.handle).blocks.empty());
}

}  // namespace
}  // namespace grab::testing
