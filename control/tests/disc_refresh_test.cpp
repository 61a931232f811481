// RefreshCD: first over a scripted disc layer, for the log, the error paths, the timer and the
// last track's check; then over the real layer and the virtual drive, for the track table of
// real disc layouts, the demo disc among them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/tests/control_fixture.h"
#include "disc/disc_layer.h"
#include "disc/tests/toc_replies.h"
#include "mmc/mmc.h"
#include "platform/testing/test_platform.h"
#include "sim/aspi_front_end.h"
#include "sim/aspi_provider.h"
#include "sim/disc.h"
#include "sim/testing/virtual_bus_rig.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace control {
namespace {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// Opens RefreshCD's log entry and, when the refresh gets past its first check, closes it too; a
// refresh refused because a track is being read writes just the opening one.
const std::string kSeparator(64, '_');

using Entry = disc::testing::TocReplyEntry;
constexpr uint8_t kAudio = disc::testing::kAudioControl;
constexpr uint8_t kData = disc::testing::kDataControl;

// An entry is control, track number and start sector. A track's length is the next entry's start
// minus its own, so a table needs the 0xAA lead-out entry to end its last track.
disc::CdToc Toc(uint8_t first, uint8_t last, const std::vector<Entry>& entries) {
  return disc::testing::TocReply(first, last, entries);
}

// Three audio tracks of 1500, 2500 and 5000 sectors.
disc::CdToc ThreeTracks() {
  // 1500 - 0, 4000 - 1500 and 9000 - 4000 give the three lengths; most cases below compare against
  // this table.
  return Toc(1, 3, {{kAudio, 1, 0}, {kAudio, 2, 1500}, {kAudio, 3, 4000}, {kAudio, 0xAA, 9000}});
}

std::vector<uint8_t> TrackInfo(uint8_t track, uint8_t session, uint32_t size) {
  return disc::testing::TrackInfoReply(track, session, size);
}

// Reads the track table through the public properties, as a host would: it selects each track and
// divides its samples by 588 to get sectors. It moves the current track and writes property lines
// to the log, so a test that matches the log exactly has to take its lines first. An empty table
// gives an empty vector.
std::vector<int32_t> TrackLengths(RipvaneControl& c) {
  std::vector<int32_t> lengths;
  const int32_t count = Read(c, &RipvaneControl::get_trackCount);
  for (int32_t n = 1; n <= count; ++n) {
    c.put_trackNum(n);
    lengths.push_back(Read(c, &RipvaneControl::get_trackSamples) /
                      static_cast<int32_t>(disc::kSamplesPerSector));
  }
  c.put_trackNum(1);
  return lengths;
}

// A control over the scripted layer, with a drive whose answers the test sets.
class RefreshTest : public ControlTest {
 protected:
  void SetUp() override {
    CreateWithTwoDrives();
    // Loading the manager answers with the field loads, unloading answers 1. The second argument
    // must be 0, the setting for pass-through; a call with another value matches no expectation
    // and fails the test.
    EXPECT_CALL(disc, ManageScsiManager(_, 0))
        .Times(AnyNumber())
        .WillRepeatedly([this](int r, int) { return r == 1 ? loads : 1; });
    // The lambda reads the field at the time of the call, so a test can change handle between two
    // refreshes without setting a new expectation. The other answers below work the same way.
    EXPECT_CALL(disc, OpenCdHandle(_)).Times(AnyNumber()).WillRepeatedly([this](auto) {
      return handle;
    });
    EXPECT_CALL(disc, CloseCdHandle(_)).Times(AnyNumber()).WillRepeatedly([this](auto h) {
      closed.push_back(h);
      return 1;
    });
    // Recorded so that a test can check that this parameter is set before the TOC is read, and
    // that a second read attempt does not set it again.
    EXPECT_CALL(disc, SetCdParameter(_, 0x24, 0))
        .Times(AnyNumber())
        .WillRepeatedly([this](auto...) {
          calls.push_back("lba");
          return 1;
        });
    EXPECT_CALL(disc, ReadToc(_, _)).Times(AnyNumber()).WillRepeatedly([this](auto, uint8_t* b) {
      calls.push_back("toc");
      ++tocReads;
      // A failing drive leaves a part of a reply behind.
      b[3] = 0x63;
      // Counts down once per read: 1 makes the first read fail and the second succeed, 2 makes
      // both attempts of one refresh fail. The answer 1 means success, 4 a failure.
      if (tocFailures > 0) {
        --tocFailures;
        return 4;
      }
      std::memcpy(b, toc.data(), toc.size());
      return 1;
    });
    // Returns the scripted layout whatever count it gets; the count is kept because it shows how
    // many TOC entries RefreshCD took as real.
    EXPECT_CALL(disc, ClassifyDisc(_, _)).Times(AnyNumber()).WillRepeatedly([this](auto, int n) {
      calls.push_back("classify");
      classified.push_back(n);
      return layout;
    });
    EXPECT_CALL(disc, ReadTrackInformation(_, _, _))
        .Times(AnyNumber())
        .WillRepeatedly([this](auto, int track, uint8_t* reply) {
          // The question is recorded before the lookup, so a track that has no scripted reply
          // still shows up as asked. Such a track answers 4 and leaves the caller's buffer as it
          // was.
          askedTrackInfo.push_back(track);
          auto it = trackInfo.find(track);
          if (it == trackInfo.end()) return 4;
          std::memcpy(reply, it->second.data(), it->second.size());
          return 1;
        });
  }

