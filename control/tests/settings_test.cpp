// The grab and CDDB settings, and the guards of the members whose work lands later.
#include "control/tests/control_fixture.h"

namespace control {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Pointee;
using ::testing::Return;

using SettingsTest = ControlTest;

// Drives settings and guards through the public members of a control whose disc layer is a strict
// mock, then reads the outcome back from getters, Access, fired events, log lines and recorded
// sleeps. Here each preset must load its whole row and swap the handle: the old one is closed, a
// pause follows, and a new one is opened with the row's overlap and compare frames. Handles count
// up from 1, so SECURE closes 1 and opens 2.
TEST_F(SettingsTest, EachPresetSetsItsRowAndReopensTheHandleWithIt) {
  CreateWithTwoDrives();
  const struct {
    int32_t preset;
    int16_t n;
    uint8_t k, j;
    int16_t sync;
    int32_t retries, spinUp, speed;
  } rows[] = {
      {SYNCH, 26, 3, 1, 1, 85, 3000, 24},
      {SECURE, 26, 13, 13, 1, 85, 3000, 16},
      {PARANOID, 6, 3, 3, 1, 85, 0, 1},
      {BURST, 26, 0, 0, 0, 5, 1000, 32},
  };
  disc::CdHandle handle = 0;
  for (const auto& row : rows) {
    // The first row starts without a handle, so no close is expected; from the second row on, the
    // handle opened by the row before must be closed exactly once.
    if (handle != 0) EXPECT_CALL(disc, CloseCdHandle(handle)).WillOnce(Return(1));
    EXPECT_CALL(disc,
                OpenCdHandle(Pointee(AllOf(Field(&disc::CdHandleRequest::overlapFrames, row.k),
                                           Field(&disc::CdHandleRequest::compareFrames, row.j)))))
        .WillOnce(Return(handle + 1));
    // Drops the sleeps of earlier rows, so the check for a single 300 ms pause sees this row's
    // reopening alone.
    clock.ClearSleeps();
    c().put_grabModePreset(row.preset);
    ::testing::Mock::VerifyAndClearExpectations(&disc);
    // Verifying the mock also removed the standing expectations for these two calls. They are put
    // back because the getters and the next row may still make them, and the strict mock would
    // fail on them.
    EXPECT_CALL(disc, SetLayerLogFile(_)).Times(::testing::AnyNumber());
    EXPECT_CALL(disc, IsScsiManagerHealthy())
        .Times(::testing::AnyNumber())
        .WillRepeatedly(Return(1));
    ++handle;
    EXPECT_EQ(Access::CdHandle(c()), handle);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_grabModePreset), row.preset);
    EXPECT_EQ(Access::FramesPerRead(c()), row.n);
    EXPECT_EQ(Access::SyncMode(c()), row.sync);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_grabOnErrorRetries), row.retries);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_driveSpinUpTime), row.spinUp);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_driveSpeed), row.speed);
    EXPECT_THAT(clock.Sleeps(), ElementsAre(300u)) << "the pause before the new handle";
  }
  // None of them touched the safe mode or the error action.
  EXPECT_EQ(ReadFlag(c(), &RipvaneControl::get_grabSafeMode), kVariantTrue);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_grabOnErrorAction), CUT);
}

// Only PLAY switches safe mode off, and BURST, applied second, does not switch it on again. The
// final state is therefore a mix: safe mode, its times and the error action stay as PLAY left
// them, while the retries match BURST's row.
TEST_F(SettingsTest, PlayTurnsSafeModeOffAndBurstLeavesItOff) {
  CreateWithTwoDrives();
  // PLAY opens handle 1; BURST closes it and opens handle 2. Handle 2 is never expected to be
  // closed within the test body.
  EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(1)).WillOnce(Return(2));
  EXPECT_CALL(disc, CloseCdHandle(1)).WillOnce(Return(1));
  c().put_grabModePreset(PLAY);
  c().put_grabModePreset(BURST);
  EXPECT_EQ(ReadFlag(c(), &RipvaneControl::get_grabSafeMode), kVariantFalse);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_sfmdGrabTime), 0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_sfmdCoolDownTime), 0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_grabOnErrorAction), SILENCE);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_grabOnErrorRetries), 5);
}

// No open or close is expected on the disc layer, so a rejected preset that still reopened the
// handle would fail the test at once. Each bad value must fire one error, store the code and log
// its line.
TEST_F(SettingsTest, AnUnknownPresetIsRejectedWithoutTouchingTheHandle) {
  CreateWithTwoDrives();
  GiveHandle(3);
  for (int32_t bad : {-1, 5, 100}) {
    // Cleared for each value, so the check below proves one error per call and not a running
    // total.
    sinks.fired.clear();
    MarkLog();
    c().put_grabModePreset(bad);
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDPARAM)) << bad;
    EXPECT_EQ(Access::LastErrorNum(c()), INVALIDPARAM);
    EXPECT_EQ(LogLinesSinceMark().back(), "Wrong param!");
  }
  // No valid preset was put in this test, so BURST is what a new control reports, unchanged by the
  // three rejected values.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_grabModePreset), BURST);
  EXPECT_EQ(Access::CdHandle(c()), 3);
}

