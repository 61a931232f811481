// The grab engine over the real disc layer and a virtual drive: what each preset grabs on a
// clean drive and under jitter, the actions on unreadable blocks, the retries with their flush
// reads, pauses and reloads, the safe mode, the track reader's buffer, and its seek.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "grab/synchronised_read.h"
#include "grab/tests/allocation_bound.h"
#include "grab/tests/engine_support.h"

namespace grab::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint32_t kS = disc::kSectorBytes;

std::string Zeros(uint32_t sectors) { return std::string(size_t{sectors} * kS, '\0'); }

TEST_F(EngineTest, OnACleanDriveEveryPresetGrabsTheDiscsOwnBytes) {
  struct Case {
    Preset preset;
    uint32_t trackLength;
    uint32_t written;                     // whole blocks up to the stop sector
    std::vector<std::string> firstReads;  // READ CDs the drive sees first: start+count
  };
  const Case cases[] = {
      // 11 blocks of 26; the last 14 sectors are not read.
      {Preset::Burst, 300, 286, {"0+26", "26+26", "52+26"}},
      // Later blocks start K sectors early and add N - K: 26 + 11 x 23.
      {Preset::Synch, 300, 279, {"0+26", "23+26", "46+26"}},
      // 26 + 20 x 13.
      {Preset::Secure, 300, 286, {"0+26", "13+26", "26+26"}},
      // Each block of 6 after a flush read of 6 at sector 0: 6 + 16 x 3.
      {Preset::Paranoid, 60, 54, {"0+6", "0+6", "0+6", "3+6", "0+6", "6+6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.preset));
    const ReadSettings settings = SettingsOf(c.preset);
    StartWithTracks({c.trackLength, 50}, settings);
    GrabEnd how = GrabEnd::Cancelled;
    const std::string grabbed = GrabToMemory(settings, 0, c.trackLength, &how);
    EXPECT_EQ(how, GrabEnd::Done);
    EXPECT_EQ(grabbed.size(), size_t{c.written} * kS);
    EXPECT_TRUE(grabbed == DiscBytes(0, c.written)) << "not the disc's bytes";
    const auto reads = DriveReads();
    ASSERT_GE(reads.size(), c.firstReads.size());
    EXPECT_EQ(std::vector<std::string>(reads.begin(), reads.begin() + c.firstReads.size()),
              c.firstReads);
    EXPECT_EQ(host.retries, 0);
    EXPECT_THAT(host.errors, IsEmpty());
  }
}

TEST_F(EngineTest, APeriodicToneComesOutExactWithEveryPreset) {
  // 660 Hz repeats exactly every 735 samples (2940 bytes), so a synchronised read finds its kept
  // sectors once per period. A cut one period early shifts the output by the period, which in
  // the tone is the tone itself: it shows only where the tone gives way to silence.
  const Preset presets[] = {Preset::Burst, Preset::Synch, Preset::Secure, Preset::Paranoid};
  for (const Preset preset : presets) {
    SCOPED_TRACE(Name(preset));
    const ReadSettings settings = SettingsOf(preset);
    sim::DiscBuilder builder;
    builder.Audio(sim::Sine(660), 150).Audio(sim::Silence(), 150);
    Start(builder.Build(), settings);
    const uint32_t n = settings.framesPerRead;
    const std::string grabbed = GrabToMemory(settings, 0, 300);
    ASSERT_EQ(grabbed.size() % kS, 0u);
    ASSERT_GE(grabbed.size(), size_t{300 - 2 * n} * kS);
    EXPECT_TRUE(grabbed == DiscBytes(0, static_cast<uint32_t>(grabbed.size() / kS)))
        << "the file grab is not the disc's bytes";

    auto reader = Reader(settings, 0, 300);
    reader->Open("spin", "prebuffer");
    const std::string read = ReadAll(*reader, 4096);
    ASSERT_EQ(read.size(), size_t{300} * kS);
    const uint32_t covered = 300 - 300 % n;
    EXPECT_TRUE(read.substr(0, size_t{covered} * kS) == DiscBytes(0, covered))
        << "the track reader is not the disc's bytes";
    EXPECT_EQ(host.retries, 0);
  }
}

// The samples of the disc from absolute sample `firstSample` on, as bytes; before the disc,
// zeros.
std::string DiscStream(const sim::Disc& disc, int64_t firstSample, size_t bytes) {
  const int64_t lead = firstSample < 0 ? -firstSample : 0;
  const int64_t start = firstSample + lead;
  const uint32_t firstSector = static_cast<uint32_t>(start / 588);
  const uint32_t sectors = static_cast<uint32_t>((start % 588 * 4 + bytes) / kS + 1);
  const std::string raw = DiscBytes(disc, firstSector, sectors);
  std::string out(static_cast<size_t>(lead) * 4, '\0');
  out += raw.substr(static_cast<size_t>(start % 588) * 4);
  out.resize(bytes, '\0');
  return out;
}

TEST_F(EngineTest, UnderJitterSecureJoinsItsBlocksWithoutAGapOrARepetition) {
  // On a drive whose reads start up to 150 samples off, a synchronised grab is one run of the
  // disc's samples, which may as a whole sit the first block's offset away; a burst grab is not.
  constexpr uint32_t kFirst = 200;
  constexpr uint32_t kEnd = 800;
  constexpr int kMaxShift = 150;
  const struct {
    Preset preset;
    bool continuous;
  } cases[] = {{Preset::Secure, true}, {Preset::Burst, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.preset));
    ReadSettings settings = SettingsOf(c.preset);
    settings.retries = 85;
    StartWithTracks({kFirst, kEnd - kFirst, 100}, settings);
    drive->SetJitter(400000, kMaxShift, 1234);
    const std::string grabbed = GrabToMemory(settings, kFirst, kEnd);
    ASSERT_GE(grabbed.size(), size_t{500} * kS);
    // Where the output begins on the disc, from its first sector.
    int found = kMaxShift + 1;
    for (int shift = -kMaxShift; shift <= kMaxShift && found > kMaxShift; ++shift) {
      if (DiscStream(*disc_, int64_t{kFirst} * 588 + shift, kS) == grabbed.substr(0, kS)) {
        found = shift;
      }
    }
    ASSERT_LE(found, kMaxShift) << "the first block is not the disc's";
    const std::string expected = DiscStream(*disc_, int64_t{kFirst} * 588 + found, grabbed.size());
    const bool continuous = expected == grabbed;
    if (continuous != c.continuous) {
      size_t at = 0;
      while (at < grabbed.size() && grabbed[at] == expected[at]) ++at;
      ADD_FAILURE() << "shift " << found << " first difference at byte " << at << " sector "
                    << at / kS << " of " << grabbed.size() / kS;
    }
    EXPECT_EQ(continuous, c.continuous);
    if (c.continuous) {
      EXPECT_GT(host.retries, 0) << "late reads miss their tail and are retried";
    }
  }
}

TEST_F(EngineTest, AnUnreadableBlockIsSilencedSkippedOrEndsTheGrab) {
  // Sectors 100 to 110 never read: the blocks at 78 and 104 stay unreadable.
  // The grab tells how it ended and reports nothing itself: the control reports from the end.
  struct Case {
    ErrorResponse response;
    GrabEnd end;
    std::string expected;  // built below from the disc
  };
  const ReadSettings settings = SettingsOf(Preset::Burst);
  StartWithTracks({300}, settings);
  const std::string silenced = DiscBytes(0, 78) + Zeros(52) + DiscBytes(130, 156);
  const Case cases[] = {
      {ErrorResponse::Zeros, GrabEnd::Done, silenced},
      {ErrorResponse::Skip, GrabEnd::Done, DiscBytes(0, 78) + DiscBytes(130, 156)},
      {ErrorResponse::Stop, GrabEnd::Stopped, DiscBytes(0, 78)},
      {ErrorResponse::Unknown, GrabEnd::Stopped, DiscBytes(0, 78)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.response));
    drive->ClearUnreadable();
    drive->AddUnreadable(100, 110);
    host.errors.clear();
    host.response = c.response;
    GrabEnd how = GrabEnd::Done;
    const std::string grabbed = GrabToMemory(settings, 0, 300, &how);
    EXPECT_EQ(how, c.end);
    EXPECT_EQ(grabbed.size(), c.expected.size());
    EXPECT_TRUE(grabbed == c.expected);
    EXPECT_THAT(host.errors, IsEmpty());
  }
}

