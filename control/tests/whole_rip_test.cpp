// Whole, offset-corrected grabs through the control's members, over the real disc layer and a
// virtual drive: every sector of every track per preset and per way out (WAV, raw, the track
// reader), with a drive whose reads go off the mark and with an unreadable tail; the read offset
// to the sample; the samples beyond either end of the disc; the checksums of the last grab; the
// AccurateRip lookup of the grabs over the loopback server.
#include "control/tests/whole_rip_fixture.h"
#include "grab/offset_reads.h"

namespace control {
namespace {

class WholeTrackTest : public WholeRipTest,
                       public ::testing::WithParamInterface<std::tuple<PresetCase, Way>> {};

TEST_P(WholeTrackTest, EverySectorOfEveryTrackAndItsChecksums) {
  const auto& [preset, way] = GetParam();
  Start(ThreeTracks());
  Preset(preset.preset);
  c().put_wholeTrack(kVariantTrue);
  EXPECT_EQ(Reported().crc, 0u) << "nothing grabbed yet";
  for (int32_t track = 1; track <= 3; ++track) {
    SCOPED_TRACE(track);
    const std::string audio = Grab(way, track);
    EXPECT_EQ(audio.size(), size_t{kLengths[track - 1]} * kS);
    EXPECT_TRUE(audio == Track(track)) << "the audio is not the disc's";
    const Sums want = ReferenceSums(audio, track == 1, track == 3);
    const Sums got = Reported();
    EXPECT_EQ(got.crc, want.crc);
    EXPECT_EQ(got.v1, want.v1);
    EXPECT_EQ(got.v2, want.v2);
    EXPECT_EQ(got.sum450, want.sum450);
    EXPECT_EQ(got.sum450 != 0, track == 2) << "only the middle track has a sector 450";
  }
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
}

// A synchronised preset on a drive whose reads start off the mark once the first block is in:
// every block joins the one before it, the last partial one included, so the track comes out
// without a gap or a repetition, and in full.
// (Plain reads join wherever they start: only the synchronised presets promise this.)
class WholeTrackOffTheMarkTest : public WholeTrackTest {};

TEST_P(WholeTrackOffTheMarkTest, ReadsOffTheMarkStillJoinToTheEnd) {
  const auto& [preset, way] = GetParam();
  Start(ThreeTracks());
  Preset(preset.preset);
  c().put_wholeTrack(kVariantTrue);
  bool jittering = false;
  const auto startJitter = [&] {
    if (!jittering) drive->SetJitter(300000, 40, 11);
    jittering = true;
  };
  sinks.onFire = [&](EventId id, const EventArgument&) {
    if (id == EventId::GrabBlock) startJitter();
  };
  c().put_trackNum(2);
  std::string audio;
  if (way == Way::Reader) {
    c().OpenTrack(2);
    startJitter();
    std::vector<int16_t> samples;
    for (int calls = 0; calls < 1000; ++calls) {
      c().ReadTrack(588 * 7, &samples);
      if (samples.empty()) break;
      audio += AsBytes(samples);
    }
    c().CloseTrack();
  } else {
    audio = Grab(way, 2);
  }
  ASSERT_EQ(audio.size(), size_t{kLengths[1]} * kS);
  // One run of the disc's bytes, the first block having been read on the mark.
  EXPECT_TRUE(audio == Track(2)) << "samples lost or repeated";
}

// The last sectors do not read: the block that holds them is given up like any other, here
// with SILENCE, and the track still comes out at its full length.
TEST_P(WholeTrackTest, AnUnreadableTailFollowsTheErrorAction) {
  const auto& [preset, way] = GetParam();
  Start(ThreeTracks());
  Preset(preset.preset);
  c().put_wholeTrack(kVariantTrue);
  c().put_grabOnErrorAction(SILENCE);
  c().put_grabOnErrorRetries(2);
  const uint32_t end = kStarts[1] + kLengths[1];
  drive->AddUnreadable(end - 2, end - 1);
  const std::string audio = Grab(way, 2);
  ASSERT_EQ(audio.size(), size_t{kLengths[1]} * kS);
  const std::string disc = Track(2);
  // Exact up to the given-up block, zeros from there on: at most one block, and the unreadable
  // sectors among them.
  size_t exact = 0;
  while (exact < audio.size() && audio[exact] == disc[exact]) ++exact;
  exact -= exact % kS;
  EXPECT_GE(exact, audio.size() - 26 * kS);
  EXPECT_LE(exact, audio.size() - 2 * kS);
  EXPECT_EQ(audio.find_first_not_of('\0', exact), std::string::npos);
}

std::string WholeTrackName(const ::testing::TestParamInfo<std::tuple<PresetCase, Way>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + Name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryPresetAndWay, WholeTrackTest,
                         ::testing::Combine(::testing::ValuesIn(kPresets),
                                            ::testing::Values(Way::Wav, Way::Raw, Way::Reader)),
                         WholeTrackName);
INSTANTIATE_TEST_SUITE_P(SynchronisedPresets, WholeTrackOffTheMarkTest,
                         ::testing::Combine(::testing::Values(kPresets[2], kPresets[3],
                                                              kPresets[4]),
                                            ::testing::Values(Way::Wav, Way::Raw, Way::Reader)),
                         WholeTrackName);

TEST(OffsetSplitTest, FloorsToWholeSectorsAndTheSamplesIntoTheNext) {
  struct Case {
    int32_t offset;
    int64_t sectors;
    uint32_t samples;
  } cases[] = {{0, 0, 0},      {48, 0, 48},     {667, 1, 79},    {1776, 3, 12},
               {-54, -1, 534}, {-589, -2, 587}, {-1164, -2, 12}, {-588, -1, 0}};
  for (const auto& c : cases) {
    const grab::OffsetSplit split = grab::SplitOffset(c.offset);
    EXPECT_EQ(split.sectors, c.sectors) << c.offset;
    EXPECT_EQ(split.samples, c.samples) << c.offset;
  }
}

// A drive with a read offset, corrected by the same readOffset: the middle track to the sample.
class ReadOffsetTest : public WholeRipTest,
                       public ::testing::WithParamInterface<std::tuple<int32_t, PresetCase, Way>> {
};

TEST_P(ReadOffsetTest, AGrabCorrectedByTheDrivesOffsetIsExact) {
  const auto& [offset, preset, way] = GetParam();
  Start(ThreeTracks());
  drive->SetReadOffset(offset);
  Preset(preset.preset);
  c().put_wholeTrack(kVariantTrue);
  c().put_readOffset(offset);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_readOffset), offset);
  const std::string audio = Grab(way, 2);
  EXPECT_TRUE(audio == Track(2)) << "not the disc's audio";
  // Uncorrected, the same drive is off by the offset.
  c().put_readOffset(0);
  EXPECT_FALSE(Grab(way, 2) == Track(2));
}