// The accepted range is 0 to 254, both ends included; 255 and -1 are the nearest values outside
// it. The getter must return an accepted value as put, and a rejected one must fire INVALIDPARAM
// without being stored.
TEST_F(SettingsTest, RetriesOutsideTheRangeAreRejected) {
  CreateWithTwoDrives();
  const struct {
    int32_t put;
    bool accepted;
  } cases[] = {{0, true}, {254, true}, {85, true}, {255, false}, {-1, false}};
  for (const auto& test : cases) {
    sinks.fired.clear();
    c().put_grabOnErrorRetries(test.put);
    if (test.accepted) {
      EXPECT_EQ(Read(c(), &RipvaneControl::get_grabOnErrorRetries), test.put);
      EXPECT_THAT(sinks.fired, IsEmpty()) << test.put;
    } else {
      EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDPARAM)) << test.put;
      EXPECT_NE(Read(c(), &RipvaneControl::get_grabOnErrorRetries), test.put);
    }
  }
}

// 9 is stored as given and no running grab blocks the change. The grab flag is set by hand and
// cleared again before the control is torn down.
TEST_F(SettingsTest, ErrorActionTakesAnyValueEvenDuringAGrab) {
  CreateWithTwoDrives();
  Access::SetGrabActive(c(), 1);
  c().put_grabOnErrorAction(9);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_grabOnErrorAction), 9);
  Access::SetGrabActive(c(), 0);
}

// The steps build on each other: switching off zeroes both times, switching on leaves them at
// zero, and only SetSafeModeParams with two positive values fills them again. A pair such as 0 and
// 5 is dropped without an error event.
TEST_F(SettingsTest, SafeModeOffClearsTheTimesAndOnDoesNotRestoreThem) {
  CreateWithTwoDrives();
  MarkLog();
  // VARIANT_TRUE is -1, so a plain 1 does not count as true here.
  c().put_grabSafeMode(1);  // not VARIANT_TRUE: off
  EXPECT_EQ(ReadFlag(c(), &RipvaneControl::get_grabSafeMode), kVariantFalse);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_sfmdGrabTime), 0);
  c().put_grabSafeMode(kVariantTrue);
  EXPECT_EQ(ReadFlag(c(), &RipvaneControl::get_grabSafeMode), kVariantTrue);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_sfmdCoolDownTime), 0);
  c().SetSafeModeParams(0, 5);  // both must be above 0
  EXPECT_EQ(Read(c(), &RipvaneControl::get_sfmdGrabTime), 0);
  c().SetSafeModeParams(1000, 200);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_sfmdGrabTime), 1000);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_sfmdCoolDownTime), 200);
  EXPECT_THAT(LogLinesSinceMark(), IsEmpty()) << "the safe-mode members write no log lines";
  EXPECT_THAT(sinks.fired, IsEmpty());
}

// Unlike a bad preset, which also stores its code, a bad time-out only fires the event.
TEST_F(SettingsTest, ANegativeCddbTimeOutFiresErrorWithoutStoringAnything) {
  CreateWithTwoDrives();
  // A different code is planted first, so that an overwrite by INVALIDPARAM would show below.
  Access::SetLastErrorNum(c(), FILEACCESS);
  c().put_cddbTimeOut(-1);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDPARAM));
  EXPECT_EQ(Access::LastErrorNum(c()), FILEACCESS);
  // 4000 is the value a new control starts with; 0 is accepted, so only negative values are
  // refused.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cddbTimeOut), 4000);
  c().put_cddbTimeOut(0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cddbTimeOut), 0);
}

// The same two puts run through four text properties by way of member pointers. Text of 100
// characters is cut to its first 80 without an error event, so a caller learns of the cut only by
// reading the value back.
TEST_F(SettingsTest, CddbSettingsKeepTheirTextUpToEightyCharacters) {
  CreateWithTwoDrives();
  const std::string long_text(100, 'x');
  using R = RipvaneControl;
  const struct {
    void (R::*put)(const std::string&);
    void (R::*get)(std::string*);
  } props[] = {{&R::put_cddbServerAddress, &R::get_cddbServerAddress},
               {&R::put_cddbAgentName, &R::get_cddbAgentName},
               {&R::put_cddbUserEMail, &R::get_cddbUserEMail},
               {&R::put_cddbCGIScript, &R::get_cddbCGIScript}};
  for (const auto& prop : props) {
    (c().*prop.put)("some user@host.example");
    EXPECT_EQ(ReadText(c(), prop.get), "some user@host.example");
    (c().*prop.put)(long_text);
    EXPECT_EQ(ReadText(c(), prop.get), std::string(80, 'x'));
  }
  c().put_cddbServerHTTPPort(0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cddbServerHTTPPort), 0);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(SettingsTest, CddbResultsShowOnlyWhileValidAndTitleFollowsTrackNum) {
  CreateWithTwoDrives();
  // Twelve tracks are set up so that track 12 exists when it is selected below.
  Access::SetAudioTracks(c(), std::vector<int32_t>(12, 100));
  std::vector<std::string> titles;
  for (int i = 1; i <= 12; ++i) titles.push_back("Title " + std::to_string(i));
  Access::SetCddbResults(c(), "Artist", "Album", "rock", titles);
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_cddbInfoArtist), "Artist");
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_cddbInfoAlbum), "Album");
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_cddbInfoGenre), "rock");
  // Track numbers count from 1 and the vector from 0, so track 12 shows titles[11], "Title 12".
  c().put_trackNum(12);
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_cddbInfoTitle), "Title 12");
}