TEST_F(EngineTest, AFailingWriteEndsTheGrabWithFileAccess) {
  const ReadSettings settings = SettingsOf(Preset::Burst);
  StartWithTracks({300}, settings);
  auto blocks = Blocks(settings);
  MemorySink sink;
  sink.failAfter = 3;
  EXPECT_EQ(RunFileGrab(*blocks, sink, 0, 300), GrabEnd::WriteFailed);
  EXPECT_EQ(sink.data.size(), size_t{3} * 26 * kS);
  EXPECT_THAT(host.errors, IsEmpty()) << "the control reports FILEACCESS from the end";
  EXPECT_EQ(DriveReads().size(), 4u) << "nothing is read after the failed write";
}

TEST_F(EngineTest, RetriesComeWithFlushReadsAndReloadsBeforeTheSecondAndEveryTenthAttempt) {
  struct Case {
    int32_t retries;
    int attempts;
    std::vector<int> reloadedBefore;  // attempts preceded by a reload
  };
  const Case cases[] = {{0, 1, {}}, {1, 2, {2}}, {20, 21, {2, 12}}, {25, 26, {2, 12, 22}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries);
    ReadSettings settings = SettingsOf(Preset::Burst);
    settings.retries = c.retries;
    StartWithTracks({300}, settings);
    drive->AddUnreadable(30, 30);
    host.retries = 0;
    timeline.clear();
    auto blocks = Blocks(settings, BlockProcedure::TrackReader());
    EXPECT_EQ(blocks->Attempts(26), BlockOutcome::Unreadable);

    int attempts = 0;
    std::vector<int> reloadedBefore;
    bool reloaded = false;
    for (const std::string& entry : Only({"read", "reload"})) {
      if (entry == "reload") {
        reloaded = true;
      } else if (entry == "read 26+26") {
        ++attempts;
        if (reloaded) reloadedBefore.push_back(attempts);
        reloaded = false;
      }
    }
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(host.retries, c.retries);
    EXPECT_EQ(reloadedBefore, c.reloadedBefore);
    // Every attempt after the first was preceded by the flush read at sector 0.
    Timeline expected = {"read 26+26"};
    for (int i = 1; i < c.attempts; ++i) {
      expected.push_back("read 0+26");
      expected.push_back("read 26+26");
    }
    EXPECT_EQ(Only({"read"}), expected);
  }
}

