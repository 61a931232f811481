// The member skeleton's guards, ReportError and the six event-firing operations.
#include <functional>
#include <stdexcept>

#include "control/tests/control_fixture.h"

namespace control {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using GuardTest = ControlTest;

// A read of any kind, writing a sentinel-comparable result.
struct Read {
  const char* name;
  // Returns true when the getter left its out value alone. A getter that wrote a value equal to
  // the sentinel would also count as untouched, so a sentinel has to be something the getter would
  // not plausibly return.
  std::function<bool(RipvaneControl&)> untouched;  // reads, and says whether the out value held
};

// T is deduced from both the getter's pointer and the sentinel, so the two types must match
// exactly. A string literal passed straight in for a string getter would not compile, which is why
// the caller holds its sentinels in typed variables.
template <class T>
Read ReadOf(const char* name, void (RipvaneControl::*get)(T*), T sentinel) {
  // The getter and the sentinel are captured by copy, so the returned Read stays usable after this
  // call and after the sentinels in EveryRead have gone.
  return {name, [get, sentinel](RipvaneControl& r) {
            // A fresh copy on each call, so one run cannot influence the next.
            T value = sentinel;
            (r.*get)(&value);
            return value == sentinel;
          }};
}

// The table is kept by hand: a getter that is not added here is not covered by the lock test.
std::vector<Read> EveryRead() {
  using R = RipvaneControl;
  // One sentinel per out type: 0x5A5A is 23130 and 0x1234 is 4660, neither of them zero or a flag
  // value.
  const int32_t n = 0x5A5A;
  const int16_t b = 0x1234;
  const std::string s = "sentinel";
  return {
      ReadOf("driveNum", &R::get_driveNum, n),
      ReadOf("driveCount", &R::get_driveCount, n),
      ReadOf("driveName", &R::get_driveName, s),
      ReadOf("driveLetter", &R::get_driveLetter, s),
      ReadOf("driveReadType", &R::get_driveReadType, n),
      ReadOf("driveSpeed", &R::get_driveSpeed, n),
      ReadOf("driveSpinUpTime", &R::get_driveSpinUpTime, n),
      ReadOf("driveLockCDTrayDuringGrab", &R::get_driveLockCDTrayDuringGrab, b),
      ReadOf("cdType", &R::get_cdType, n),
      ReadOf("cdID", &R::get_cdID, n),
      ReadOf("grabModePreset", &R::get_grabModePreset, n),
      ReadOf("grabOnErrorAction", &R::get_grabOnErrorAction, n),
      ReadOf("grabOnErrorRetries", &R::get_grabOnErrorRetries, n),
      ReadOf("grabUseExternalASPI", &R::get_grabUseExternalASPI, b),
      ReadOf("grabSafeMode", &R::get_grabSafeMode, b),
      ReadOf("trackNum", &R::get_trackNum, n),
      ReadOf("trackCount", &R::get_trackCount, n),
      ReadOf("trackDuration", &R::get_trackDuration, n),
      ReadOf("trackSamples", &R::get_trackSamples, n),
      ReadOf("cddbTimeOut", &R::get_cddbTimeOut, n),
      ReadOf("cddbServerAddress", &R::get_cddbServerAddress, s),
      ReadOf("cddbAgentName", &R::get_cddbAgentName, s),
      ReadOf("cddbServerHTTPPort", &R::get_cddbServerHTTPPort, n),
      ReadOf("cddbUserEMail", &R::get_cddbUserEMail, s),
      ReadOf("cddbCGIScript", &R::get_cddbCGIScript, s),
      ReadOf("cddbInfoArtist", &R::get_cddbInfoArtist, s),
      ReadOf("cddbInfoAlbum", &R::get_cddbInfoAlbum, s),
      ReadOf("cddbInfoGenre", &R::get_cddbInfoGenre, s),
      ReadOf("cddbInfoTitle", &R::get_cddbInfoTitle, s),
      ReadOf("sfmdGrabTime", &R::get_sfmdGrabTime, n),
      ReadOf("sfmdCoolDownTime", &R::get_sfmdCoolDownTime, n),
      ReadOf("Status", &R::get_Status, n),
      ReadOf("LastErrorNum", &R::get_LastErrorNum, n),
  };
}

TEST_F(GuardTest, UnderTheMediaChangeLockEveryReadFailsOnceAndLeavesItsOutValue) {
  CreateWithTwoDrives();
  Access::SetMediaChangeLock(c(), 1);
  for (const Read& read : EveryRead()) {
    sinks.fired.clear();
    // Reset so that the code checked below comes from this read. Otherwise the INVALIDOPERATION
    // left by the previous one would satisfy the check.
    Access::SetLastErrorNum(c(), NOERRORS);
    EXPECT_TRUE(read.untouched(c())) << read.name;
    // ElementsAre with one value demands exactly one error event, so a member that reported twice
    // would fail too.
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION)) << read.name;
    // The code is read through Access because get_LastErrorNum is itself refused under the lock.
    EXPECT_EQ(Access::LastErrorNum(c()), INVALIDOPERATION) << read.name;
  }
}

