#pragma once
// The clock of the platform seam: every wait and every time reading of the core goes through it,
// so tests can run pacing, retries and timeouts on a virtual clock.
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since some fixed point; wraps like a 32-bit tick count.
  virtual uint32_t TickCount() = 0;
  // Blocks the calling thread for about `milliseconds`.
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// The operating system's clock (GetTickCount/Sleep, or CLOCK_MONOTONIC/nanosleep).
Clock& SystemClock();

}  // namespace platform