TEST_F(EngineTest, TheRetryPauseSitsWhereEachReaderPutsIt) {
  struct Case {
    const char* name;
    Preset preset;
    BlockProcedure procedure;
    Timeline retry;  // what comes between two attempts
  };
  const Case cases[] = {
      {"track reader",
       Preset::Burst,
       BlockProcedure::TrackReader(),
       {"sleep 50", "read 0+26", "retry"}},
      {"track reader, synchronised",
       Preset::Secure,
       BlockProcedure::TrackReader(),
       {"sleep 50", "read 0+26", "retry"}},
      {"file grab", Preset::Burst, BlockProcedure::FileGrab(0), {"read 0+26", "sleep 50", "retry"}},
      {"WAV grab, synchronised",
       Preset::Secure,
       BlockProcedure::FileGrab(0),
       {"read 0+26", "retry"}},
      {"raw grab, synchronised",
       Preset::Secure,
       BlockProcedure::FileGrab(50),
       {"read 0+26", "retry", "sleep 50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadSettings settings = SettingsOf(c.preset);
    settings.retries = 1;
    StartWithTracks({300}, settings);
    drive->AddUnreadable(30, 30);
    timeline.clear();
    auto blocks = Blocks(settings, c.procedure);
    EXPECT_EQ(blocks->Attempts(26), BlockOutcome::Unreadable);
    // A synchronised attempt goes through the handle's read command.
    const std::string attempt = settings.synchronised ? "sync 26+26" : "read 26+26";
    Timeline expected = {attempt};
    expected.insert(expected.end(), c.retry.begin(), c.retry.end());
    expected.push_back("reload");
    expected.push_back("sleep 500");
    expected.push_back(attempt);
    EXPECT_EQ(timeline, expected);
  }
}

TEST_F(EngineTest, AReloadThatLeavesNoHandleEndsTheAttempts) {
  ReadSettings settings = SettingsOf(Preset::Burst);
  settings.retries = 20;
  StartWithTracks({300}, settings);
  drive->AddUnreadable(30, 30);
  host.reloadLeavesNoHandle = true;
  auto blocks = Blocks(settings);
  EXPECT_EQ(blocks->Attempts(26), BlockOutcome::Unreadable);
  EXPECT_EQ(Only({"read 26", "retry", "reload"}), (Timeline{"read 26+26", "retry", "reload"}));
}

TEST_F(EngineTest, ACancellationStopsTheAttempts) {
  // From a GrabRetry handler: the track reader's plain read stops at once, the file grab at its
  // next attempt's check, after the attempt it was making.
  struct Case {
    const char* name;
    BlockProcedure procedure;
    int attempts;
  };
  const Case cases[] = {{"track reader", BlockProcedure::TrackReader(), 1},
                        {"file grab", BlockProcedure::FileGrab(0), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadSettings settings = SettingsOf(Preset::Burst);
    settings.retries = 20;
    StartWithTracks({300}, settings);
    drive->AddUnreadable(30, 30);
    host.cancel = false;
    host.onRetry = [&] { host.cancel = true; };
    timeline.clear();
    auto blocks = Blocks(settings, c.procedure);
    EXPECT_EQ(blocks->Attempts(26), BlockOutcome::Cancelled);
    EXPECT_EQ(Only({"read 26"}).size(), static_cast<size_t>(c.attempts));
    host.onRetry = nullptr;
  }
}

TEST_F(EngineTest, SafeModeCoolsDownOnceTheGrabPeriodIsOver) {
  ReadSettings settings = SettingsOf(Preset::Burst);
  settings.safeMode = true;
  settings.safeModeGrabMs = 45;       // about 4 blocks of 10 ms
  settings.safeModeCoolDownMs = 250;  // 3 steps of 100 ms
  StartWithTracks({300}, settings);
  GrabToMemory(settings, 0, 300);
  const Timeline sleeps = Only({"sleep", "block"});
  // Five blocks paced at 10 ms make the period; the cool-down then sleeps 100 ms steps until
  // more than 250 ms have passed, firing GrabBlock after each, and a new period begins, which
  // the remaining blocks do not fill.
  const Timeline coolDown = {"sleep 10", "sleep 100", "block 43", "sleep 100",
                             "block 43", "sleep 100", "block 43", "block 43"};
  auto at = std::search(sleeps.begin(), sleeps.end(), coolDown.begin(), coolDown.end());
  EXPECT_NE(at, sleeps.end()) << ::testing::PrintToString(sleeps);
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), "sleep 100"), 3);
}