TEST_F(GuardTest, ReadsWorkAgainOnceTheLockIsLifted) {
  CreateWithTwoDrives();
  Access::SetMediaChangeLock(c(), 1);
  // Any value that is not an error code will do; it has to survive the refused call.
  int32_t value = 77;
  c().get_LastErrorNum(&value);
  EXPECT_EQ(value, 77);
  Access::SetMediaChangeLock(c(), 0);
  // Drops the error event of the refused read, so the emptiness check at the end speaks only for
  // the read after the lock is lifted.
  sinks.fired.clear();
  c().get_LastErrorNum(&value);
  // The failed read itself was the last report.
  EXPECT_EQ(value, INVALIDOPERATION);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

// Setters that would disturb a read in progress.
struct Setter {
  const char* name;
  // Holds the argument as well as the call, so the tests can run members of different signatures
  // in one loop.
  std::function<void(RipvaneControl&)> put;
};

// The arguments have to differ from the values in force, or a setter that ignored its guard would
// leave the snapshot equal and go unnoticed.
std::vector<Setter> GuardedSetters() {
  return {
      {"driveNum", [](RipvaneControl& r) { r.put_driveNum(2); }},
      {"driveReadType", [](RipvaneControl& r) { r.put_driveReadType(disc::CDRT_READ10); }},
      {"driveSpeed", [](RipvaneControl& r) { r.put_driveSpeed(4); }},
      {"driveSpinUpTime", [](RipvaneControl& r) { r.put_driveSpinUpTime(5); }},
      {"driveLockCDTrayDuringGrab", [](RipvaneControl& r) { r.put_driveLockCDTrayDuringGrab(0); }},
      {"grabUseExternalASPI", [](RipvaneControl& r) { r.put_grabUseExternalASPI(kVariantTrue); }},
      {"trackNum", [](RipvaneControl& r) { r.put_trackNum(2); }},
      {"grabModePreset", [](RipvaneControl& r) { r.put_grabModePreset(SECURE); }},
      {"grabOnErrorRetries", [](RipvaneControl& r) { r.put_grabOnErrorRetries(7); }},
      {"grabSafeMode", [](RipvaneControl& r) { r.put_grabSafeMode(0); }},
      {"SetSafeModeParams", [](RipvaneControl& r) { r.SetSafeModeParams(5, 6); }},
  };
}

// Everything the guarded setters could change, as one comparable snapshot.
std::vector<int32_t> Snapshot(RipvaneControl& r) {
  // Only meaningful while the media-change lock is off: a refused getter leaves v or b as it was,
  // and the previous getter's value would be pushed again.
  std::vector<int32_t> all;
  int32_t v = 0;
  int16_t b = 0;
  for (auto get : {&RipvaneControl::get_driveNum, &RipvaneControl::get_driveReadType,
                   &RipvaneControl::get_driveSpeed, &RipvaneControl::get_driveSpinUpTime,
                   &RipvaneControl::get_trackNum, &RipvaneControl::get_grabModePreset,
                   &RipvaneControl::get_grabOnErrorRetries, &RipvaneControl::get_sfmdGrabTime,
                   &RipvaneControl::get_sfmdCoolDownTime}) {
    (r.*get)(&v);
    all.push_back(v);
  }
  // A second loop because a braced list of member pointers needs a single type, and these getters
  // write 16-bit values. They are widened to 32 bits when pushed.
  for (auto get : {&RipvaneControl::get_driveLockCDTrayDuringGrab,
                   &RipvaneControl::get_grabUseExternalASPI, &RipvaneControl::get_grabSafeMode}) {
    (r.*get)(&b);
    all.push_back(b);
  }
  return all;
}

TEST_F(GuardTest, WhileAGrabIsActiveTheGuardedSettersAreIgnoredSilently) {
  CreateWithTwoDrives();
  // Three tracks, so that selecting track 2 is a valid request and only the active grab can be the
  // reason it has no effect.
  Access::SetAudioTracks(c(), {100, 200, 300});
  Access::SetGrabActive(c(), 1);
  // Taken after the grab flag is set, so setting the flag cannot itself show up as a difference.
  const auto before = Snapshot(c());
  for (const Setter& setter : GuardedSetters()) {
    MarkLog();
    setter.put(c());  // the strict disc layer fails on any handle or manager call
    // Counted before the next snapshot, so whatever the getters may log is not charged to the
    // setter.
    EXPECT_LE(LogLinesSinceMark().size(), 2u) << setter.name << ": no line after the entry";
    EXPECT_EQ(Snapshot(c()), before) << setter.name;
  }
  // The events are not cleared inside the loop, so a single error from one of the setters or
  // snapshots would fail here.
  EXPECT_THAT(sinks.fired, IsEmpty());
}

// With both conditions true, the outcome shows which guard is tested first: the grab guard returns
// silently, the lock guard reports. So put_driveSpeed gives 0 errors and put_driveNum gives 1.
// Swapping the two guards in a member changes what the host sees.
TEST_F(GuardTest, GrabGuardBeforeTheLockGuardMeansNoErrorWhenBothHold) {
  CreateWithTwoDrives();
  Access::SetGrabActive(c(), 1);
  Access::SetMediaChangeLock(c(), 1);
  struct Case {
    Setter setter;
    bool reports;
  };
  const Case cases[] = {
      // grab guard first
      {{"driveSpeed", [](RipvaneControl& r) { r.put_driveSpeed(4); }}, false},
      {{"grabUseExternalASPI", [](RipvaneControl& r) { r.put_grabUseExternalASPI(0); }}, false},
      {{"trackNum", [](RipvaneControl& r) { r.put_trackNum(1); }}, false},
      {{"grabModePreset", [](RipvaneControl& r) { r.put_grabModePreset(PLAY); }}, false},
      {{"grabSafeMode", [](RipvaneControl& r) { r.put_grabSafeMode(0); }}, false},
      {{"SetSafeModeParams", [](RipvaneControl& r) { r.SetSafeModeParams(1, 1); }}, false},
      // lock guard first
      {{"driveNum", [](RipvaneControl& r) { r.put_driveNum(1); }}, true},
      {{"driveReadType", [](RipvaneControl& r) { r.put_driveReadType(0); }}, true},
      {{"driveSpinUpTime", [](RipvaneControl& r) { r.put_driveSpinUpTime(0); }}, true},
      {{"driveLockCDTrayDuringGrab", [](RipvaneControl& r) { r.put_driveLockCDTrayDuringGrab(0); }},
       true},
      {{"grabOnErrorRetries", [](RipvaneControl& r) { r.put_grabOnErrorRetries(1); }}, true},
      {{"grabOnErrorAction", [](RipvaneControl& r) { r.put_grabOnErrorAction(1); }}, true},
  };
  for (const Case& test : cases) {
    sinks.fired.clear();
    test.setter.put(c());
    // Only the number of errors is compared, since that alone tells the two orders apart.
    EXPECT_EQ(sinks.ErrorCodes().size(), test.reports ? 1u : 0u) << test.setter.name;
  }
}

// Unlike the guarded setters, which return silently, these members report INVALIDOPERATION when a
// grab is active.
TEST_F(GuardTest, MembersThatNeedTheDriveRefuseDuringAGrab) {
  CreateWithTwoDrives();
  Access::SetAudioTracks(c(), {100});
  // Eject reports the same code in later tests that set no grab, so a handle is given here to tie
  // the refusal to the grab flag.
  GiveHandle(2);
  Access::SetGrabActive(c(), 1);
  int32_t out = 0;
  const Setter members[] = {
      {"OpenTrack", [](RipvaneControl& r) { r.OpenTrack(1); }},
      {"GrabTrackToWav", [&out](RipvaneControl& r) { r.GrabTrackToWav("a", &out); }},
      {"GrabTrackToRaw", [&out](RipvaneControl& r) { r.GrabTrackToRaw("a", &out); }},
      {"Eject", [](RipvaneControl& r) { r.Eject(); }},
  };
  for (const Setter& member : members) {
    sinks.fired.clear();
    member.put(c());
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION)) << member.name;
  }
  // Reads still work, and so does CancelGrab.
  sinks.fired.clear();
  // With the grab flag set, Status reads 1 and the read reports nothing.
  c().get_Status(&out);
  EXPECT_EQ(out, 1);
  // Accepted because a grab is active; it only records the request, which the next line reads
  // back.
  c().CancelGrab();
  EXPECT_EQ(Access::CancelRequested(c()), 1);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(GuardTest, ASinkReadingLastErrorNumInsideErrorSeesTheCode) {
  CreateWithTwoDrives();
  std::vector<int32_t> seen;
  // The handler calls back into the control while the event is still being delivered, so the
  // member must store the code before it fires.
  sinks.onFire = [&](EventId id, const EventArgument&) {
    if (id != EventId::Error) return;
    int32_t code = 0;
    c().get_LastErrorNum(&code);
    seen.push_back(code);
  };
  // Two different codes in a row make the order visible: if the event went out before the code was
  // stored, the Eject event would still read INVALIDPARAM.
  c().put_grabOnErrorRetries(255);
  c().Eject();
  EXPECT_THAT(seen, ElementsAre(INVALIDPARAM, INVALIDOPERATION));
}

