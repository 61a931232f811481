/*
 * Exercises completion events twice: the system's own, with real waits and a second thread, and
 * the virtual ones, whose waits run on a clock the test can read. SignalCompletionEvent serves
 * both kinds of handle.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/completion_event.h"
#include "platform/virtual_completion_events.h"

namespace platform {
namespace {

TEST(SystemCompletionEventsTest, ManualResetEventStaysSignalledUntilReset) {
  CompletionEvents& events = SystemCompletionEvents();
  EventHandle event = events.Create();
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(events.Wait(event, 0));
  SignalCompletionEvent(event);
  EXPECT_TRUE(events.Wait(event, 0));
  // A successful wait does not use up the signal; only Reset clears it.
  EXPECT_TRUE(events.Wait(event, 0));
  events.Reset(event);
  EXPECT_FALSE(events.Wait(event, 1));
  events.Signal(event);
  EXPECT_TRUE(events.Wait(event, 0));
  events.Close(event);
}

TEST(SystemCompletionEventsTest, SignalFromAnotherThreadEndsTheWait) {
  CompletionEvents& events = SystemCompletionEvents();
  EventHandle event = events.Create();
  ASSERT_NE(event, nullptr);
  // The signal may come before or after the wait begins; since it stays set, either order ends the
  // wait.
  std::thread signaller([event] { SignalCompletionEvent(event); });
  EXPECT_TRUE(events.Wait(event, 60000));  // returns as soon as it is signalled
  // Joined before Close, so the thread cannot signal a closed handle.
  signaller.join();
  events.Close(event);
}

TEST(VirtualCompletionEventsTest, WaitAnswersAtOnceAndATimeoutMovesTheClock) {
  VirtualClock clock(1000);
  VirtualCompletionEvents events(clock);
  EventHandle event = events.Create();
  ASSERT_NE(event, nullptr);
  // Unsignalled, the wait uses its whole time-out: 1000 + 250 = 1250.
  EXPECT_FALSE(events.Wait(event, 250));
  EXPECT_EQ(clock.TickCount(), 1250u);
  // A provider completes through the system's call, and the virtual wait sees it.
  SignalCompletionEvent(event);
  EXPECT_TRUE(events.Wait(event, 250));
  EXPECT_EQ(clock.TickCount(), 1250u);
  events.Close(event);
  EXPECT_EQ(events.OpenCount(), 0u);
  events.FailNextCreates(1);
  EXPECT_EQ(events.Create(), nullptr);
}

}  // namespace
}  // namespace platform