TEST_F(EngineTest, ACancellationDuringACoolDownEndsTheGrab) {
  ReadSettings settings = SettingsOf(Preset::Burst);
  settings.safeMode = true;
  settings.safeModeGrabMs = 0;
  settings.safeModeCoolDownMs = 1000;
  StartWithTracks({300}, settings);
  int ticks = 0;
  host.onBlock = [&] { host.cancel = ++ticks == 2; };
  GrabEnd how = GrabEnd::Done;
  EXPECT_TRUE(GrabToMemory(settings, 0, 300, &how).empty());
  EXPECT_EQ(how, GrabEnd::Cancelled);
  EXPECT_THAT(DriveReads(), IsEmpty());
}

TEST_F(EngineTest, ReadingAWholeTrackGivesTheDiscAndTheUncoveredTailAsZeros) {
  struct Case {
    Preset preset;
    uint32_t length;
    uint32_t covered;
    std::vector<std::string> firstReads;
  };
  const Case cases[] = {
      {Preset::Burst, 300, 286, {"0+26", "26+26", "52+26"}},
      // The kept tail survives from one fill to the next: every block after the first is
      // read from 13 sectors early and searched for the previous block's last 13.
      {Preset::Secure, 300, 286, {"0+26", "13+26", "26+26", "39+26"}},
      {Preset::Paranoid, 60, 54, {"0+6", "0+6", "0+6", "3+6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.preset));
    const ReadSettings settings = SettingsOf(c.preset);
    StartWithTracks({c.length, 100}, settings);
    auto reader = Reader(settings, 0, c.length);
    reader->Open("spin", "prebuffer");
    std::vector<size_t> lengths;
    const std::string all = ReadAll(*reader, 4096, &lengths);
    EXPECT_TRUE(all == DiscBytes(0, c.covered) + Zeros(c.length - c.covered));
    ASSERT_FALSE(lengths.empty());
    EXPECT_THAT(std::vector<size_t>(lengths.begin(), lengths.end() - 1), Each(8192u));
    EXPECT_LT(lengths.back(), 8192u);
    std::vector<int16_t> after = {1};
    EXPECT_EQ(reader->Read(4096, after), TrackReadOutcome::EndOfTrack);
    EXPECT_THAT(after, IsEmpty());
    const auto reads = DriveReads();
    EXPECT_EQ(std::vector<std::string>(reads.begin(), reads.begin() + c.firstReads.size()),
              c.firstReads);
    EXPECT_EQ(host.retries, 0);
  }
}

TEST_F(EngineTest, ABlockGivenUpWhilePrebufferingCountsForTheFirstRead) {
  const ReadSettings settings = SettingsOf(Preset::Burst);
  StartWithTracks({300}, settings);
  drive->AddUnreadable(0, 299);
  host.response = ErrorResponse::Skip;  // the prebuffering skips every block
  auto reader = Reader(settings, 0, 300);
  reader->Open("spin", "prebuffer");
  std::vector<int16_t> samples;
  ASSERT_EQ(reader->Read(4096, samples), TrackReadOutcome::Delivered);
  EXPECT_THAT(samples, Each(0));
  EXPECT_NE(reader->ErrorFrames(), 0u);
}

TEST_F(EngineTest, SeekArithmetic) {
  // A track of 300 sectors from sector 1000. The next sample read is the one at the position
  // reported, inside the sector sought.
  struct Case {
    SeekOrigin origin;
    int32_t samples;
    bool moves;
    int32_t reported;
    int64_t nextSample;  // of the track; -1: the end
  };
  const Case cases[] = {
      {SeekOrigin::Begin, 1000, true, 1000, 1000},
      {SeekOrigin::Begin, -5, true, 0, 0},
      {SeekOrigin::Begin, 300 * 588, true, 300 * 588, -1},
      {SeekOrigin::End, 0, true, 300 * 588, -1},
      {SeekOrigin::End, -588, true, 299 * 588, 299 * 588},
      {SeekOrigin::End, -1000, true, 300 * 588 - 1000, 300 * 588 - 1000},
      {SeekOrigin::Current, -588, true, 0, 0},
      {SeekOrigin::Current, 2 * 588 + 7, true, 2 * 588 + 7, 2 * 588 + 7},
  };
  const ReadSettings settings = SettingsOf(Preset::Burst);
  StartWithTracks({1000, 300, 100}, settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.origin) << " " << c.samples);
    auto reader = Reader(settings, 1000, 1300);
    reader->Open("spin", "prebuffer");
    int32_t reported = 0x5A5A;
    EXPECT_EQ(reader->Seek(c.samples, c.origin, &reported), c.moves);
    if (!c.moves) {
      EXPECT_EQ(reported, 0x5A5A);
      continue;
    }
    EXPECT_EQ(reported, c.reported);
    std::vector<int16_t> samples;
    const TrackReadOutcome outcome = reader->Read(588, samples);
    if (c.nextSample < 0) {
      EXPECT_EQ(outcome, TrackReadOutcome::EndOfTrack);
      continue;
    }
    ASSERT_EQ(outcome, TrackReadOutcome::Delivered);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(samples.data()), kS) ==
                DiscStream(*disc_, int64_t{1000} * 588 + c.nextSample, kS));
  }
}