std::string OffsetName(const ::testing::TestParamInfo<std::tuple<int32_t, PresetCase, Way>>& info) {
  const int32_t o = std::get<0>(info.param);
  return (o < 0 ? "minus" + std::to_string(-o) : "plus" + std::to_string(o)) + "_" +
         std::get<1>(info.param).name + "_" + Name(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(PublishedOffsets, ReadOffsetTest,
                         ::testing::Combine(::testing::Values(6, 667, -589, -1164),
                                            ::testing::Values(kPresets[1], kPresets[3]),
                                            ::testing::Values(Way::Wav, Way::Reader)),
                         OffsetName);

// At the disc's first and last track a corrected read reaches before LBA 0 or into the
// lead-out. The drive hands those samples out only when the control may overread and the drive
// can; otherwise they are silence, and the log says how many.
TEST_F(WholeRipTest, SamplesBeyondTheDiscNeedOverreadAndADriveThatGivesThem) {
  struct Case {
    int32_t offset;
    int32_t track;
    bool controlOverreads;
    bool driveOverreads;
  } cases[] = {
      {-1164, 1, false, false}, {-1164, 1, true, false},  {-1164, 1, true, true},
      {667, 3, false, false},   {667, 3, true, false},    {667, 3, true, true},
      {667, 1, false, false},   {-1164, 3, false, false},
  };
  Start(ThreeTracks());
  c().put_wholeTrack(kVariantTrue);
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "offset " << k.offset << ", track " << k.track << ", overread "
                 << k.controlOverreads << "/" << k.driveOverreads);
    drive->SetReadOffset(k.offset);
    drive->SetOverread(k.driveOverreads);
    c().put_readOffset(k.offset);
    c().put_overread(k.controlOverreads ? kVariantTrue : kVariantFalse);
    MarkLog();
    const std::string audio = Grab(Way::Wav, k.track);
    // Sample p of the track needs the drive's sample at p + offset from the track's start.
    const int64_t first = int64_t{kStarts[k.track - 1]} * 588;
    std::string expected = Track(k.track);
    int64_t silent = 0;
    const bool delivered = k.controlOverreads && k.driveOverreads;
    for (int64_t p = 0; p < int64_t{kLengths[k.track - 1]} * 588; ++p) {
      const int64_t at = first + p + k.offset;
      if (!delivered && (at < 0 || at >= int64_t{kDiscEnd} * 588)) {
        expected.replace(static_cast<size_t>(p) * 4, 4, 4, '\0');
        ++silent;
      }
    }
    EXPECT_TRUE(audio == expected);
    const std::string line = "Samples outside the disc given as silence: ";
    bool logged = false;
    for (const auto& l : LogLinesSinceMark()) logged |= l.rfind(line, 0) == 0;
    EXPECT_EQ(logged, silent > 0);
    if (silent > 0) {
      EXPECT_NE(LineSinceMark(line + std::to_string(silent)), -1);
    }
  }
}