  void Refresh() { c().RefreshCD(); }

  // Answer to loading the ScsiManager; 0 plays a machine where none can be loaded.
  int loads = 1;
  disc::CdHandle handle = 3;
  disc::CdToc toc = ThreeTracks();
  // Number of TOC reads still to fail; it wears off by itself as reads come in.
  int tocFailures = 0;
  int layout = 1;
  // Replies by TOC track number; a track without an entry fails.
  std::map<int, std::vector<uint8_t>> trackInfo;
  int tocReads = 0;
  std::vector<std::string> calls;  // the TOC-side calls in order
  std::vector<int> classified;
  std::vector<int> askedTrackInfo;
  std::vector<disc::CdHandle> closed;
};

TEST_F(RefreshTest, AFullRefreshLogsEveryStepAndLeavesTheTableTheStateAndOneTimer) {
  devices.types = {{'D', platform::kDriveCdRom}};
  cdAudio.device = 41;
  cdAudio.length = 0x0D02;  // 2:13
  // The lock and the old error code are set beforehand so that the checks for 0 and NOERRORS prove
  // that the refresh cleared them.
  Access::SetMediaChangeLock(c(), 1);
  Access::SetLastErrorNum(c(), INVALIDPARAM);
  MarkLog();
  clock.ClearSleeps();
  Refresh();

  // Both "Last Track Byte" lines count sectors: 5000 is the TOC's length of track 3, and 9975 is
  // the device's 133 seconds times 75.
  EXPECT_THAT(
      LogLinesSinceMark(),
      ElementsAre(kSeparator, "Method RefreshCD:", "", "UnloadSCSI Manager", "Load SCSI Manager",
                  "Refresh CD Handle", "Release CD Handle", "Create CD Handle",
                  "Read CD TOC Structure", "Read TOC Successfull. Track Count: 3",
                  "Check for data tracks interleaved with audio tracks", "Result Track Count: 3",
                  "Last Track Byte: 5000",
                  "Check for last track size, if there No or wrong Lead-out.", "Load MCI",
                  "Unload MCI", "Last Track Byte(MCI): 9975", "",
                  "\tMethod RefreshCD complete. Current State: MEDIA IN", kSeparator));
  // The device's length replaces the TOC's 5000 for the last track alone; the earlier tracks are
  // bounded by the start of the next one and stay as they are.
  EXPECT_THAT(TrackLengths(c()), ElementsAre(1500, 2500, (2 * 60 + 13) * 75));
  EXPECT_EQ(Access::MediaState(c()), MediaIn);
  EXPECT_EQ(Access::MediaChangeLock(c()), 0);
  EXPECT_EQ(Access::LastErrorNum(c()), NOERRORS);
  EXPECT_EQ(Access::CdHandle(c()), 3);
  EXPECT_EQ(Access::DiscLayoutCode(c()), 1);
  // The parameter has to be set before the TOC is read, and the disc can be classified only once
  // the number of entries is known.
  EXPECT_THAT(calls, ElementsAre("lba", "toc", "classify"));
  EXPECT_THAT(closed, IsEmpty());  // there was no handle to release
  EXPECT_THAT(sinks.fired, IsEmpty());
  // The CD audio device: drive 1 is the first CD-ROM letter; TOC track 3; closed again.
  EXPECT_THAT(cdAudio.opened, ElementsAre('D'));
  EXPECT_THAT(cdAudio.queried, ElementsAre(3u));
  EXPECT_THAT(cdAudio.closed, ElementsAre(41u));
  EXPECT_EQ(Access::MciOpen(c()), 0);
  EXPECT_THAT(askedTrackInfo, IsEmpty());
  // The 500 ms pause of the reload is the only wait.
  EXPECT_THAT(clock.Sleeps(), ElementsAre(500u));
  // One live timer is not enough: its id must also be the one the control stored, or the control
  // could not stop it later.
  EXPECT_EQ(timers.LiveCount(), 1u);
  EXPECT_TRUE(timers.IsLive(Access::TimerId(c())));
}

TEST_F(RefreshTest, TheLastTrackCheckWithTheCdAudioDevice) {
  struct Case {
    const char* name;
    std::optional<uint32_t> device;
    std::optional<uint32_t> length;
    int32_t last;
    bool backToToc;
  };
  // The device packs minutes in the lowest byte, seconds in the next and frames in the third.
  // 0x3F0A01 is 1 minute, 10 seconds and 63 frames; the frames are dropped, leaving 70 * 75 = 5250
  // sectors. The limit is 5 * 75 = 375: 0x0500 just reaches it, while 0x0400 gives 300 and the
  // TOC's 5000 comes back.
  const Case cases[] = {
      {"MCI answers", 7, 0x0D02, 9975, false},
      {"frames are dropped", 7, 0x3F0A01, 70 * 75, false},
      {"exactly five seconds is believed", 7, 0x0500, 375, false},
      {"under five seconds is not", 7, 0x0400, 5000, true},
      {"zero is not", 7, 0, 5000, true},
      {"the query is refused", 7, std::nullopt, 5000, false},
      {"the device does not open", std::nullopt, std::nullopt, 5000, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    cdAudio = FakeCdAudio{};
    cdAudio.device = t.device;
    cdAudio.length = t.length;
    MarkLog();
    Refresh();
    EXPECT_THAT(TrackLengths(c()), ElementsAre(1500, 2500, t.last));
    const auto lines = LogLinesSinceMark();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Return to real last Track Byte"),
              t.backToToc ? 1 : 0);
    // The device's value is logged before it is judged, so a rejected 0x0400 still shows as 4 * 75
    // = 300 and a zero as 0. When there was no answer the line repeats the TOC length. The
    // optional is read just for the rejected rows, which have a value.
    EXPECT_THAT(lines, Contains("Last Track Byte(MCI): " +
                                std::to_string(t.backToToc ? *t.length / 256 % 256 * 75 : t.last)));
    EXPECT_EQ(cdAudio.queried.size(), t.device ? 1u : 0u);
    // A device that opened must be closed even when its query is refused; one that did not open is
    // neither queried nor closed.
    EXPECT_EQ(cdAudio.closed.size(), t.device ? 1u : 0u);
    EXPECT_EQ(Access::MciOpen(c()), 0);
  }
}

TEST_F(RefreshTest, TheCdAudioDeviceIsTheOneOfTheSelectedDrivesLetter) {
  struct Case {
    std::map<char, unsigned> types;
    int32_t driveNum;
    char letter;
  };
  const unsigned cd = platform::kDriveCdRom;
  // The drive number counts CD-ROM letters in alphabetical order and passes over other volumes: C
  // is skipped, so drive 1 is E and drive 2 is G. Where there is no such letter, Z is opened.
  const Case cases[] = {
      {{{'C', 3}, {'E', cd}, {'G', cd}}, 1, 'E'},
      {{{'C', 3}, {'E', cd}, {'G', cd}}, 2, 'G'},
      {{{'E', cd}}, 2, 'Z'},  // fewer CD-ROM letters than drives
      {{}, 1, 'Z'},
  };
  cdAudio.device = 1;
  for (const Case& t : cases) {
    devices.types = t.types;
    c().put_driveNum(t.driveNum);
    // The fake keeps adding to its list, so it is emptied to leave the one letter of this row.
    cdAudio.opened.clear();
    Refresh();
    EXPECT_THAT(cdAudio.opened, ElementsAre(t.letter)) << "drive " << t.driveNum;
  }
}

// Without the device's answer an enhanced disc's last audio track is measured by the drive;
// any other disc keeps its TOC length.
TEST_F(RefreshTest, WithoutTheCdAudioDeviceTheDrivesTrackSizeLeavesOutTheSessionGap) {
  // By the TOC, track 2 runs from 1500 to the data track at 15150, which is 13650 sectors. That
  // stretch takes in the gap between the sessions, so the audio is much shorter.
  const disc::CdToc enhanced =
      Toc(1, 3, {{kAudio, 1, 0}, {kAudio, 2, 1500}, {kData, 3, 15150}, {kData, 0xAA, 16000}});
  struct Case {
    const char* name;
    std::optional<uint32_t> mci;
    std::map<int, std::vector<uint8_t>> info;
    int32_t last;
    std::vector<int> asked;
  };
  // The drive is asked for the last audio track and then for the track after it, and its size
  // counts only if the two lie in different sessions. A reported 2290 sectors ends up as 2250, or
  // 30 seconds. A first question that fails ends the matter, hence {2} alone. A size of 300 is
  // under the five second limit of 375, so the TOC's 13650 stays.
  const Case cases[] = {
      {"enhanced disc",
       std::nullopt,
       {{2, TrackInfo(2, 1, 2290)}, {3, TrackInfo(3, 2, 850)}},
       2250,
       {2, 3}},
      {"MCI answers first",
       0x1E00,
       {{2, TrackInfo(2, 1, 2290)}, {3, TrackInfo(3, 2, 850)}},
       30 * 75,
       {}},
      {"one session",
       std::nullopt,
       {{2, TrackInfo(2, 1, 2290)}, {3, TrackInfo(3, 1, 850)}},
       13650,
       {2, 3}},
      {"no track information", std::nullopt, {}, 13650, {2}},
      {"under five seconds",
       std::nullopt,
       {{2, TrackInfo(2, 1, 300)}, {3, TrackInfo(3, 2, 850)}},
       13650,
       {2, 3}},
  };
  toc = enhanced;
  cdAudio.device = 5;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    cdAudio.length = t.mci;
    trackInfo = t.info;
    askedTrackInfo.clear();
    Refresh();
    EXPECT_THAT(TrackLengths(c()), ElementsAre(1500, t.last));
    EXPECT_THAT(askedTrackInfo, ElementsAreArray(t.asked));
  }
  // A last audio track that is the disc's last track has no gap after it: nothing is asked.
  toc = ThreeTracks();
  // With no answer from the device, the position of the last audio track is the one thing that
  // keeps the drive from being asked.
  cdAudio.length.reset();
  askedTrackInfo.clear();
  Refresh();
  EXPECT_THAT(askedTrackInfo, IsEmpty());
}