TEST_F(SettingsTest, CdTypeWithNoMediaIsUnrecognizedWithoutTheDrive) {
  CreateWithTwoDrives();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cdType), YELLOWBOOK) << "layout code 0, no audio track";
  // With no media the answer comes before any question to the drive; the strict disc layer has no
  // expectation that would allow one.
  Access::SetMediaState(c(), NoMedia);
  MarkLog();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cdType), UNRECOGNIZED);
  EXPECT_THAT(LogLinesSinceMark(),
              ElementsAre("GetCDType Property", "No Media! GetCDType Property end.", ""));
}

// With the manager not loaded the id is 0 and ASPIDRIVER is fired. The next test has the manager
// but no handle: again 0, but with no event.
TEST_F(SettingsTest, CdIdChecksManagerAndHandleFirst) {
  Create({MakeDrive(0, 1, 0, "D")}, /*loaded=*/0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cdID), 0);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(ASPIDRIVER));
}

TEST_F(SettingsTest, CdIdWithoutAHandleIsZeroAndUnreported) {
  CreateWithTwoDrives();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cdID), 0);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(SettingsTest, GetCddbInfoReportsItsGuardsAndAnswersFalse) {
  CreateWithTwoDrives();
  // Preset to true before each call, so that the false read afterwards must have been written by
  // the refused call.
  int16_t found = kVariantTrue;
  c().GetCDDBInfo(ALL, &found);
  EXPECT_EQ(found, kVariantFalse);
  // The second refusal comes with the media-change lock set. The events are not cleared in
  // between, so the final check counts one per call.
  Access::SetMediaChangeLock(c(), 1);
  found = kVariantTrue;
  c().GetCDDBInfo(ALL, &found);
  EXPECT_EQ(found, kVariantFalse);
  Access::SetMediaChangeLock(c(), 0);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION, INVALIDOPERATION));
}

// With two tracks, 0 and 3 are the nearest numbers outside the valid 1 to 2.
TEST_F(SettingsTest, TrackReaderMembersWithoutAnOpenTrack) {
  CreateWithTwoDrives();
  Access::SetAudioTracks(c(), {100, 200});
  // OpenTrack's range check.
  for (int32_t bad : {0, 3}) {
    sinks.fired.clear();
    c().OpenTrack(bad);
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDPARAM)) << bad;
  }
  // ReadTrack hands out an empty array and clears the code; Seek and Close refuse.
  sinks.fired.clear();
  std::vector<int16_t> samples = {1, 2, 3};
  Access::SetLastErrorNum(c(), INVALIDPARAM);
  c().ReadTrack(100, &samples);
  EXPECT_THAT(samples, IsEmpty());
  EXPECT_EQ(Access::LastErrorNum(c()), NOERRORS);
  // 77 is a marker: a refused SeekTrack leaves the caller's position as it was. The three errors
  // below belong to SeekTrack, CloseTrack and CancelGrab, in that order.
  int32_t position = 77;
  c().SeekTrack(10, BEGIN_POS, &position);
  EXPECT_EQ(position, 77);
  c().CloseTrack();
  c().CancelGrab();
  EXPECT_THAT(sinks.ErrorCodes(),
              ElementsAre(INVALIDOPERATION, INVALIDOPERATION, INVALIDOPERATION));
}

// The call logs its heading and returns. Unlike the refused track members, it fires no error, so
// the log is the only trace of it.
TEST_F(SettingsTest, RefreshCdDuringAGrabChangesNothing) {
  CreateWithTwoDrives();
  Access::SetGrabActive(c(), 1);
  MarkLog();
  c().RefreshCD();  // the strict disc layer fails on any call
  EXPECT_THAT(LogLinesSinceMark(), ElementsAre(std::string(64, '_'), "Method RefreshCD:", ""));
  EXPECT_THAT(sinks.fired, IsEmpty());
  Access::SetGrabActive(c(), 0);
}

}  // namespace
}  // namespace control
