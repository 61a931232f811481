#include "platform/timer_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/virtual_clock.h"

namespace platform {
namespace {

std::vector<uint32_t> fired;
TimerQueue* queue = nullptr;

void Record(uint32_t id) { fired.push_back(id); }
void KillSelf(uint32_t id) {
  fired.push_back(id);
  queue->KillTimer(id);
}

class TimerQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fired.clear();
    queue = &timers;
  }
  void TearDown() override { queue = nullptr; }
  VirtualClock clock{0xFFFFFF00u};  // close to the wrap of the tick count
  TimerQueue timers{clock};
};

TEST_F(TimerQueueTest, RunsATimerOncePerElapsedIntervalAcrossTheTickWrap) {
  const uint32_t id = timers.SetTimer(0, 800, &Record);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(timers.Pump(), 0);
  clock.Advance(799);
  EXPECT_EQ(timers.Pump(), 0);
  clock.Advance(1);  // the tick count wraps here
  EXPECT_EQ(timers.Pump(), 1);
  EXPECT_EQ(timers.Pump(), 0);  // not again until another interval has passed
  clock.Advance(5 * 800);       // far behind: runs once, not five times
  EXPECT_EQ(timers.Pump(), 1);
  EXPECT_EQ(fired, (std::vector<uint32_t>{id, id}));
}

TEST_F(TimerQueueTest, KilledTimerStopsAndIdsAreGrantedLikeTheSystem) {
  const uint32_t a = timers.SetTimer(7, 100, &Record);
  const uint32_t b = timers.SetTimer(0, 100, &Record);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  // A request naming a live timer replaces it instead of adding one.
  EXPECT_EQ(timers.SetTimer(a, 200, &Record), a);
  EXPECT_EQ(timers.LiveCount(), 2u);
  timers.KillTimer(b);
  clock.Advance(200);
  EXPECT_EQ(timers.Pump(), 1);
  EXPECT_EQ(fired, (std::vector<uint32_t>{a}));
  EXPECT_EQ(timers.SetTimer(0, 0, &Record), 0u);
  EXPECT_EQ(timers.SetTimer(0, 10, nullptr), 0u);
}

TEST_F(TimerQueueTest, AProcedureMayKillItselfDuringThePump) {
  const uint32_t a = timers.SetTimer(0, 50, &KillSelf);
  const uint32_t b = timers.SetTimer(0, 50, &Record);
  clock.Advance(50);
  EXPECT_EQ(timers.Pump(), 2);
  clock.Advance(50);
  EXPECT_EQ(timers.Pump(), 1);
  EXPECT_EQ(fired, (std::vector<uint32_t>{a, b, b}));
}

}  // namespace
}  // namespace platform