TEST_F(RefreshTest, TheWaysOutWithoutADisc) {
  struct Case {
    const char* name;
    int loads;
    disc::CdHandle handle;
    int tocFailures;
    // Codes of the Error events fired, which need not equal the code left in the control
    // afterwards, held in lastError.
    std::vector<int32_t> errors;
    int32_t lastError;
    int16_t lock;
    int16_t state;
    const char* line;
  };
  // Without a manager the refresh stops early: the lock and the state stay as the test set them.
  // The other two clear the lock and report NoMedia, but only the missing handle fires an event.
  // Two TOC failures are needed, because one would be made good by the second read.
  const Case cases[] = {
      {"no ScsiManager",
       0,
       3,
       0,
       {ASPIDRIVER},
       ASPIDRIVER,
       1,
       Undetermined,
       "No SCSI Manager Activated (ASPI or NTSPTI)!"},
      {"no CD handle",
       1,
       disc::kNoCdHandle,
       0,
       {INVALIDOPERATION},
       NOERRORS,
       0,
       NoMedia,
       "Error! Null CD Handle -- probably no disk. Current State: NOMEDIA."},
      {"TOC unreadable twice",
       1,
       3,
       2,
       {},
       NOERRORS,
       0,
       NoMedia,
       "Error! Can't read TOC -- probably no disk. Current State: NOMEDIA."},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // A disc was seen before: the table and the track number have to go.
    loads = 1;
    handle = 3;
    tocFailures = 0;
    Refresh();
    c().put_trackNum(2);
    loads = t.loads;
    handle = t.handle;
    tocFailures = t.tocFailures;
    // Values that a refresh changes on most ways out, so that a row expecting 1 and Undetermined
    // shows that they were left alone.
    Access::SetMediaChangeLock(c(), 1);
    Access::SetMediaState(c(), Undetermined);
    sinks.fired.clear();
    // The successful refresh above may have released the previous row's handle, and that must not
    // count for this one.
    closed.clear();
    // A sink that reads the code from its handler.
    std::vector<int32_t> seenInHandler;
    sinks.onFire = [&](EventId, const EventArgument&) {
      seenInHandler.push_back(Access::LastErrorNum(c()));
    };
    MarkLog();
    Refresh();
    // The handler refers to a vector that ends with this pass of the loop, so it has to be removed
    // before then.
    sinks.onFire = nullptr;
    const auto lines = LogLinesSinceMark();

    EXPECT_EQ(sinks.ErrorCodes(), t.errors);
    // With no CD handle the event carries INVALIDOPERATION while the stored code already reads
    // NOERRORS inside the handler. The missing manager, in contrast, has ASPIDRIVER stored by the
    // time its event fires.
    EXPECT_EQ(seenInHandler,
              t.errors.empty() ? std::vector<int32_t>{} : std::vector<int32_t>{t.lastError});
    EXPECT_EQ(Access::LastErrorNum(c()), t.lastError);
    EXPECT_EQ(Access::MediaChangeLock(c()), t.lock);
    EXPECT_EQ(Access::MediaState(c()), t.state);
    EXPECT_THAT(lines, Contains(t.line));
    EXPECT_THAT(lines, Not(Contains("\tMethod RefreshCD complete. Current State: MEDIA IN")));
    // The timer has to run after a failure too, and a repeated refresh must not add a second one.
    EXPECT_EQ(timers.LiveCount(), 1u);
    EXPECT_TRUE(timers.IsLive(Access::TimerId(c())));
    if (t.loads == 1) {
      // The released handle is not kept: its number is free for the next handle opened.
      EXPECT_EQ(Access::CdHandle(c()), disc::kNoCdHandle);
      EXPECT_THAT(closed, Contains(3));
    }
  }
  // The TOC case: read twice, 120 ms apart, then the manager reloaded; no track is left.
  Access::SetMediaChangeLock(c(), 0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackCount), 0);
  // The track number was put to 2 before the failure; with the table gone it reads 1 again.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), 1);
}

