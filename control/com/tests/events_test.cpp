// The two connection points and how events reach the sinks: found by IID, enumerated in order,
// sinks fired in connection order with the event's DISPID and argument, a failing sink not
// stopping the others, and disconnection.
#include <vector>

#include "control/com/tests/com_test_support.h"
#include "control/com/tests/recording_sink.h"

namespace control::com::testing {
namespace {

constexpr LONG kInvalidParam = -20;
constexpr LONG kBadPreset = 7;

class EventsTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    Create(IID_IRipvane, control_);
    ASSERT_EQ(S_OK, control_->QueryInterface(IID_IConnectionPointContainer, container_.OutVoid()));
    ASSERT_EQ(S_OK, container_->FindConnectionPoint(DIID__IRipvaneEvents, events_.Out()));
  }
  // The holders are emptied before the base class uninitializes OLE; left to their destructors,
  // they would release the control only after the apartment is gone.
  void TearDown() override {
    events_.Reset();
    container_.Reset();
    control_.Reset();
    ComTest::TearDown();
  }
  // An out-of-range preset: the control reports INVALIDPARAM through Error.
  void ProvokeError() {
    // The property call itself returns S_OK; the refusal shows only in the event and in
    // LastErrorNum. A failed ASSERT here leaves just this helper, and the calling test goes on.
    ASSERT_EQ(S_OK, control_->put_grabModePreset(static_cast<::GrabModePreset>(kBadPreset)));
  }
  // Sink numbers in the order of their calls, so one comparison checks both who was called and
  // when.
  std::vector<int> Order() const {
    std::vector<int> order;
    for (const Call& call : log_) order.push_back(call.sink);
    return order;
  }

  Com<IRipvane> control_;
  Com<IConnectionPointContainer> container_;
  Com<IConnectionPoint> events_;
  std::vector<Call> log_;
};

TEST_F(EventsTest, ContainerHasTwoPointsInOrder) {
  struct Case {
    const IID* iid;
    HRESULT expected;
  };
  const Case cases[] = {{&DIID__IRipvaneEvents, S_OK},
                        {&IID_IPropertyNotifySink, S_OK},
                        {&IID_IRipvane, CONNECT_E_NOCONNECTION},
                        {&IID_IDispatch, CONNECT_E_NOCONNECTION}};
  for (const Case& c : cases) {
    Com<IConnectionPoint> point;
    EXPECT_EQ(c.expected, container_->FindConnectionPoint(*c.iid, point.Out()));
    if (c.expected != S_OK) {
      // A refused IID must also leave the out pointer null, since the holder would release
      // whatever it found there.
      EXPECT_EQ(nullptr, point.get());
      continue;
    }
    IID iid{};
    ASSERT_EQ(S_OK, point->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(*c.iid, iid));
    Com<IConnectionPointContainer> back;
    ASSERT_EQ(S_OK, point->GetConnectionPointContainer(back.Out()));
    // The way back from the point must end at the very interface pointer the control gave out for
    // its container.
    EXPECT_EQ(container_.get(), back.get());
  }

  Com<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container_->EnumConnectionPoints(points.Out()));
  IConnectionPoint* found[3] = {};
  ULONG fetched = 0;
  // One more than exists is asked for, so Next returns S_FALSE with a count of two, which also
  // proves that the list ends there.
  EXPECT_EQ(S_FALSE, points->Next(3, found, &fetched));
  ASSERT_EQ(2u, fetched);
  const IID* order[] = {&IID_IPropertyNotifySink, &DIID__IRipvaneEvents};
  for (ULONG i = 0; i < fetched; ++i) {
    IID iid{};
    EXPECT_EQ(S_OK, found[i]->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(*order[i], iid)) << i;
    // Next hands over a reference with each pointer, and the plain array does not release it.
    found[i]->Release();
  }
}