TEST_F(EngineTest, ASeekDeliversTheSamplesItReports) {
  // A noise track, so that every sample is its own: after each seek the samples that come are
  // the disc's from the position reported, and CURRENT_POS counts from the reader's position.
  struct Step {
    std::optional<SeekOrigin> origin;  // none: a read of `samples` samples instead of a seek
    int32_t samples;
    int32_t position;  // reported, or (for a read) where the reader stands after it
  };
  constexpr int32_t kLength = 300 * 588;
  constexpr std::optional<SeekOrigin> kRead;
  const Step steps[] = {
      {SeekOrigin::Begin, 1000, 1000},
      {kRead, 700, 1700},
      {SeekOrigin::Current, 500, 2200},
      {SeekOrigin::Current, -700, 1500},
      {kRead, 5000, 6500},
      {SeekOrigin::Current, -6000, 500},
      {SeekOrigin::Begin, 40000, 40000},
      {kRead, 1, 40001},
      {SeekOrigin::End, -1000, kLength - 1000},
      {kRead, 300, kLength - 700},
      {SeekOrigin::Current, 0, kLength - 700},
      {SeekOrigin::Current, -2 * 588 - 3, kLength - 700 - 2 * 588 - 3},
      {kRead, 588, kLength - 700 - 588 - 3},
      {SeekOrigin::Begin, 15288 + 100, 15288 + 100},  // past the first fill's block
      {kRead, 588, 15288 + 688},
  };
  for (const Preset preset : {Preset::Burst, Preset::Secure}) {
    SCOPED_TRACE(Name(preset));
    const ReadSettings settings = SettingsOf(preset);
    sim::DiscBuilder builder;
    builder.Audio(sim::Noise(5), 1000).Audio(sim::Noise(6), 300).Audio(sim::Noise(7), 100);
    Start(builder.Build(), settings);
    auto reader = Reader(settings, 1000, 1300);
    reader->Open("spin", "prebuffer");
    int32_t position = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(::testing::Message()
                   << (step.origin ? "seek " : "read ")
                   << (step.origin ? static_cast<int>(*step.origin) : 0) << ", " << step.samples);
      if (!step.origin) {
        std::vector<int16_t> samples;
        ASSERT_EQ(reader->Read(step.samples, samples), TrackReadOutcome::Delivered);
        ASSERT_EQ(samples.size(), size_t(step.samples) * 2);
        EXPECT_TRUE(
            std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2) ==
            DiscStream(*disc_, int64_t{1000} * 588 + position, samples.size() * 2))
            << "not the samples from " << position;
        position += step.samples;
      } else {
        ASSERT_TRUE(reader->Seek(step.samples, *step.origin, &position));
      }
      EXPECT_EQ(position, step.position);
      EXPECT_EQ(reader->Position(), step.position);
    }
  }
}