TEST_F(WholeRipTest, TheNewSettingsCheckTheirValuesAndWaitForTheGrab) {
  Start(ThreeTracks());
  // What a control starts with: today's grabs, and the database's own server.
  int16_t flag = 1;
  c().get_wholeTrack(&flag);
  EXPECT_EQ(flag, kVariantFalse);
  flag = 1;
  c().get_overread(&flag);
  EXPECT_EQ(flag, kVariantFalse);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_readOffset), 0);
  std::string server;
  c().get_accurateRipServer(&server);
  EXPECT_EQ(server, "www.accuraterip.com");
  EXPECT_EQ(Read(c(), &RipvaneControl::get_accurateRipPort), 80);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_accurateRipTimeOut),
            Read(c(), &RipvaneControl::get_cddbTimeOut));
  for (auto get :
       {&RipvaneControl::get_lastGrabCRC32, &RipvaneControl::get_lastGrabAccurateRipV1,
        &RipvaneControl::get_lastGrabAccurateRipV2, &RipvaneControl::get_lastGrabAccurateRip450}) {
    EXPECT_EQ(Read(c(), get), 0);
  }
  for (int32_t port : {0, 65536, -1}) {
    sinks.fired.clear();
    c().put_accurateRipPort(port);
    EXPECT_EQ(sinks.ErrorCodes(), std::vector<int32_t>{INVALIDPARAM}) << port;
  }
  EXPECT_EQ(Read(c(), &RipvaneControl::get_accurateRipPort), 80);
  struct Case {
    int32_t value;
    bool taken;
  } offsets[] = {{-88200, true}, {88200, true},  {-5880, true},
                 {5880, true},   {88201, false}, {-88201, false}};
  for (const auto& k : offsets) {
    sinks.fired.clear();
    c().put_readOffset(0);
    c().put_readOffset(k.value);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_readOffset), k.taken ? k.value : 0) << k.value;
    EXPECT_EQ(sinks.ErrorCodes().empty(), k.taken) << k.value;
  }
  // Booleans as the others: only VARIANT_TRUE is true.
  c().put_wholeTrack(1);
  c().get_wholeTrack(&flag);
  EXPECT_EQ(flag, kVariantFalse);
  c().put_overread(kVariantTrue);
  c().get_overread(&flag);
  EXPECT_EQ(flag, kVariantTrue);
  // While a track is open they stay as they are.
  c().put_readOffset(6);
  c().OpenTrack(1);
  c().put_readOffset(12);
  c().put_wholeTrack(kVariantTrue);
  c().CloseTrack();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_readOffset), 6);
  c().get_wholeTrack(&flag);
  EXPECT_EQ(flag, kVariantFalse);
}

// The track reader sums what it hands out from the track's first sample; a seek elsewhere ends
// the sums, one back to the start begins them again.
TEST_F(WholeRipTest, TheReadersSumsFollowItsSeeks) {
  Start(ThreeTracks());
  c().put_wholeTrack(kVariantTrue);
  const std::string track = Track(2);
  const Sums want = ReferenceSums(track, false, false);
  c().OpenTrack(2);
  std::vector<int16_t> samples;
  c().ReadTrack(588, &samples);
  EXPECT_EQ(Reported().crc, ReferenceSums(track.substr(0, 588 * 4), false, false).crc)
      << "the sums of what was handed out so far";
  int32_t position = 0;
  c().SeekTrack(1000, BEGIN_POS, &position);
  EXPECT_EQ(Reported().crc, 0u) << "a seek ends them";
  c().ReadTrack(588, &samples);
  EXPECT_EQ(Reported().crc, 0u) << "no sums from the middle of the track";
  c().SeekTrack(0, BEGIN_POS, &position);
  std::string audio;
  for (int calls = 0; calls < 1000; ++calls) {
    c().ReadTrack(5000, &samples);
    if (samples.empty()) break;
    audio += AsBytes(samples);
  }
  c().CloseTrack();
  ASSERT_TRUE(audio == track);
  EXPECT_EQ(Reported().crc, want.crc);
  EXPECT_EQ(Reported().v2, want.v2);
}

TEST_F(AccurateRipLookupTest, TheDiscsIdsComeWithTheRefresh) {
  std::string text;
  c().get_accurateRipDiscId(&text);
  EXPECT_EQ(text, ids_.Text());
  c().get_musicBrainzDiscId(&text);
  EXPECT_EQ(text, musicBrainz_);
  EXPECT_EQ(text.size(), 28u);
}

