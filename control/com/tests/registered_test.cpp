// What the control reads from its class's registry entries, with the module registered for the
// length of this program in the test's own Wine prefix.
#include "control/com/tests/com_test_support.h"

namespace comtest {
namespace {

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
  EXPECT_EQ(0x20191u, status);
  EXPECT_EQ(static_cast<DWORD>(OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                               OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                               OLEMISC_RECOMPOSEONRESIZE),
            status);
}

TEST_F(RegisteredTest, QuickActivationConnectsTheContainersSinksAndReportsStatus) {
  Com<IQuickActivate> quick;
  Create(IID_IQuickActivate, quick);
  QACONTAINER container{};
  container.cbSize = sizeof(container);
  QACONTROL control{};
  control.cbSize = sizeof(control);
  ASSERT_EQ(S_OK, quick->QuickActivate(&container, &control));
  EXPECT_EQ(0x20191u, control.dwMiscStatus);
  EXPECT_EQ(static_cast<DWORD>(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND), control.dwViewStatus);
  EXPECT_EQ(0u, control.dwEventCookie);  // no sink offered, none connected
}

TEST_F(RegisteredTest, CoCreateInstanceFindsTheRegisteredClass) {
  Com<IRipvane> control;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Ripvane, nullptr, CLSCTX_INPROC_SERVER, IID_IRipvane,
                                   control.OutVoid()));
  LONG speed = 0;
  EXPECT_EQ(S_OK, control->get_driveSpeed(&speed));
  EXPECT_EQ(32, speed);
}

}  // namespace
}  // namespace comtest