TEST_F(EngineTest, AWholeLongTrackAskedForAtOnceComesInPiecesTheProcessCanHold) {
  // 60 minutes in one call would be 635 MB of samples, twice over with the host's copy.
  constexpr uint32_t kSectors = 60 * 60 * 75;
  const ReadSettings settings = SettingsOf(Preset::Burst);
  sim::DiscBuilder builder;
  builder.Audio(sim::Noise(9), kSectors);
  Start(builder.Build(), settings);
  auto reader = Reader(settings, 0, kSectors);
  reader->Open("spin", "prebuffer");
  std::vector<int16_t> samples;
  ASSERT_EQ(reader->Read(static_cast<int32_t>(kSectors * 588), samples),
            TrackReadOutcome::Delivered);
  ASSERT_EQ(samples.size(), size_t{kMaxSamplesPerRead} * 2);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2) ==
              DiscStream(*disc_, 0, samples.size() * 2));
  EXPECT_FALSE(reader->EndOfTrack());
  EXPECT_EQ(reader->Position(), kMaxSamplesPerRead);
  ASSERT_EQ(reader->Read(1000, samples), TrackReadOutcome::Delivered);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(samples.data()), 4000) ==
              DiscStream(*disc_, kMaxSamplesPerRead, 4000))
      << "the next read goes on where the piece ended";
}

