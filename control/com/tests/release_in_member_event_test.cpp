// A C++ client over a virtual drive that releases the control inside the events its members
// fire: the grab, the read or the lookup goes on to its end on a live object, and the object
// goes when the member returns. DllCanUnloadNow tells whether the object still lives.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "control/com/tests/com_test_support.h"
#include "control/com/tests/recording_sink.h"

namespace control::com::testing {
namespace {

namespace fs = std::filesystem;

constexpr LONG kTrackSectors = 150;

class ReleaseInMemberEventTest : public VirtualDrivesTest {
 protected:
  void SetUp() override {
    VirtualDrivesTest::SetUp();
    // Two sectors of the track stay unreadable, so that a grab retries.
    UseDrives("ripvane-com-release",
              "[drive]\naddress = 0:1:0\nvendor = KESTRIN\nproduct = RELEASE\n"
              "disc = gen:audio " +
                  std::to_string(kTrackSectors) + " sine 440\nunreadable = 60-61\n");
  }
};

TEST_F(ReleaseInMemberEventTest, TheClientReleasesInsideTheEventsOfTheMembers) {
  const fs::path wav = folder_ / "track.wav";
  struct Case {
    const char* what;
    DISPID event;
    std::function<void(IRipvane*)> run;
  };
  const Case cases[] = {
      {"GrabBlock of a grab to file", 2,
       [&](IRipvane* c) {
         BSTR name = SysAllocString(wav.wstring().c_str());
         LONG result = 0;
         EXPECT_EQ(S_OK, c->GrabTrackToWav(name, &result));
         SysFreeString(name);
       }},
      {"GrabRetry of a grab to file", 5,
       [&](IRipvane* c) {
         BSTR name = SysAllocString(wav.wstring().c_str());
         LONG result = 0;
         EXPECT_EQ(S_OK, c->GrabTrackToWav(name, &result));
         SysFreeString(name);
       }},
      {"EndReadTrack of the track reader", 3,
       [](IRipvane* c) {
         ASSERT_EQ(S_OK, c->OpenTrack(1));
         SAFEARRAY* samples = nullptr;
         EXPECT_EQ(S_OK, c->ReadTrack(588, &samples));
         if (samples != nullptr) SafeArrayDestroy(samples);
       }},
      {"CDDBQueryStatus of a lookup in cdplayer.ini", 4,
       [](IRipvane* c) {
         VARIANT_BOOL found = 0;
         EXPECT_EQ(S_OK, c->GetCDDBInfo(CDPLAYERINI, &found));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Com<IRipvane> control;
    Create(IID_IRipvane, control);
    ASSERT_EQ(S_OK, control->put_driveSpinUpTime(0));
    ASSERT_EQ(S_OK, control->put_grabOnErrorRetries(1));
    ASSERT_EQ(S_OK, control->RefreshCD());
    LONG tracks = 0;
    ASSERT_EQ(S_OK, control->get_trackCount(&tracks));
    ASSERT_EQ(1, tracks);

    std::vector<Call> log;
    RecordingSink releasing(1, &log, S_OK), next(2, &log, S_OK);
    {
      Com<IConnectionPointContainer> container;
      ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
      Com<IConnectionPoint> point;
      ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IRipvaneEvents, point.Out()));
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, point->Advise(&releasing, &cookie));
      ASSERT_EQ(S_OK, point->Advise(&next, &cookie));
    }
    HRESULT aliveInHandler = E_FAIL;
    releasing.onInvoke = [&] {
      if (!control || log.back().dispid != c.event) return;
      control.Reset();
      aliveInHandler = TheServer().canUnloadNow();
    };

    c.run(control.get());

    EXPECT_FALSE(control) << "the event came";
    EXPECT_EQ(S_FALSE, aliveInHandler) << "the control went while its member still ran";
    EXPECT_EQ(S_OK, TheServer().canUnloadNow()) << "the control outlived the call";
    EXPECT_EQ(1u, releasing.refs);
    EXPECT_EQ(1u, next.refs);
    if (c.event == 2 || c.event == 5) {
      // The grab went on to the end of the track after the release.
      const bool finished = std::any_of(log.begin(), log.end(), [](const Call& call) {
        return call.sink == 2 && call.dispid == 2 && call.value == 100;
      });
      EXPECT_TRUE(finished);
    }
  }
}

}  // namespace
}  // namespace control::com::testing
