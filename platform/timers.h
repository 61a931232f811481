#pragma once
// Timers that run on the owner's thread.
//   Windows: SetTimer/KillTimer without a window; the procedure runs when the thread dispatches
//            its messages.
//   POSIX:   a timer queue that the host pumps between calls (PumpTimers), like a message loop.
#include <cstdint>

namespace platform {

using TimerProc = void (*)(uint32_t timerId);

class Timers {
 public:
  virtual ~Timers() = default;
  // Asks for a periodic timer; returns the identifier granted, or 0 when refused.
  virtual uint32_t SetTimer(uint32_t requestedId, uint32_t intervalMs, TimerProc proc) = 0;
  virtual void KillTimer(uint32_t timerId) = 0;
};

Timers& SystemTimers();

// POSIX: runs every due timer procedure of SystemTimers() once; returns how many ran.
int PumpTimers();

}  // namespace platform
