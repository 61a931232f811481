// A C++ client that releases the control from inside an event handler, through the module as
// any client sees it: the member that fired finishes on a live object, and the object goes when
// the call is over. DllCanUnloadNow tells whether the object still lives.
#include <vector>

#include "control/com/tests/com_test_support.h"
#include "control/com/tests/recording_sink.h"

namespace control::com::testing {
namespace {

constexpr DISPID kGrabModePreset = 30;
constexpr LONG kBadPreset = 99;

TEST_F(ComTest, AHandlerReleasesTheControlInsideTheErrorOfABadPreset) {
  struct Case {
    const char* what;
    bool lateBound;     // through IDispatch::Invoke, as script hosts call
    bool unadviseSelf;  // the handler disconnects itself first
    bool unadviseNext;  // ... and the sink after it
    bool keepsTheRest;  // the client lets go of the container and the point inside the handler
  };
  const Case cases[] = {
      {"vtable, release only", false, false, false, false},
      {"late bound, release only", true, false, false, false},
      {"late bound, disconnect self, as DisconnectObject does", true, true, false, false},
      {"vtable, disconnect self and the next sink", false, true, true, false},
      {"late bound, container and point released last", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Com<IRipvane> control;
    Create(IID_IRipvane, control);
    Com<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
    Com<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IRipvaneEvents, point.Out()));
    std::vector<Call> log;
    RecordingSink releasing(1, &log, S_OK), next(2, &log, S_OK);
    DWORD releasingCookie = 0, nextCookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&releasing, &releasingCookie));
    ASSERT_EQ(S_OK, point->Advise(&next, &nextCookie));
    Com<IDispatch> dispatch;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IDispatch, dispatch.OutVoid()));
    IDispatch* const calledDispatch = dispatch.get();
    dispatch.Reset();
    IRipvane* const called = control.get();
    if (!c.keepsTheRest) {
      point.Reset();
      container.Reset();
    }

    HRESULT aliveInHandler = E_FAIL;
    releasing.onInvoke = [&] {
      if (!control) return;
      if (c.unadviseSelf || c.unadviseNext) {
        // Released again before the control is: only the control's own hold is left then.
        Com<IConnectionPoint> own;
        Com<IConnectionPointContainer> found;
        ASSERT_EQ(S_OK, called->QueryInterface(IID_IConnectionPointContainer, found.OutVoid()));
        ASSERT_EQ(S_OK, found->FindConnectionPoint(DIID__IRipvaneEvents, own.Out()));
        if (c.unadviseSelf) {
          EXPECT_EQ(S_OK, own->Unadvise(releasingCookie));
        }
        if (c.unadviseNext) {
          EXPECT_EQ(S_OK, own->Unadvise(nextCookie));
        }
      }
      control.Reset();
      point.Reset();
      container.Reset();
      aliveInHandler = TheServer().canUnloadNow();
    };

    HRESULT hr = E_FAIL;
    if (c.lateBound) {
      VARIANT value;
      VariantInit(&value);
      V_VT(&value) = VT_I4;
      V_I4(&value) = kBadPreset;
      DISPID named = DISPID_PROPERTYPUT;
      DISPPARAMS parameters{&value, &named, 1, 1};
      hr = calledDispatch->Invoke(kGrabModePreset, IID_NULL, LOCALE_USER_DEFAULT,
                                  DISPATCH_PROPERTYPUT, &parameters, nullptr, nullptr, nullptr);
    } else {
      hr = called->put_grabModePreset(static_cast<::GrabModePreset>(kBadPreset));
    }

    EXPECT_EQ(S_OK, hr);
    EXPECT_FALSE(control);
    EXPECT_EQ(S_FALSE, aliveInHandler) << "the control went while its member still ran";
    EXPECT_EQ(S_OK, TheServer().canUnloadNow()) << "the control outlived the call";
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(1, log.front().dispid);
    EXPECT_EQ(c.unadviseNext ? 1u : 2u, log.size()) << "the next sink hears the event unless it "
                                                       "was disconnected";
    EXPECT_EQ(1u, releasing.refs) << "the sinks are let go of";
    EXPECT_EQ(1u, next.refs);
  }
}

}  // namespace
}  // namespace control::com::testing
