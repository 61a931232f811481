// In-place activation as a container drives it: in a child window of the control's own when the
// site offers only a window, windowless when the site allows that, and deactivation again.
#include <memory>
#include <string>
#include <vector>

#include "control/com/tests/com_test_support.h"

namespace control::com::testing {
namespace {

// A container site. It records what the control tells it, in order.
class Site final : public IOleClientSite, public IOleInPlaceSiteWindowless {
 public:
  // The window is what GetWindow hands out. The flag has one effect: whether QueryInterface
  // answers for IOleInPlaceSiteWindowless, which is how the control learns that it may go without
  // a window.
  Site(HWND window, bool windowless) : window_(window), windowless_(windowless) {}

  // Holds only the activation, deactivation and InvalidateRect calls; the other methods answer
  // without a trace. The tests compare the whole list, so a new entry here changes what they must
  // expect.
  std::vector<std::string> calls;
  // Starts at one for the test's own hold. A test that reads 1 again after SetClientSite(nullptr)
  // has seen the control give back all its references.
  ULONG refs = 1;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // Both bases bring an IUnknown of their own, so the identity is tied to the IOleClientSite
    // side. Answering IUnknown from either base would give one site two identities.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
      *object = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite) ||
               IsEqualIID(iid, IID_IOleInPlaceSiteEx) ||
               (windowless_ && IsEqualIID(iid, IID_IOleInPlaceSiteWindowless))) {
      *object = static_cast<IOleInPlaceSiteWindowless*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Reaching zero deletes nothing: the fixture's unique_ptr owns the site, and the count is there
  // to be compared.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override {
    calls.push_back("OnInPlaceActivate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override {
    calls.push_back("OnUIActivate");
    return S_OK;
  }
  // Success with no frame and no document window, as from a container that has neither to offer.
  // Position and clip are the same rectangle, so no part of the control is cut off.
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame,
                                             IOleInPlaceUIWindow** document, LPRECT position,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
    *frame = nullptr;
    *document = nullptr;
    *position = kPosition;
    *clip = kPosition;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override {
    calls.push_back("OnUIDeactivate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override {
    calls.push_back("OnInPlaceDeactivate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceSiteEx
  HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override {
    if (noRedraw != nullptr) *noRedraw = FALSE;
    // The flags are compared for equality, not tested for a bit: windowless activation combined
    // with another flag would be recorded under the plain name and fail the windowless test.
    calls.push_back(flags == ACTIVATE_WINDOWLESS ? "OnInPlaceActivateEx windowless"
                                                 : "OnInPlaceActivateEx");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(BOOL) override {
    calls.push_back("OnInPlaceDeactivateEx");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RequestUIActivate() override { return S_OK; }

  // IOleInPlaceSiteWindowless
  HRESULT STDMETHODCALLTYPE CanWindowlessActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCapture() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetCapture(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetFocus() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetFocus(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetDC(LPCRECT, DWORD, HDC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return E_NOTIMPL; }
  // Recorded, unlike its neighbours, so a control that invalidates while it is activated or
  // deactivated adds an entry that the windowless test does not expect.
  HRESULT STDMETHODCALLTYPE InvalidateRect(LPCRECT, BOOL) override {
    calls.push_back("InvalidateRect");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override {
    return S_FALSE;
  }

  // Left, top, right, bottom: 164 - 4 = 160 wide and 26 - 6 = 20 high. The tests pass it to DoVerb
  // and GetWindowContext returns it too, so the control gets the same place from both.
  static constexpr RECT kPosition{4, 6, 164, 26};

 private:
  // Borrowed from the fixture, which destroys it after the site is gone.
  HWND window_;
  bool windowless_;
};

class InPlaceTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    // A message-only window: it needs no desktop, and Wine runs these tests without a display.
    parent_ = CreateWindowExW(0, L"STATIC", L"container", 0, 0, 0, 300, 100, HWND_MESSAGE, nullptr,
                              nullptr, nullptr);
    // A failure here leaves SetUp before the control is made. TearDown still runs, which is why it
    // checks the handle before destroying it.
    ASSERT_NE(nullptr, parent_);
    Create(IID_IOleObject, object_);
  }
  void TearDown() override {
    // The control lets go of its site only when it goes; the site must outlive it.
    object_.Reset();
    site_.reset();
    if (parent_ != nullptr) DestroyWindow(parent_);
    ComTest::TearDown();
  }

  // Meant to be called once in a test: a second call would delete the first site even if the
  // control still pointed at it. The reference stays good until TearDown.
  Site& MakeSite(bool windowless) {
    site_ = std::make_unique<Site>(parent_, windowless);
    return *site_;
  }

  HWND parent_ = nullptr;
  std::unique_ptr<Site> site_;
  Com<IOleObject> object_;
};

// Whether this session can make child windows at all: Wine without a display cannot.
bool ChildWindowsWork(HWND parent) {
  // Tries the real thing, a WS_CHILD window under the same parent the control is given, and takes
  // it away again at once.
  HWND probe =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

TEST_F(InPlaceTest, WindowedSiteGetsAChildWindowThatGoesAtDeactivation) {
  Site& site = MakeSite(/*windowless=*/false);
  ASSERT_EQ(S_OK, object_->SetClientSite(&site));
  Com<IOleClientSite> back;
  ASSERT_EQ(S_OK, object_->GetClientSite(back.Out()));
  // The cast matters: the site's two interface bases lie at different addresses, so the pointers
  // are compared as the same base.
  EXPECT_EQ(static_cast<IOleClientSite*>(&site), back.get());
  // GetClientSite handed out a reference; it has to go before the count is compared with 1 at the
  // end.
  back.Reset();
  Com<IOleInPlaceObject> inPlace;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IOleInPlaceObject, inPlace.OutVoid()));

  // Kept rather than asserted, because failure is the right result in a session without child
  // windows. The probe below decides which result to demand.
  const HRESULT activated =
      object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, parent_, &Site::kPosition);
  HWND window = nullptr;
  if (!ChildWindowsWork(parent_)) {
    // Without a window of its own the control cannot be active: it says so and leaves the site
    // as it found it. What the test is about cannot be seen here, so it reports itself skipped.
    EXPECT_TRUE(FAILED(activated));
    EXPECT_EQ(E_FAIL, inPlace->GetWindow(&window));
    // The skip returns from the test here, so the comparisons of calls and references after the
    // branch are reached only where child windows work.
    GTEST_SKIP() << "no child windows in this session (Wine without a display): windowed "
                    "in-place activation not exercised";
  } else {
    ASSERT_EQ(S_OK, activated);
    ASSERT_EQ(S_OK, inPlace->GetWindow(&window));
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(parent_, GetParent(window));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    // GetWindowRect answers in screen coordinates, which depend on where the parent lies, so only
    // the size is compared with kPosition.
    EXPECT_EQ(160, rect.right - rect.left);
    EXPECT_EQ(20, rect.bottom - rect.top);
    ASSERT_EQ(S_OK, inPlace->InPlaceDeactivate());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(E_FAIL, inPlace->GetWindow(&window));
  }
  // This site answers for IOleInPlaceSiteEx as well, yet the plain pair of calls is expected.
  // Comparing the whole list also rules out repeats and any UI activation.
  EXPECT_EQ((std::vector<std::string>{"OnInPlaceActivate", "OnInPlaceDeactivate"}), site.calls);

  inPlace.Reset();
  ASSERT_EQ(S_OK, object_->SetClientSite(nullptr));
  EXPECT_EQ(1u, site.refs);
}

TEST_F(InPlaceTest, WindowlessSiteHostsTheControlWithoutAWindow) {
  Site& site = MakeSite(/*windowless=*/true);
  // No SetClientSite came before: the site reaches the control only as an argument of the verb.
  ASSERT_EQ(S_OK, object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, parent_,
                                  &Site::kPosition));
  Com<IOleInPlaceObjectWindowless> inPlace;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IOleInPlaceObjectWindowless, inPlace.OutVoid()));
  // A value that is no real handle, so that the null seen afterwards proves GetWindow cleared it
  // although it failed.
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(E_FAIL, inPlace->GetWindow(&window));
  EXPECT_EQ(nullptr, window);
  LRESULT result = 1;
  EXPECT_EQ(S_FALSE, inPlace->OnWindowMessage(WM_LBUTTONDOWN, 0, 0, &result));

  ASSERT_EQ(S_OK, inPlace->InPlaceDeactivate());
  EXPECT_EQ((std::vector<std::string>{"OnInPlaceActivateEx windowless", "OnInPlaceDeactivateEx"}),
            site.calls);
  inPlace.Reset();
  ASSERT_EQ(S_OK, object_->Close(OLECLOSE_NOSAVE));
  // Takes the site away explicitly, after Close, so that the count below can be back at the test's
  // own reference.
  ASSERT_EQ(S_OK, object_->SetClientSite(nullptr));
  EXPECT_EQ(1u, site.refs);
}

// What a child window of the control's window receives back of its notifications.
std::vector<UINT> reflected;

// A reflected message is the original number plus OCM__BASE: WM_COMMAND, 0x111, comes back as
// 0x2111. The range takes in the numbers below WM_USER, so a wrongly reflected message is recorded
// too.
LRESULT CALLBACK SenderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= OCM__BASE && message < OCM__BASE + WM_USER) {
    reflected.push_back(message);
    // A reply the test can recognise when it comes back through the control's window.
    return 0x77;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(InPlaceTest, NotificationsToTheControlsWindowGoBackToTheirSender) {
  Site& site = MakeSite(/*windowless=*/false);
  Com<IOleInPlaceObject> inPlace;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IOleInPlaceObject, inPlace.OutVoid()));
  HWND window = nullptr;
  bool standIn = false;
  if (SUCCEEDED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, parent_,
                                &Site::kPosition))) {
    ASSERT_EQ(S_OK, inPlace->GetWindow(&window));
  } else {
    // No child windows in this session: a message-only window of the class the control's
    // window has (registered by the attempt) stands in for it.
    window = CreateWindowExW(0, L"KestrinRipvaneControlWindow", L"", 0, 0, 0, 160, 20, HWND_MESSAGE,
                             nullptr, TheServer().module, nullptr);
    standIn = true;
  }
  ASSERT_NE(nullptr, window);

  WNDCLASSEXW senderClass{};
  senderClass.cbSize = sizeof(senderClass);
  senderClass.lpfnWndProc = &SenderProcedure;
  senderClass.hInstance = GetModuleHandleW(nullptr);
  senderClass.lpszClassName = L"RipvaneTestSender";
  // The result is not looked at: a class still registered from an earlier run serves as well, and
  // a real failure shows as a null sender below.
  RegisterClassExW(&senderClass);
  HWND sender = CreateWindowExW(0, L"RipvaneTestSender", L"", 0, 0, 0, 10, 10, HWND_MESSAGE,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, sender);

  NMHDR notify{sender, 7, 0};
  DRAWITEMSTRUCT draw{};
  draw.CtlID = 7;
  draw.hwndItem = sender;
  // Command, scroll and colour messages carry the sender's handle in lParam; the other two kinds
  // carry it inside the structure lParam points to.
  const LPARAM from = reinterpret_cast<LPARAM>(sender);
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT expected;  // 0: handled by the control's window itself
  };
  // BN_CLICKED is 0, so the menu command differs from the button click only in its null lParam.
  // The owner-drawn menu has wParam 0 but still names the sender in hwndItem, so that handle alone
  // must not cause a reflection.
  const Case cases[] = {
      {"a button click", WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), from, OCM_COMMAND},
      {"a common control's notification", WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&notify),
       OCM_NOTIFY},
      {"an owner-drawn item", WM_DRAWITEM, 7, reinterpret_cast<LPARAM>(&draw), OCM_DRAWITEM},
      {"a scroll bar", WM_HSCROLL, SB_LINEDOWN, from, OCM_HSCROLL},
      {"a static's colour", WM_CTLCOLORSTATIC, 0, from, OCM_CTLCOLORSTATIC},
      {"a menu command", WM_COMMAND, MAKEWPARAM(7, 0), 0, 0},
      {"an owner-drawn menu", WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reflected.clear();
    // SendMessageW returns only after the window has dealt with the message, so the record is
    // complete by the next line.
    const LRESULT result = SendMessageW(window, c.message, c.wParam, c.lParam);
    if (c.expected != 0) {
      // One entry exactly: the message came back once, under its reflected number, and the
      // sender's reply became the result of the original message.
      EXPECT_EQ((std::vector<UINT>{c.expected}), reflected);
      EXPECT_EQ(0x77, result);
    } else {
      EXPECT_TRUE(reflected.empty());
    }
  }

  DestroyWindow(sender);
  if (standIn) {
    DestroyWindow(window);
  } else {
    ASSERT_EQ(S_OK, inPlace->InPlaceDeactivate());
  }
}

}  // namespace
}  // namespace control::com::testing