TEST_F(EngineTest, AnArrayThatCannotBeHadLeavesTheTrackWhereItWas) {
  const ReadSettings settings = SettingsOf(Preset::Burst);
  StartWithTracks({300}, settings);
  auto reader = Reader(settings, 0, 300);
  reader->Open("spin", "prebuffer");
  std::vector<int16_t> samples;
  ASSERT_EQ(reader->Read(700, samples), TrackReadOutcome::Delivered);
  {
    AllocationBound bound(1 << 18);
    samples = {1, 2};
    EXPECT_EQ(reader->Read(300 * 588, samples), TrackReadOutcome::OutOfMemory);
    EXPECT_TRUE(samples.empty());
  }
  EXPECT_FALSE(reader->EndOfTrack()) << "nothing was read, so the end was not reached";
  EXPECT_EQ(reader->Position(), 700);
  ASSERT_EQ(reader->Read(300 * 588, samples), TrackReadOutcome::Delivered);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(samples.data()), 100 * 4) ==
              DiscStream(*disc_, 700, 100 * 4));
}

TEST_F(EngineTest, AfterTheEndASeekToTheStartReadsTheTrackAgain) {
  const ReadSettings settings = SettingsOf(Preset::Burst);
  StartWithTracks({100}, settings);
  auto reader = Reader(settings, 0, 100);
  reader->Open("spin", "prebuffer");
  const std::string first = ReadAll(*reader, 10000);
  int32_t reported = -1;
  ASSERT_TRUE(reader->Seek(0, SeekOrigin::Begin, &reported));
  EXPECT_EQ(reported, 0);
  EXPECT_TRUE(ReadAll(*reader, 10000) == first);
}

// ---- the synchronised read on its own ----

class SynchronisedReadTest : public EngineTest {
 protected:
  void SetUp() override {
    settings = SettingsOf(Preset::Secure);
    StartWithTracks({300}, settings);
    cur = disc::TrackBuffer::WithRoomFor(26);
    prev = disc::TrackBuffer::WithRoomFor(26);
    cur.capacity = prev.capacity = 26 * kS;
  }
  // A tail of the 13 sectors before `sector`, as the previous block left it.
  void TailBefore(uint32_t sector, std::string bytes) {
    std::memcpy(prev.data.data(), bytes.data(), bytes.size());
    prev.startSector = sector - 13;
    prev.frameCount = 13;
    prev.length = static_cast<uint32_t>(bytes.size());
    prev.startOffset = 0;
  }
  int ReadAt(uint32_t sector) {
    SetRead(cur, sector, 26);
    return ReadSynchronised(*layer_, host.handle, cur, prev, 13, 13);
  }
  ReadSettings settings;
  disc::TrackBuffer cur;
  disc::TrackBuffer prev;
};

TEST_F(SynchronisedReadTest, AJoiningTailMovesTheReadBackAndCutsBehindIt) {
  TailBefore(100, DiscBytes(87, 13));
  EXPECT_EQ(ReadAt(100), 1);
  EXPECT_THAT(DriveReads(), ElementsAre("87+26"));
  EXPECT_EQ(cur.startSector, 100u);
  EXPECT_EQ(cur.frameCount, 13u);
  EXPECT_EQ(cur.startOffset, 13 * kS);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(cur.data.data()) + cur.startOffset,
                          cur.length) == DiscBytes(100, 13));
  // The new tail: the block's last 13 sectors.
  EXPECT_EQ(prev.startSector, 100u);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(prev.data.data()), prev.length) ==
              DiscBytes(100, 13));
}