TEST_F(GuardTest, ASinkConnectedAfterAnErrorSeesNothingButTheCodeStays) {
  CreateWithTwoDrives();
  // Without a sink the error has nowhere to go, but the code must still be stored.
  c().SetEventSinks(nullptr);
  c().Eject();
  RecordingSinks late;
  c().SetEventSinks(&late);
  int32_t code = 0;
  c().get_LastErrorNum(&code);
  EXPECT_EQ(code, INVALIDOPERATION);
  EXPECT_THAT(late.fired, IsEmpty());
  // The local sink is destroyed at the end of this test while the control lives on in the fixture,
  // so the control must not keep pointing at it.
  c().SetEventSinks(&sinks);
}

TEST_F(GuardTest, EachEventGoesOutWithItsArgumentKind) {
  CreateWithTwoDrives();
  using K = EventArgument::Kind;
  struct Case {
    std::function<void(RipvaneControl&)> fire;
    EventId id;
    K kind;
    int32_t value;
  };
  // For EndReadTrack, 0x10001 keeps 0x0001 and arrives as 1, while 0x1FFFF keeps 0xFFFF, which is
  // -1 as a signed 16-bit value. Events without an argument are recorded with the value 0.
  const Case cases[] = {
      {[](RipvaneControl& r) { Access::FireError(r, -19); }, EventId::Error, K::I4, -19},
      {[](RipvaneControl& r) { Access::FireGrabBlock(r, 42); }, EventId::GrabBlock, K::I4, 42},
      {[](RipvaneControl& r) { Access::FireCDDBQueryStatus(r, 1); }, EventId::CDDBQueryStatus,
       K::I4, 1},
      {[](RipvaneControl& r) { Access::FireGrabRetry(r); }, EventId::GrabRetry, K::None, 0},
      {[](RipvaneControl& r) { Access::FireMediaChange(r); }, EventId::MediaChange, K::None, 0},
      // EndReadTrack keeps only the low 16 bits, as a signed 16-bit integer.
      {[](RipvaneControl& r) { Access::FireEndReadTrack(r, 1); }, EventId::EndReadTrack, K::I2, 1},
      {[](RipvaneControl& r) { Access::FireEndReadTrack(r, 0); }, EventId::EndReadTrack, K::I2, 0},
      {[](RipvaneControl& r) { Access::FireEndReadTrack(r, 0x10001); }, EventId::EndReadTrack,
       K::I2, 1},
      {[](RipvaneControl& r) { Access::FireEndReadTrack(r, 0x1FFFF); }, EventId::EndReadTrack,
       K::I2, -1},
  };
  for (const Case& test : cases) {
    sinks.fired.clear();
    test.fire(c());
    // ASSERT rather than EXPECT, because the lines below index the first element.
    ASSERT_EQ(sinks.fired.size(), 1u);
    EXPECT_EQ(sinks.fired[0].id, test.id);
    EXPECT_EQ(sinks.fired[0].argument.kind, test.kind);
    EXPECT_EQ(sinks.fired[0].argument.value, test.value);
  }
}

TEST_F(GuardTest, ReportErrorStoresAndFiresWhileFireErrorAloneOnlyFires) {
  CreateWithTwoDrives();
  Access::ReportError(c(), FILEACCESS);
  EXPECT_EQ(Access::LastErrorNum(c()), FILEACCESS);
  // A different code from the one just stored, so a FireError that also stored would be caught by
  // the next line.
  Access::FireError(c(), INVALIDPARAM);
  EXPECT_EQ(Access::LastErrorNum(c()), FILEACCESS);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(FILEACCESS, INVALIDPARAM));
}

TEST_F(GuardTest, AThrowingSinkDoesNotEscapeTheMember) {
  CreateWithTwoDrives();
  sinks.onFire = [](EventId, const EventArgument&) { throw std::runtime_error("handler failed"); };
  EXPECT_NO_THROW(c().Eject());
  // The code survives the exception because it was stored before the sink was called.
  EXPECT_EQ(Access::LastErrorNum(c()), INVALIDOPERATION);
  // Cleared so that an event fired while the fixture is torn down would not throw again.
  sinks.onFire = nullptr;
}

}  // namespace
}  // namespace control
