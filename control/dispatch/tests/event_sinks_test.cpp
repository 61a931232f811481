// Events through the registered sinks: order, argument kinds, failing sinks, and sinks that
// come and go while an event is delivered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "control/dispatch/dispatcher.h"
#include "control/tests/control_fixture.h"

namespace control::dispatch {
namespace {

using control::Access;
using control::EventArgument;
using control::EventId;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes "<sink>:<event> <argument>" for every event it receives.
class LoggingSink final : public EventSink {
 public:
  LoggingSink(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  // Run from inside OnEvent, which lets a test change the sink list or call the control while an
  // event is still being delivered.
  std::function<void()> during;
  bool fails = false;
  bool throws = false;

  bool OnEvent(const EventCall& event) override {
    std::string line = name_ + ":" + std::string(event.name);
    for (const Value& arg : event.args) line += " " + Describe(arg);
    // Logged before the handler runs, so events that the handler provokes appear below the one
    // that provoked them. A sink that fails or throws has by then logged its line and run its
    // handler too.
    log_.push_back(line);
    // A copy: a handler may replace itself.
    if (auto handler = during) handler();
    if (throws) throw std::runtime_error("handler failed");
    return !fails;
  }

 private:
  std::string name_;
  // Shared by the sinks of a test, so one vector shows the order between them. It has to outlive
  // the sinks.
  std::vector<std::string>& log_;
};

TEST(EventSinkListTest, EverySinkGetsEachEventOnceInRegistrationOrder) {
  EventSinkList list;
  std::vector<std::string> log;
  LoggingSink first("first", log), failing("failing", log), throwing("throwing", log),
      last("last", log);
  // Neither a false answer nor an exception may stop the delivery or cost the sink its
  // registration: both sinks are expected again for the second and third event, and last still
  // gets its turn after them.
  failing.fails = true;
  throwing.throws = true;
  list.Advise(&first);
  list.Advise(&failing);
  list.Advise(&throwing);
  list.Advise(&last);
  using K = EventArgument::Kind;
  list.Fire(EventId::Error, {K::I4, -19});
  list.Fire(EventId::EndReadTrack, {K::I2, 1});
  list.Fire(EventId::MediaChange, {});
  EXPECT_THAT(
      log, ElementsAre("first:Error I4 -19", "failing:Error I4 -19", "throwing:Error I4 -19",
                       "last:Error I4 -19", "first:EndReadTrack I2 1", "failing:EndReadTrack I2 1",
                       "throwing:EndReadTrack I2 1", "last:EndReadTrack I2 1", "first:MediaChange",
                       "failing:MediaChange", "throwing:MediaChange", "last:MediaChange"));
}

TEST(EventSinkListTest, SinksThatComeAndGoDuringAnEvent) {
  EventSinkList list;
  std::vector<std::string> log;
  LoggingSink a("a", log), b("b", log), c("c", log);
  const auto cookieA = list.Advise(&a);
  const auto cookieB = list.Advise(&b);
  // a removes b before b's turn and registers c, which waits for the next event.
  a.during = [&] {
    list.Unadvise(cookieB);
    list.Advise(&c);
    // Without this the second event would register c again. Clearing the member while the handler
    // runs works because OnEvent calls a copy of it.
    a.during = nullptr;
  };
  // The first event reaches a alone: b is gone before its turn and c came too late. The second
  // reaches a and then c, which makes two registered sinks.
  list.Fire(EventId::GrabRetry, {});
  list.Fire(EventId::GrabBlock, {EventArgument::Kind::I4, 50});
  EXPECT_THAT(log, ElementsAre("a:GrabRetry", "a:GrabBlock I4 50", "c:GrabBlock I4 50"));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_FALSE(list.Unadvise(cookieB)) << "already gone";
  EXPECT_FALSE(list.Unadvise(0));
  EXPECT_FALSE(list.Unadvise(99));
  EXPECT_TRUE(list.Unadvise(cookieA));
  // A null sink is not registered and gets cookie 0, the same value that Unadvise turned down
  // above.
  EXPECT_EQ(list.Advise(nullptr), 0u);
}

class EventsThroughTheControlTest : public control::ControlTest {
 protected:
  void CreateWithList() {
    CreateWithTwoDrives();
    // From here on the control's events go to this list, so the tests read the log of their own
    // sinks.
    c().SetEventSinks(&list);
    dispatcher = std::make_unique<Dispatcher>(c());
  }
  void TearDown() override {
    dispatcher.reset();
    ControlTest::TearDown();
  }
  EventSinkList list;
  std::unique_ptr<Dispatcher> dispatcher;
  std::vector<std::string> log;
};

TEST_F(EventsThroughTheControlTest, TwoSinksBothSeeTheErrorAndItsCodeOneFailing) {
  CreateWithList();
  LoggingSink first("first", log), second("second", log);
  first.fails = true;
  first.during = [&] {
    // Reads the code from within the Error event, so it must be stored before the event fires. The
    // line lands between the two sinks' entries, as the handler runs during the first sink's turn.
    log.push_back("first reads " + Describe(dispatcher->Get("LastErrorNum").value));
  };
  list.Advise(&first);
  list.Advise(&second);
  dispatcher->Call("Eject");  // no CdHandle yet
  EXPECT_THAT(log, ElementsAre("first:Error I4 -19", "first reads I4 -19", "second:Error I4 -19"));
}

TEST_F(EventsThroughTheControlTest, EndReadTrackArrivesAsASixteenBitOne) {
  CreateWithList();
  LoggingSink sink("sink", log);
  list.Advise(&sink);
  Access::FireEndReadTrack(c(), 1);
  // A zero is still delivered as an argument: the line ends in "I2 0" and not in the bare event
  // name.
  Access::FireEndReadTrack(c(), 0);
  EXPECT_THAT(log, ElementsAre("sink:EndReadTrack I2 1", "sink:EndReadTrack I2 0"));
}

TEST_F(EventsThroughTheControlTest, HandlersCallingBackMeetTheGuards) {
  CreateWithList();
  // Tracks and a handle are in place, so the refusals below come from the running grab and not
  // from an empty disc or a missing handle.
  Access::SetAudioTracks(c(), {100, 200});
  GiveHandle(2);
  LoggingSink sink("sink", log);
  list.Advise(&sink);

  // Inside a handler of a running grab: reads work, guarded setters are ignored, members that
  // need the drive refuse, CancelGrab is accepted.
  Access::SetGrabActive(c(), 1);
  std::vector<std::string> seen;
  sink.during = [&] {
    sink.during = nullptr;  // the Error events the calls below fire are only logged
    dispatcher->Put("driveSpeed", Value::I4(4));
    // The speed still reads 32, so the put of 4 changed nothing.
    seen.push_back("speed " + Describe(dispatcher->Get("driveSpeed").value));
    seen.push_back("status " + Describe(dispatcher->Get("Status").value));
    dispatcher->Call("OpenTrack", {Value::I4(1)});
    dispatcher->Call("GrabTrackToWav", {Value::String("x.wav")});
    dispatcher->Call("Eject");
    dispatcher->Call("CancelGrab");
    dispatcher->Call("RefreshCD");
  };
  Access::FireGrabBlock(c(), 10);
  EXPECT_THAT(seen, ElementsAre("speed I4 32", "status I4 1"));
  // Three of the calls made in the handler fire Error and the others leave no event. These lines
  // follow GrabBlock because the sink logs before it calls its handler.
  EXPECT_THAT(log, ElementsAre("sink:GrabBlock I4 10", "sink:Error I4 -19", "sink:Error I4 -19",
                               "sink:Error I4 -19"));
  EXPECT_EQ(Access::CancelRequested(c()), 1);
  // The grab ends here so that the next part meets the media-change lock alone.
  Access::SetGrabActive(c(), 0);

  // Inside a MediaChange handler under the lock: everything fails until RefreshCD.
  log.clear();
  seen.clear();
  Access::SetMediaChangeLock(c(), 1);
  sink.during = [&] {
    sink.during = nullptr;
    // Under the lock even a plain read is refused: the count comes back as 0 although two drives
    // exist, and the read fires an Error of its own.
    CallResult count = dispatcher->Get("driveCount");
    seen.push_back("count " + Describe(count.value));
    dispatcher->Put("trackNum", Value::I4(2));
    // Read straight from the control, since a Get under the lock could fail too and add a third
    // Error to the log, where exactly two are expected.
    seen.push_back("error " + std::to_string(Access::LastErrorNum(c())));
  };
  Access::FireMediaChange(c());
  EXPECT_THAT(seen, ElementsAre("count I4 0", "error -19"));
  EXPECT_THAT(log, ElementsAre("sink:MediaChange", "sink:Error I4 -19", "sink:Error I4 -19"));
  Access::SetMediaChangeLock(c(), 0);
}

}  // namespace
}  // namespace control::dispatch