TEST_F(SynchronisedReadTest, TailsThatCannotBeComparedReadTheBlockAtItsOwnPlace) {
  struct Case {
    const char* name;
    uint32_t tailEndsAt;
    std::string tail;
  };
  const Case cases[] = {
      {"digital silence", 100, Zeros(13)},
      {"a tail that ends elsewhere", 150, DiscBytes(137, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive->ClearCommandLog();
    TailBefore(c.tailEndsAt, c.tail);
    EXPECT_EQ(ReadAt(100), 1);
    EXPECT_THAT(DriveReads(), ElementsAre("100+26"));
    EXPECT_EQ(cur.frameCount, 26u);
    EXPECT_EQ(cur.startOffset, 0u);
    EXPECT_EQ(prev.startSector, 113u) << "the block's own tail is kept";
  }
}

TEST_F(SynchronisedReadTest, ATailNotFoundFailsWithTheSynchronisationErrorAndStays) {
  TailBefore(100, DiscBytes(150, 13));  // claims to end at 100, holds other audio
  const std::vector<uint8_t> kept = prev.data;
  EXPECT_EQ(ReadAt(100), 4);
  EXPECT_EQ(layer_->LayerLastError(), -15);
  EXPECT_EQ(prev.startSector, 87u);
  EXPECT_EQ(prev.length, 13 * kS);
  EXPECT_TRUE(prev.data == kept);
}

// The tick count of Windows: it moves in steps of 16 ms, while sleeps take as long as asked.
class CoarseClock final : public platform::Clock {
 public:
  CoarseClock(platform::VirtualClock& inner, uint32_t stepMs) : inner_(inner), step_(stepMs) {}
  uint32_t TickCount() override {
    return step_ == 0 ? kFrozen : inner_.TickCount() / step_ * step_;
  }
  void Sleep(uint32_t ms) override {
    if (step_ != 0) inner_.Sleep(ms);
  }

 private:
  static constexpr uint32_t kFrozen = 5000;
  platform::VirtualClock& inner_;
  uint32_t step_;  // 0: a clock that stands still
};

TEST_F(EngineTest, TheSpinUpLastsAsLongAsAskedOnAClockOfCoarseTicks) {
  struct Case {
    Preset preset;
    uint32_t tickStepMs;
    uint32_t spinUpMs;
  };
  const Case cases[] = {
      {Preset::Synch, 16, 3000},  // a budget of 14 ms
      {Preset::Burst, 16, 1000},  // 10 ms
      {Preset::Secure, 16, 3000}, {Preset::Synch, 1, 3000},
      {Preset::Synch, 0, 3000},  // a clock that stands still ends the spin-up all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Name(c.preset) << ", ticks of " << c.tickStepMs << " ms");
    const ReadSettings settings = SettingsOf(c.preset);
    StartWithTracks({300}, settings);
    CoarseClock coarse(clock, c.tickStepMs);
    BlockReader blocks(timelineDisc, coarse, log, host, settings, BlockProcedure::FileGrab(0));
    const uint32_t before = clock.TickCount();
    blocks.SpinUp(0, c.spinUpMs);
    const uint32_t spent = clock.TickCount() - before;
    const size_t reads = DriveReads().size();
    if (c.tickStepMs == 0) {
      EXPECT_GE(reads, 2u);
      EXPECT_LE(reads, 1001u);
      continue;
    }
    EXPECT_GE(spent, c.spinUpMs);
    EXPECT_LE(spent, c.spinUpMs + c.tickStepMs + blocks.BudgetMs());
    EXPECT_GE(reads, c.spinUpMs / blocks.BudgetMs());
  }
}

TEST_F(EngineTest, AReadOf256SectorsClaimsNoneOfThem) {
  // Its count byte is 0: the drive is asked for nothing, and the buffer says so.
  const ReadSettings settings = SettingsOf(Preset::Burst);
  StartWithTracks({600}, settings);
  disc::TrackBuffer buffer = disc::TrackBuffer::WithRoomFor(256);
  SetRead(buffer, 10, 256);
  EXPECT_EQ(layer_->ReadCDAudioLBA(host.handle, &buffer), 1);
  EXPECT_EQ(buffer.length, 0u);
  SetRead(buffer, 10, 255);
  EXPECT_EQ(layer_->ReadCDAudioLBA(host.handle, &buffer), 1);
  EXPECT_EQ(buffer.length, 255 * kS);
}

}  // namespace
}  // namespace grab::testing
