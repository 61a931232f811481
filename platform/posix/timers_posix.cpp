/*
 * Holds one process-wide queue on the system clock, so PumpTimers pumps the queue that
 * SystemTimers hands out.
 */
#include "platform/timer_queue.h"

namespace platform {
namespace {

TimerQueue& ProcessTimerQueue() {
  static TimerQueue queue(SystemClock());
  return queue;
}

}  // namespace

Timers& SystemTimers() { return ProcessTimerQueue(); }

int PumpTimers() { return ProcessTimerQueue().Pump(); }

}  // namespace platform