TEST_F(RefreshTest, ATocReadTheSecondTimeIsAsGoodAsTheFirst) {
  tocFailures = 1;
  MarkLog();
  clock.ClearSleeps();
  Refresh();
  EXPECT_THAT(LogLinesSinceMark(), Contains("Try Read TOC once again"));
  // The 500 ms belong to the manager's reload, the 120 ms lie between the two TOC reads.
  EXPECT_THAT(clock.Sleeps(), ElementsAre(500u, 120u));
  EXPECT_THAT(calls, ElementsAre("lba", "toc", "toc", "classify"));
  EXPECT_EQ(tocReads, 2);
  EXPECT_THAT(TrackLengths(c()), ElementsAre(1500, 2500, 5000));
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(RefreshTest, HostileTocsGiveBoundedTables) {
  // Starts 100 sectors apart with no 0xAA entry, filling the reply buffer completely, so a claim
  // of more tracks than fit has no lead-out to stop at.
  std::vector<Entry> hundred;
  for (int i = 0; i < disc::kTocEntryCapacity; ++i) {
    hundred.push_back({kAudio, static_cast<uint8_t>(i + 1), static_cast<uint32_t>(i) * 100});
  }
  struct Case {
    const char* name;
    disc::CdToc toc;
    int entries;
    int32_t trackCount;
    int16_t state;  // after Undetermined
  };
  // Claims of 255 and 256 tracks are both cut to 99. A last track below the first yields no
  // entries and leaves the state alone, though the closing log line is still written. A disc with
  // data only is a disc: one entry, no audio track, MediaIn.
  const Case cases[] = {
      {"last below first", Toc(9, 2, {{kAudio, 9, 0}, {kAudio, 0xAA, 100}}), 0, 0, Undetermined},
      {"255 tracks claimed", Toc(1, 255, hundred), 99, 99, MediaIn},
      {"tracks 0 to 255 claimed", Toc(0, 255, hundred), 99, 99, MediaIn},
      {"data only", Toc(1, 1, {{kData, 1, 0}, {kData, 0xAA, 20000}}), 1, 0, MediaIn},
  };
  cdAudio.device = 2;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    toc = t.toc;
    classified.clear();
    cdAudio.queried.clear();
    Access::SetMediaState(c(), Undetermined);
    MarkLog();
    Refresh();
    EXPECT_THAT(classified, ElementsAre(t.entries));
    EXPECT_EQ(Read(c(), &RipvaneControl::get_trackCount), t.trackCount);
    EXPECT_EQ(Access::MediaState(c()), t.state);
    EXPECT_THAT(LogLinesSinceMark(),
                Contains("\tMethod RefreshCD complete. Current State: MEDIA IN"));
    if (t.trackCount == 99) {
      // The last of them ends at the buffer's last entry, taken as the lead-out.
      EXPECT_EQ(TrackLengths(c()).back(), 100);
      EXPECT_THAT(cdAudio.queried, ElementsAre(99u));
    } else {
      // With no audio track there is no last track to measure, so the device is not asked.
      EXPECT_THAT(cdAudio.queried, IsEmpty());
    }
  }
}

