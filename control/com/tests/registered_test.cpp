// What the control reads from its class's registry entries, with the module registered for the
// length of this program in the test's own Wine prefix.
#include <vector>

#include "control/com/tests/com_test_support.h"
#include "control/com/tests/recording_sink.h"

namespace comtest {
namespace {

// Registers the module once before the first test of the suite and takes the entries away after
// the last, so the tests in between share one registration and must not change it. They read back
// what depends on those entries: the status bits, activation in a single call, and creation by
// class identifier through COM itself. The controls are otherwise new in each test.
class RegisteredTest : public ComTest {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(S_OK, TheServer().registerServer()); }
  static void TearDownTestSuite() { EXPECT_EQ(S_OK, TheServer().unregisterServer()); }
};

TEST_F(RegisteredTest, MiscStatusComesFromTheRegistry) {
  Com<IOleObject> object;
  Create(IID_IOleObject, object);
  DWORD status = 0;
  ASSERT_EQ(S_OK, object->GetMiscStatus(DVASPECT_CONTENT, &status));
  // The number pins the registered value, and the flags below spell it out: 0x20000 + 0x100 + 0x80
  // + 0x10 + 1.
  EXPECT_EQ(0x20191u, status);
  EXPECT_EQ(
      static_cast<DWORD>(OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                         OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE),
      status);
}

TEST_F(RegisteredTest, QuickActivationConnectsTheContainersSinksAndReportsStatus) {
  std::vector<Call> log;
  // Lives on the stack and is never deleted by Release, so its count can still be read after the
  // controls are gone.
  RecordingSink events(1, &log, S_OK);
  struct Case {
    const char* what;
    IUnknown* eventSink;
  };
  const Case cases[] = {{"with an event sink", &events}, {"without", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Com<IQuickActivate> quick;
    Create(IID_IQuickActivate, quick);
    QACONTAINER container{};
    container.cbSize = sizeof(container);
    container.pUnkEventSink = c.eventSink;
    QACONTROL control{};
    control.cbSize = sizeof(control);
    ASSERT_EQ(S_OK, quick->QuickActivate(&container, &control));
    EXPECT_EQ(0x20191u, control.dwMiscStatus);
    EXPECT_EQ(static_cast<DWORD>(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND), control.dwViewStatus);
    // A cookie of zero means that no connection was made, as must be the case without a sink.
    EXPECT_EQ(c.eventSink != nullptr, control.dwEventCookie != 0);

    // The sink connected this way receives the control's events.
    Com<IRipvane> ripvane;
    ASSERT_EQ(S_OK, quick->QueryInterface(IID_IRipvane, ripvane.OutVoid()));
    // Drops what activation or the previous row may have logged, so that only the property change
    // below is counted.
    log.clear();
    ASSERT_EQ(S_OK, ripvane->put_grabModePreset(static_cast<GrabModePreset>(9)));
    EXPECT_EQ(c.eventSink != nullptr ? 1u : 0u, log.size());
  }
  // Back at its initial count: the control of the first row released the sink when it went away.
  EXPECT_EQ(1u, events.refs);
}

TEST_F(RegisteredTest, CoCreateInstanceFindsTheRegisteredClass) {
  Com<IRipvane> control;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Ripvane, nullptr, CLSCTX_INPROC_SERVER, IID_IRipvane,
                                   control.OutVoid()));
  LONG speed = 0;
  EXPECT_EQ(S_OK, control->get_driveSpeed(&speed));
  EXPECT_EQ(32, speed);
}

// A client of the new interface creates the class for it and still finds the old one there.
TEST_F(RegisteredTest, TheRegisteredClassServesBothInterfaces) {
  Com<IRipvane2> second;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Ripvane, nullptr, CLSCTX_INPROC_SERVER, IID_IRipvane2,
                                   second.OutVoid()));
  Com<IRipvane> first;
  ASSERT_EQ(S_OK, second->QueryInterface(IID_IRipvane, first.OutVoid()));
  LONG speed = 0;
  EXPECT_EQ(S_OK, first->get_driveSpeed(&speed));
  EXPECT_EQ(32, speed);
  BSTR server = nullptr;
  ASSERT_EQ(S_OK, second->get_accurateRipServer(&server));
  EXPECT_STREQ(L"www.accuraterip.com", server);
  // The getter hands the string over to the caller, who has to free it.
  SysFreeString(server);
  LONG port = 0;
  EXPECT_EQ(S_OK, second->get_accurateRipPort(&port));
  EXPECT_EQ(80, port);
}

}  // namespace
}  // namespace comtest