TEST_F(EventsTest, ErrorReachesEverySinkInConnectionOrderEvenPastAFailingOne) {
  RecordingSink failing(1, &log_, E_FAIL);
  // Advise has to accept this sink although its QueryInterface refuses the event interface's own
  // IID.
  RecordingSink plain(2, &log_, S_OK, IID_IDispatch);  // answers only as IDispatch
  DWORD first = 0, second = 0;
  ASSERT_EQ(S_OK, events_->Advise(&failing, &first));
  ASSERT_EQ(S_OK, events_->Advise(&plain, &second));
  EXPECT_NE(first, second);

  ProvokeError();
  ASSERT_EQ((std::vector<int>{1, 2}), Order());
  for (const Call& call : log_) {
    SCOPED_TRACE(call.sink);
    EXPECT_EQ(1, call.dispid);
    EXPECT_TRUE(call.nullIid);
    // 0x400 is LOCALE_USER_DEFAULT.
    EXPECT_EQ(static_cast<LCID>(0x400), call.lcid);
    EXPECT_EQ(DISPATCH_METHOD, call.flags);
    EXPECT_EQ(1u, call.args);
    EXPECT_EQ(0u, call.named);
    EXPECT_EQ(VT_I4, call.type);
    EXPECT_EQ(kInvalidParam, call.value);
  }
  ::ErrorConstants code = NOERRORS;
  ASSERT_EQ(S_OK, control_->get_LastErrorNum(&code));
  EXPECT_EQ(kInvalidParam, code);

  // Disconnecting the first and connecting it again puts it behind the second.
  ASSERT_EQ(S_OK, events_->Unadvise(first));
  log_.clear();
  ProvokeError();
  EXPECT_EQ((std::vector<int>{2}), Order());
  ASSERT_EQ(S_OK, events_->Advise(&failing, &first));
  log_.clear();
  ProvokeError();
  EXPECT_EQ((std::vector<int>{2, 1}), Order());

  ASSERT_EQ(S_OK, events_->Unadvise(first));
  ASSERT_EQ(S_OK, events_->Unadvise(second));
  // A spent cookie is reported as an error, not passed over as a silent success.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, events_->Unadvise(second));
  log_.clear();
  // With no sink connected, the property call must still succeed.
  ProvokeError();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(1u, failing.refs);
  EXPECT_EQ(1u, plain.refs);
}

TEST_F(EventsTest, ConnectionsAreListedAndReleasedWithTheControl) {
  RecordingSink a(1, &log_, S_OK), b(2, &log_, S_OK);
  DWORD cookieA = 0, cookieB = 0;
  ASSERT_EQ(S_OK, events_->Advise(&a, &cookieA));
  ASSERT_EQ(S_OK, events_->Advise(&b, &cookieB));

  Com<IEnumConnections> connections;
  ASSERT_EQ(S_OK, events_->EnumConnections(connections.Out()));
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, connections->Next(3, data, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(cookieA, data[0].dwCookie);
  EXPECT_EQ(cookieB, data[1].dwCookie);
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  // Emptied before the checks below, which expect no object of the module to be left.
  connections.Reset();

  // The control lets go of its sinks when it goes, connected or not.
  events_.Reset();
  container_.Reset();
  control_.Reset();
  EXPECT_EQ(1u, a.refs);
  EXPECT_EQ(1u, b.refs);
  // S_OK means that the module counts no live objects or locks; a reference left on the point, the
  // container or the control would show here.
  EXPECT_EQ(S_OK, TheServer().canUnloadNow());
}

TEST_F(EventsTest, SinksThatAreNotDispatchSinksAreRefused) {
  // A property-notify-only object cannot take dispatch events, and nothing is a null sink.
  class Unknown final : public IUnknown {
   public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
      if (IsEqualIID(iid, IID_IUnknown)) {
        *object = this;
        return S_OK;
      }
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // The object lives on the stack, so the counts are constants and nothing deletes it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
  } unknown;
  // Starts at a nonzero value, so that the 0 checked below proves that the failed Advise cleared
  // it.
  DWORD cookie = 99;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, events_->Advise(&unknown, &cookie));
  EXPECT_EQ(0u, cookie);
  EXPECT_EQ(E_POINTER, events_->Advise(nullptr, &cookie));

  Com<IConnectionPoint> notify;
  ASSERT_EQ(S_OK, container_->FindConnectionPoint(IID_IPropertyNotifySink, notify.Out()));
  RecordingSink dispatchOnly(1, &log_, S_OK, IID_IDispatch);
  // The reverse of the first case: a sink good enough for the event point is refused by the point
  // that needs IPropertyNotifySink.
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, notify->Advise(&dispatchOnly, &cookie));
}

}  // namespace
}  // namespace control::com::testing