TEST_F(RefreshTest, WhileATrackIsReadRefreshTouchesNothing) {
  Refresh();
  const uint32_t timer = Access::TimerId(c());
  const size_t kills = timers.KillCalls().size();
  // A different disc, one track of 300 sectors: had the refresh gone on, the table would show it.
  toc = Toc(1, 1, {{kAudio, 1, 0}, {kAudio, 0xAA, 300}});
  Access::SetGrabActive(c(), 1);
  MarkLog();
  Refresh();  // the strict layer would see any call; none is expected beyond the scripted ones
  Access::SetGrabActive(c(), 0);
  // The refusal comes right after the heading, with neither an error line nor the closing
  // separator.
  EXPECT_THAT(LogLinesSinceMark(), ElementsAre(kSeparator, "Method RefreshCD:", ""));
  // The one read belongs to the refresh before the grab.
  EXPECT_EQ(tocReads, 1);
  EXPECT_EQ(Access::TimerId(c()), timer);
  EXPECT_EQ(timers.KillCalls().size(), kills);
  EXPECT_THAT(TrackLengths(c()), ElementsAre(1500, 2500, 5000));
}

// A handler that refreshes in its turn, as a host answers an event, leaves one timer running.
TEST_F(RefreshTest, ARefreshFromTheErrorHandlerLeavesOneTimer) {
  struct Case {
    const char* name;
    int loads;
    disc::CdHandle handle;
  };
  const Case cases[] = {{"no ScsiManager", 0, 3}, {"no CD handle", 1, disc::kNoCdHandle}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    loads = t.loads;
    handle = t.handle;
    int depth = 0;
    sinks.onFire = [&](EventId id, const EventArgument&) {
      // Only the first Error event starts a nested refresh. That one finds a manager and a handle
      // and succeeds, then the outer refresh runs on to its end, where a second timer could be
      // left running.
      if (id != EventId::Error || depth++ > 0) return;
      loads = 1;
      handle = 4;
      c().RefreshCD();
    };
    Refresh();
    sinks.onFire = nullptr;
    EXPECT_EQ(timers.LiveCount(), 1u);
    EXPECT_TRUE(timers.IsLive(Access::TimerId(c())));
  }
}

