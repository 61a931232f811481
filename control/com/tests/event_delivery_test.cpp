// The core's events on a connection point of their own: each event's DISPID and argument type,
// and what handlers that connect or disconnect sinks while an event is out do to the walk.
#include "control/com/event_delivery.h"

#include <gtest/gtest.h>

#include <vector>

#include "control/com/connection_point.h"
#include "control/com/tests/recording_sink.h"

namespace control::com::testing {
namespace {

using control::EventArgument;
using control::EventId;
using Kind = control::EventArgument::Kind;

// Drives the connection point and the delivery directly, with no module loaded and no OLE
// apartment. The members depend on their order: the point takes the owner's address and the
// delivery the point's, and destruction runs the other way round.
class EventDeliveryTest : public ::testing::Test {
 protected:
  CountingUnknown owner_;  // stands in for the control that owns the point
  control::com::ConnectionPoint point_{DIID__IRipvaneEvents, &IID_IDispatch, &owner_, nullptr};
  control::com::EventDelivery delivery_{&point_};
  std::vector<Call> log_;
};

TEST_F(EventDeliveryTest, EachEventGoesOutWithItsDispidAndArgumentType) {
  RecordingSink sink(1, &log_, S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point_.Advise(&sink, &cookie));
  struct Case {
    const char* what;
    EventId id;
    EventArgument argument;
    DISPID dispid;
    UINT args;
    VARTYPE type;
    LONG value;
  };
  // 0x18001 shows the narrowing: an I2 argument keeps only the low 16 bits, 0x8001, which read as
  // a signed 16-bit number is 32769 - 65536 = -32767. Events without an argument expect an empty
  // type and value 0.
  const Case cases[] = {
      {"Error", EventId::Error, {Kind::I4, -21}, 1, 1, VT_I4, -21},
      {"GrabBlock", EventId::GrabBlock, {Kind::I4, 100}, 2, 1, VT_I4, 100},
      {"EndReadTrack true", EventId::EndReadTrack, {Kind::I2, 1}, 3, 1, VT_I2, 1},
      {"EndReadTrack false", EventId::EndReadTrack, {Kind::I2, 0}, 3, 1, VT_I2, 0},
      {"EndReadTrack, low 16 bits",
       EventId::EndReadTrack,
       {Kind::I2, 0x18001},
       3,
       1,
       VT_I2,
       -32767},
      {"CDDBQueryStatus", EventId::CDDBQueryStatus, {Kind::I4, 1}, 4, 1, VT_I4, 1},
      {"GrabRetry", EventId::GrabRetry, {}, 5, 0, VT_EMPTY, 0},
      {"MediaChange", EventId::MediaChange, {}, 6, 0, VT_EMPTY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that a size of one proves that one Fire makes exactly one call.
    log_.clear();
    delivery_.Fire(c.id, c.argument);
    ASSERT_EQ(1u, log_.size());
    EXPECT_EQ(c.dispid, log_[0].dispid);
    EXPECT_TRUE(log_[0].nullIid);
    EXPECT_EQ(static_cast<LCID>(LOCALE_USER_DEFAULT), log_[0].lcid);
    EXPECT_EQ(DISPATCH_METHOD, log_[0].flags);
    EXPECT_EQ(c.args, log_[0].args);
    EXPECT_EQ(0u, log_[0].named);
    EXPECT_EQ(c.type, log_[0].type);
    EXPECT_EQ(c.value, log_[0].value);
  }
  ASSERT_EQ(S_OK, point_.Unadvise(cookie));
  // After Unadvise the point may hold no reference, which leaves the sink's count at one.
  EXPECT_EQ(1u, sink.refs);
}

TEST_F(EventDeliveryTest, EverySinkGetsTheArgumentAsFiredWhateverAnEarlierSinkDidToIt) {
  RecordingSink careless(1, &log_, S_OK), next(2, &log_, S_OK);
  // The first sink alters the argument it receives. Both log entries must still hold the fired
  // value, so a delivery that passed one shared VARIANT along the walk would fail here.
  careless.spoilArgument = true;
  DWORD first = 0, second = 0;
  ASSERT_EQ(S_OK, point_.Advise(&careless, &first));
  ASSERT_EQ(S_OK, point_.Advise(&next, &second));
  struct Case {
    const char* what;
    EventId id;
    EventArgument argument;
    VARTYPE type;
    LONG value;
  };
  const Case cases[] = {
      {"Error", EventId::Error, {Kind::I4, -19}, VT_I4, -19},
      {"EndReadTrack", EventId::EndReadTrack, {Kind::I2, 1}, VT_I2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    delivery_.Fire(c.id, c.argument);
    ASSERT_EQ(2u, log_.size());
    for (const Call& call : log_) {
      SCOPED_TRACE(call.sink);
      EXPECT_EQ(c.type, call.type);
      EXPECT_EQ(c.value, call.value);
    }
  }
  ASSERT_EQ(S_OK, point_.Unadvise(first));
  ASSERT_EQ(S_OK, point_.Unadvise(second));
}

TEST_F(EventDeliveryTest, HandlersMayConnectAndDisconnectWhileAnEventIsOut) {
  RecordingSink first(1, &log_, S_OK), second(2, &log_, S_OK), late(3, &log_, S_OK);
  DWORD firstCookie = 0, secondCookie = 0, lateCookie = 0;
  ASSERT_EQ(S_OK, point_.Advise(&first, &firstCookie));
  ASSERT_EQ(S_OK, point_.Advise(&second, &secondCookie));
  // The first handler disconnects the second sink and connects a third, then itself.
  bool handled = false;
  first.onInvoke = [&] {
    // The changes are made once only; a second Advise would overwrite lateCookie and lose the
    // connection it stands for.
    if (handled) return;
    handled = true;
    EXPECT_EQ(S_OK, point_.Unadvise(secondCookie));
    EXPECT_EQ(S_OK, point_.Advise(&late, &lateCookie));
    EXPECT_EQ(S_OK, point_.Unadvise(firstCookie));
  };
  delivery_.Fire(EventId::GrabRetry, {});
  // Sink 2 was disconnected before its turn and sink 3 joined after the walk began, so neither
  // sees this event.
  ASSERT_EQ(1u, log_.size());
  EXPECT_EQ(1, log_[0].sink);

  log_.clear();
  // The next event works from the changed list, where sink 3 alone remains.
  delivery_.Fire(EventId::GrabRetry, {});
  ASSERT_EQ(1u, log_.size());
  EXPECT_EQ(3, log_[0].sink);
  EXPECT_NE(0u, lateCookie);
  EXPECT_NE(firstCookie, lateCookie);
  // The second sink's cookie was already given back when the third connected, so this shows that a
  // freed cookie is not handed straight out again.
  EXPECT_NE(secondCookie, lateCookie);

  ASSERT_EQ(S_OK, point_.Unadvise(lateCookie));
  for (const RecordingSink* sink : {&first, &second, &late}) EXPECT_EQ(1u, sink->refs);
}

}  // namespace
}  // namespace control::com::testing
