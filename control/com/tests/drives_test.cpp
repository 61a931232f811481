// The control over virtual drives, as a C++ client sees it through the module: the drives that
// the disc layer finds behind the virtual WNASPI32.DLL, and their texts as automation strings.
#include <string>

#include "control/com/tests/com_test_support.h"

namespace control::com::testing {
namespace {

class DrivesTest : public VirtualDrivesTest {
 protected:
  void SetUp() override {
    VirtualDrivesTest::SetUp();
    UseDrives("ripvane-com-drives",
              "[drive]\naddress = 0:1:0\nvendor = KESTRIN\nproduct = COM TEST\n"
              "disc = gen:audio 150 sine 440 | audio 75 noise 7\n\n"
              "[drive]\naddress = 1:2:0\nvendor = OTHER\nproduct = SECOND\n");
  }
};

TEST_F(DrivesTest, DrivesOfTheBusReachTheHostWithTheirNames) {
  {
    Com<IRipvane> control;
    Create(IID_IRipvane, control);
    LONG count = 0;
    ASSERT_EQ(S_OK, control->get_driveCount(&count));
    ASSERT_EQ(2, count);
    ::ErrorConstants code = INVALIDPARAM;
    ASSERT_EQ(S_OK, control->get_LastErrorNum(&code));
    EXPECT_EQ(NOERRORS, code);

    struct Case {
      LONG driveNum;
      const wchar_t* part;  // of the drive's name
    };
    for (const Case& c : {Case{1, L"COM TEST"}, Case{2, L"SECOND"}}) {
      SCOPED_TRACE(c.driveNum);
      ASSERT_EQ(S_OK, control->put_driveNum(c.driveNum));
      BSTR name = nullptr;
      ASSERT_EQ(S_OK, control->get_driveName(&name));
      EXPECT_NE(std::wstring::npos, Text(name).find(c.part)) << Narrow(name, SysStringLen(name));
      SysFreeString(name);

      // The same text by late binding.
      Com<IDispatch> dispatch;
      ASSERT_EQ(S_OK, control->QueryInterface(IID_IDispatch, dispatch.OutVoid()));
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      VARIANT result;
      VariantInit(&result);
      ASSERT_EQ(S_OK, dispatch->Invoke(3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                       &none, &result, nullptr, nullptr));
      ASSERT_EQ(VT_BSTR, V_VT(&result));
      EXPECT_NE(std::wstring::npos, Text(V_BSTR(&result)).find(c.part));
      VariantClear(&result);
    }
  }
  EXPECT_EQ(S_OK, TheServer().canUnloadNow());
}

}  // namespace
}  // namespace control::com::testing