// The way out without a ScsiManager asks for the timer once; the others keep asking.
TEST_F(RefreshTest, OnlyTheWayOutWithoutAScsiManagerAsksForTheTimerOnce) {
  struct Case {
    const char* name;
    int loads;
    bool timerAfterOneRefusal;
  };
  const Case cases[] = {{"no ScsiManager", 0, false}, {"a disc", 1, true}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    loads = t.loads;
    // Refuses the first request for a timer. The way without a manager gives up with id 0 and no
    // timer; a refresh with a disc asks a second time and gets one.
    timers.RefuseNext(1);
    // The list grows over the whole test, so the requests of this refresh are the difference.
    const size_t before = timers.SetCalls().size();
    Refresh();
    EXPECT_EQ(timers.SetCalls().size() - before, t.timerAfterOneRefusal ? 2u : 1u);
    EXPECT_EQ(timers.LiveCount(), t.timerAfterOneRefusal ? 1u : 0u);
    EXPECT_EQ(Access::TimerId(c()) != 0, t.timerAfterOneRefusal);
  }
}

// ---- over the real layer and the virtual drive ----

class RefreshOverVirtualDriveTest : public ::testing::Test,
                                    protected platform::testing::TestPlatform {
 protected:
  RefreshOverVirtualDriveTest() : TestPlatform(std::string("Normal")) {}
  // The control uses the layer by reference, so it goes first, and the layer goes before the rig
  // withdraws the provider under it. Left to the members' reverse order, the rig would be
  // destroyed ahead of the layer.
  ~RefreshOverVirtualDriveTest() override {
    control_.reset();
    layer_.reset();
    rig.Withdraw();
  }

  // The drive has to be in place before the control is built, because construction finds the
  // drives. A test that starts several discs resets control_ between them, so that two controls
  // never share the layer.
  void Start(std::shared_ptr<const sim::Disc> disc) {
    drive = rig.InstallDrive(clock, std::move(disc));
    control_ =
        std::make_unique<RipvaneControl>(ControlServices{platform, *layer_, monitor}, &sinks);
  }
  RipvaneControl& c() { return *control_; }

  // The order of these members matters: the platform is wired to the volumes and the audio device,
  // and the layer is built on the platform.
  sim::VirtualVolumes volumes;
  FakeCdAudio cdAudio;
  platform::Platform platform = Wire(volumes, {.cdAudio = &cdAudio});
  std::unique_ptr<disc::DiscLayer> layer_ = std::make_unique<disc::DiscLayer>(platform);
  MediaMonitorPointer monitor;
  RecordingSinks sinks;
  sim::testing::VirtualBusRig rig{&events, libraries};
  std::shared_ptr<sim::VirtualDrive> drive;
  std::unique_ptr<RipvaneControl> control_;
};

// Shifts the track numbers on a copy, leaving the shared disc as it was: with first 5, tracks 1 to
// 4 become 5 to 8.
std::shared_ptr<const sim::Disc> Renumbered(std::shared_ptr<const sim::Disc> disc, int first) {
  auto copy = std::make_shared<sim::Disc>(*disc);
  for (auto& t : copy->tracks) t.number += first - 1;
  return copy;
}