TEST_F(AccurateRipLookupTest, WholeGrabsMatchTheEntryByBothVersions) {
  WriteEntry({3});
  EXPECT_EQ(Confidence(1, 1), -1) << "not looked up yet";
  for (int32_t t = 1; t <= 3; ++t) Grab(t == 2 ? Way::Reader : Way::Wav, t);
  ASSERT_TRUE(Lookup());
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  EXPECT_EQ(server_->Requests().size(), 1u);
  EXPECT_THAT(server_->Requests().front(), ::testing::HasSubstr("GET " + ids_.UrlPath() + " "));
  EXPECT_EQ(Confidence(1, 1), 11);
  EXPECT_EQ(Confidence(2, 1), 12);
  EXPECT_EQ(Confidence(1, 2), 3);
  EXPECT_EQ(Confidence(2, 2), 3);
  EXPECT_EQ(Confidence(3, 1), 0) << "the disc is known, the rip of track 3 is not";
  EXPECT_EQ(Confidence(3, 2), 0);
  // Arguments outside the disc or the versions are refused.
  for (const auto& [track, version] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 3}}) {
    sinks.fired.clear();
    EXPECT_EQ(Confidence(track, version), -7);
    EXPECT_EQ(sinks.ErrorCodes(), std::vector<int32_t>{INVALIDPARAM});
  }
  // A new refresh forgets the entry and the grabs.
  c().RefreshCD();
  EXPECT_EQ(Confidence(1, 1), -1);
}

TEST_F(AccurateRipLookupTest, AGrabThatIsNotWholeMatchesNothing) {
  WriteEntry();
  c().put_wholeTrack(kVariantFalse);
  Grab(Way::Wav, 2);
  ASSERT_TRUE(Lookup());
  EXPECT_EQ(Confidence(2, 1), 0);
  EXPECT_EQ(Confidence(1, 1), 0) << "never grabbed";
}

TEST_F(AccurateRipLookupTest, FailuresReportAClearErrorAndKeepNothing) {
  struct Case {
    const char* what;
    bool entry;
    cddb::testing::AccurateRipServeMode mode;
    int32_t error;
    const char* logged;
  } cases[] = {
      {"not in the database", false, cddb::testing::AccurateRipServeMode::Normal, NOERRORS,
       "The disc is not in the AccurateRip database."},
      {"truncated", true, cddb::testing::AccurateRipServeMode::Truncated, FORMATFILE,
       "AccurateRip lookup failed: "},
      {"HTML", true, cddb::testing::AccurateRipServeMode::Html, FORMATFILE,
       "AccurateRip lookup failed: "},
      {"silent", true, cddb::testing::AccurateRipServeMode::Silent, BUSY,
       "AccurateRip lookup failed: "},
  };
  Grab(Way::Wav, 1);
  // Long enough for a loaded machine: the socket calls wait in real time for what is left of
  // it, so a short one could fail a good answer that is merely slow to come.
  c().put_accurateRipTimeOut(2000);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove(folder_ / ids_.FileName());
    if (k.entry) WriteEntry();
    // A good lookup first: a failed one must not leave its entry behind.
    server_->SetMode(cddb::testing::AccurateRipServeMode::Normal);
    if (k.entry) {
      ASSERT_TRUE(Lookup());
    }
    server_->SetMode(k.mode);
    MarkLog();
    // The time-out is measured on the control's clock: while the server keeps silent, the
    // virtual clock follows the real one, a little ahead of it, so that the exchange's own
    // deadline has passed by the time the socket's real-time wait gives up, however loaded the
    // machine is.
    std::atomic<bool> done{false};
    std::thread ticker([&] {
      const auto start = std::chrono::steady_clock::now();
      int64_t advanced = 0;
      while (k.mode == cddb::testing::AccurateRipServeMode::Silent && !done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int64_t real = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        const int64_t target = real + 100;
        if (target > advanced) {
          lockedClock.Sleep(static_cast<uint32_t>(target - advanced));
          advanced = target;
        }
      }
    });
    EXPECT_FALSE(Lookup());
    done = true;
    ticker.join();
    EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), k.error);
    EXPECT_EQ(sinks.ErrorCodes(),
              k.error == NOERRORS ? std::vector<int32_t>{} : std::vector<int32_t>{k.error});
    bool logged = false;
    for (const auto& line : LogLinesSinceMark()) logged |= line.rfind(k.logged, 0) == 0;
    EXPECT_TRUE(logged) << k.logged;
    EXPECT_EQ(Confidence(1, 1), -1);
  }
}

TEST_F(AccurateRipLookupTest, NoLookupWithoutADiscOrDuringAGrab) {
  WriteEntry();
  c().OpenTrack(1);
  EXPECT_FALSE(Lookup());
  EXPECT_EQ(sinks.ErrorCodes(), std::vector<int32_t>{INVALIDOPERATION});
  c().CloseTrack();
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace control
