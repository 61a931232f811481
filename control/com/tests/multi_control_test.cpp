// Several controls of the module in one program, as a host with two forms would have them: they
// share the driver library, which stays loaded while any of them is alive, and each one's
// media-check timer watches its own drive.
#include <memory>
#include <string>
#include <vector>

#include "control/com/tests/com_test_support.h"
#include "control/com/tests/recording_sink.h"

namespace comtest {
namespace {

constexpr DISPID kErrorEvent = 1;
constexpr DISPID kMediaChangeEvent = 6;

// A control with a sink connected to its events.
struct Hosted {
  explicit Hosted(int id) : sink(id, &calls, S_OK) {}
  ~Hosted() {
    if (events && cookie != 0) events->Unadvise(cookie);
  }
  void Connect() {
    Com<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IRipvaneEvents, events.Out()));
    ASSERT_EQ(S_OK, events->Advise(&sink, &cookie));
  }
  int Count(DISPID dispid) const {
    int n = 0;
    for (const Call& call : calls) n += call.dispid == dispid ? 1 : 0;
    return n;
  }

  std::vector<Call> calls;
  RecordingSink sink;
  Com<IRipvane> control;
  Com<IConnectionPoint> events;
  DWORD cookie = 0;
};

class MultiControlTest : public VirtualDrivesTest {
 protected:
  void SetUp() override {
    VirtualDrivesTest::SetUp();
    UseDrives("ripvane-com-multi",
              "[drive]\naddress = 0:1:0\nproduct = FIRST\n"
              "disc = gen:audio 150 sine 440\n\n"
              "[drive]\naddress = 0:2:0\nproduct = SECOND\n"
              "disc = gen:audio 75 noise 7\n");
  }

  // A control on drive `driveNum`, its disc refreshed, with a connected sink.
  void Place(Hosted& hosted, LONG driveNum) {
    Create(IID_IRipvane, hosted.control);
    hosted.Connect();
    LONG count = 0;
    ASSERT_EQ(S_OK, hosted.control->get_driveCount(&count));
    EXPECT_EQ(2, count);
    ASSERT_EQ(S_OK, hosted.control->put_driveNum(driveNum));
    ASSERT_EQ(S_OK, hosted.control->put_driveSpinUpTime(0));
    // Leaves the media state known, so that the next tick that misses the disc reports it.
    ASSERT_EQ(S_OK, hosted.control->RefreshCD());
    LONG tracks = 0;
    ASSERT_EQ(S_OK, hosted.control->get_trackCount(&tracks));
    EXPECT_EQ(1, tracks);
  }
  // Dispatches the thread's messages, as a host's loop would, until `done` or a few seconds.
  template <class Done>
  static void PumpUntil(Done done) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < 10000) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(20);
    }
  }
};

TEST_F(MultiControlTest, ControlsShareTheDriverAndEachIsToldOfItsOwnDrive) {
  auto first = std::make_unique<Hosted>(1);
  Hosted second(2);
  Place(*first, 1);
  Place(second, 2);

  // Both have the driver: the eject goes through without an error.
  ASSERT_EQ(S_OK, second.control->Eject());
  EXPECT_EQ(0, second.Count(kErrorEvent));
  PumpUntil([&] { return second.Count(kMediaChangeEvent) >= 2; });
  EXPECT_EQ(2, second.Count(kMediaChangeEvent));
  EXPECT_EQ(0, first->Count(kMediaChangeEvent)) << "the first drive still has its disc";
  LONG status = 0;
  ASSERT_EQ(S_OK, second.control->get_Status(&status));
  EXPECT_EQ(1, second.Count(kErrorEvent)) << "locked until RefreshCD";

  // The first control goes; the second keeps the driver, and a third one gets it as well.
  first.reset();
  ASSERT_EQ(S_OK, second.control->RefreshCD());
  ErrorConstants code = INVALIDPARAM;
  ASSERT_EQ(S_OK, second.control->get_LastErrorNum(&code));
  EXPECT_NE(ASPIDRIVER, code);
  Hosted third(3);
  Place(third, 1);
  ASSERT_EQ(S_OK, third.control->Eject());
  EXPECT_EQ(0, third.Count(kErrorEvent));
  PumpUntil([&] { return third.Count(kMediaChangeEvent) >= 2; });
  EXPECT_EQ(2, third.Count(kMediaChangeEvent));
}

TEST_F(MultiControlTest, AGetterRefusedUnderTheLockStillWritesItsOutValue) {
  Hosted hosted(1);
  Place(hosted, 1);
  ASSERT_EQ(S_OK, hosted.control->Eject());
  PumpUntil([&] { return hosted.Count(kMediaChangeEvent) >= 1; });
  ASSERT_GE(hosted.Count(kMediaChangeEvent), 1);

  // S_OK with the caller's values left in place would read as a disc of -7 tracks.
  const int errorsBefore = hosted.Count(kErrorEvent);
  LONG tracks = -7;
  ASSERT_EQ(S_OK, hosted.control->get_trackCount(&tracks));
  EXPECT_EQ(0, tracks);
  VARIANT_BOOL locked = 5;
  ASSERT_EQ(S_OK, hosted.control->get_driveLockCDTrayDuringGrab(&locked));
  EXPECT_EQ(0, locked);
  BSTR callers = SysAllocString(L"the caller's");
  BSTR name = callers;
  ASSERT_EQ(S_OK, hosted.control->get_driveName(&name));
  EXPECT_NE(callers, name);
  EXPECT_EQ(0u, SysStringLen(name));
  SysFreeString(name);
  SysFreeString(callers);
  EXPECT_EQ(errorsBefore + 3, hosted.Count(kErrorEvent)) << "each refused as before";
}

}  // namespace
}  // namespace comtest