TEST_F(RefreshOverVirtualDriveTest, DiscLayouts) {
  auto audio = [](std::initializer_list<uint32_t> lengths) {
    sim::DiscBuilder b;
    for (uint32_t l : lengths) b.Audio(sim::Silence(), l);
    return b;
  };
  sim::DiscBuilder dataFirst;
  dataFirst.Data(sim::TrackKind::Mode1, 4000);
  // Eight tracks of 300 to 1000 sectors, numbered 2 to 9 after the data track. The device's 13
  // seconds then turn the last 1000 into 975.
  for (uint32_t l = 300; l < 1100; l += 100) dataFirst.Audio(sim::Silence(), l);
  sim::DiscBuilder tenThenData;
  for (int i = 0; i < 10; ++i) tenThenData.Audio(sim::Silence(), 750);
  tenThenData.Data(sim::TrackKind::Mode1, 3000);

  struct Case {
    const char* name;
    std::shared_ptr<const sim::Disc> disc;
    std::optional<uint32_t> mci;
    std::vector<int32_t> lengths;
    std::vector<uint32_t> queried;  // TOC track asked of the CD audio device
    int32_t layout;
  };
  // The device is asked by TOC number, not by the control's own count: on the disc that starts at
  // track 5, the control's fourth track is asked for as 8. A data-only disc asks nothing, although
  // the device has a length ready.
  const Case cases[] = {
      {"data only",
       sim::DiscBuilder().Data(sim::TrackKind::Mode1, 5000).Build(),
       0x1000,
       {},
       {},
       2},
      {"audio 1 to 10, then data track 11",
       tenThenData.Build(),
       0x1400,
       {750, 750, 750, 750, 750, 750, 750, 750, 750, 20 * 75},
       {10},
       2},
      {"data track 1, then audio 2 to 9",
       dataFirst.Build(),
       0x0D00,
       {300, 400, 500, 600, 700, 800, 900, 13 * 75},
       {9},
       2},
      {"first track 5, last 8",
       Renumbered(audio({500, 600, 700, 800}).Build(), 5),
       std::nullopt,
       {500, 600, 700, 800},
       {8},
       3},
      // On a single session a wrong lead-out is only caught by the CD audio device.
      {"single session without the device",
       audio({400, 900}).Build(),
       std::nullopt,
       {400, 900},
       {2},
       1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Start(t.disc);
    // The platform holds a pointer to this object, so it is reset in place rather than replaced.
    cdAudio = FakeCdAudio{};
    cdAudio.device = 9;
    cdAudio.length = t.mci;
    c().RefreshCD();
    EXPECT_THAT(sinks.fired, IsEmpty());
    EXPECT_EQ(Access::MediaState(c()), MediaIn);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_trackCount), static_cast<int32_t>(t.lengths.size()));
    EXPECT_THAT(TrackLengths(c()), ElementsAreArray(t.lengths));
    EXPECT_THAT(cdAudio.queried, ElementsAreArray(t.queried));
    EXPECT_EQ(Access::DiscLayoutCode(c()), t.layout);
    EXPECT_THAT(LogFileLines(files),
                Contains("\tMethod RefreshCD complete. Current State: MEDIA IN"));
    control_.reset();
  }
}

TEST_F(RefreshOverVirtualDriveTest, TheDemoDiscsLastAudioTrackEndsBeforeTheDataSession) {
  std::string error;
  auto demo = sim::LoadCueSheet(std::string(RIPVANE_DEMO_DISC_DIR) + "/demo.cue", &error);
  ASSERT_TRUE(demo) << error;
  Start(demo);
  c().RefreshCD();
  // Tracks of 5 s each; the second takes in the third's 1 s pregap. Without the device, the
  // drive's size of track 3 leaves out the 11,400 sectors to the data session.
  EXPECT_THAT(TrackLengths(c()), ElementsAre(375, 450, 375));
  EXPECT_EQ(Access::DiscLayoutCode(c()), 3);
  // Asked of the drive: track 3 itself and the data track after it.
  std::vector<std::string> trackInfo;
  for (const auto& record : drive->CommandLog()) {
    if (record.Opcode() == mmc::kReadTrackInformation) trackInfo.push_back(record.Hex());
  }
  // Just the last two are compared, since classifying the disc may send the same command earlier.
  // They differ in the track number alone, 03 and then 04.
  EXPECT_THAT(std::vector<std::string>(trackInfo.end() - 2, trackInfo.end()),
              ElementsAre("52 01 00 00 00 03 00 00 1C F0", "52 01 00 00 00 04 00 00 1C F0"));

  // A second refresh of the same disc gives the same table.
  c().RefreshCD();
  EXPECT_THAT(TrackLengths(c()), ElementsAre(375, 450, 375));
  EXPECT_EQ(timers.LiveCount(), 1u);
}

TEST_F(RefreshOverVirtualDriveTest, RefreshWhileATrackIsOpenSendsNothing) {
  Start(sim::DiscBuilder().Audio(sim::Silence(), 900).Build());
  c().RefreshCD();
  drive->ClearCommandLog();
  // With the disc gone, a refresh that went through would empty the table; the 900 sectors below
  // show that it did not.
  drive->Remove();
  Access::SetGrabActive(c(), 1);
  c().RefreshCD();
  Access::SetGrabActive(c(), 0);
  EXPECT_THAT(drive->CommandLog(), IsEmpty());
  EXPECT_THAT(TrackLengths(c()), ElementsAre(900));
}

// A host that answers every MediaChange with RefreshCD, as it is meant to, while the disc goes:
// one timer runs at every point, however the events nest. The refresh that finds no TOC lets the
// handle go, so the disc's return is seen by the host's next refresh, not by the monitor.
TEST_F(RefreshOverVirtualDriveTest, ARefreshInsideEveryMediaChangeLeavesOneTimer) {
  auto disc = sim::DiscBuilder().Audio(sim::Silence(), 900).Audio(sim::Silence(), 600).Build();
  Start(disc);
  c().RefreshCD();
  int changes = 0;
  sinks.onFire = [&](EventId id, const EventArgument&) {
    if (id != EventId::MediaChange) return;
    ++changes;
    c().RefreshCD();
    EXPECT_EQ(timers.LiveCount(), 1u) << "inside event " << changes;
  };
  drive->Remove();
  // Ticks the monitor until it notices the missing disc, four times at most, and stops at the
  // first event so that further ticks do not disturb the count of timers.
  for (int tick = 0; tick < 4 && changes == 0; ++tick) timers.FireAll();
  EXPECT_GE(changes, 1);
  EXPECT_EQ(timers.LiveCount(), 1u);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackCount), 0);

  drive->Insert(disc);
  timers.FireAll();
  // The handle was let go when the TOC could not be read, so this explicit refresh is what opens a
  // new one and fills the table again.
  c().RefreshCD();
  sinks.onFire = nullptr;
  EXPECT_EQ(timers.LiveCount(), 1u);
  EXPECT_TRUE(timers.IsLive(Access::TimerId(c())));
  EXPECT_THAT(TrackLengths(c()), ElementsAre(900, 600));
}

// A drive that answers READ TRACK INFORMATION for any track number it is asked about.
class EndlessTrackInformation final : public sim::ScsiTarget {
 public:
  explicit EndlessTrackInformation(std::shared_ptr<sim::VirtualDrive> drive) : drive_(drive) {}
  // Passes other commands to the real virtual drive and answers READ TRACK INFORMATION itself,
  // with the same reply for each track. No failure and no difference between tracks therefore ends
  // the caller's loop; its own limit has to.
  sim::ScsiOutcome Execute(const sim::ScsiCommand& command) override {
    if (command.cdb[0] != mmc::kReadTrackInformation) return drive_->Execute(command);
    ++asked;
    sim::ScsiOutcome outcome;
    if (command.data != nullptr) {
      std::memset(command.data, 0, command.dataLength);
      if (command.dataLength > 3) command.data[3] = 1;
    }
    outcome.transferred = command.dataLength;
    return outcome;
  }
  bool TakeMediaChanged() override { return drive_->TakeMediaChanged(); }
  int asked = 0;

 private:
  std::shared_ptr<sim::VirtualDrive> drive_;
};

TEST_F(RefreshOverVirtualDriveTest, ClassifyDiscAsksForNoMoreTracksThanATocCanList) {
  auto inner = rig.NewDrive(clock, sim::DiscBuilder().Audio(sim::Silence(), 900).Build());
  auto endless = std::make_shared<EndlessTrackInformation>(inner);
  rig.Add(endless);
  rig.Install();
  ASSERT_EQ(layer_->ManageScsiManager(1, 1), 1);
  disc::CdHandleRequest request;
  request.target = 1;
  request.readType = disc::CDRT_READ10;
  const disc::CdHandle handle = layer_->OpenCdHandle(&request);
  ASSERT_NE(handle, disc::kNoCdHandle);
  // 99 is the limit itself and must be asked in full; the larger counts, up to 1073741824, must
  // stop at the same 99 questions.
  for (int count : {99, 100, 255, 1 << 30}) {
    endless->asked = 0;
    EXPECT_EQ(layer_->ClassifyDisc(handle, count), 1) << count;
    EXPECT_EQ(endless->asked, 99) << count;
  }
  // The handle is closed while the manager that opened it is still loaded.
  layer_->CloseCdHandle(handle);
  layer_->ManageScsiManager(0, 1);
}

}  // namespace
}  // namespace control
