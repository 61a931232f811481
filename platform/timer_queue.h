#pragma once
// Timers that a host pumps between calls, like a message loop: what stands in for window-less
// SetTimer where the platform has none. The queue reads time from the Clock it is given, so tests
// drive it with a VirtualClock.
#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/clock.h"
#include "platform/timers.h"

namespace platform {

class TimerQueue final : public Timers {
 public:
  explicit TimerQueue(Clock& clock) : clock_(clock) {}

  // Like SetTimer without a window: a requested id that names a live timer replaces that
  // timer; any other request gets a fresh id. A zero interval or a null procedure is refused.
  uint32_t SetTimer(uint32_t requestedId, uint32_t intervalMs, TimerProc proc) override;
  void KillTimer(uint32_t timerId) override;

  // Runs each timer whose interval has elapsed since it was set or last ran, once; a timer
  // that fell several intervals behind runs once (like coalesced WM_TIMER messages). Procedures
  // may set and kill timers, including their own. Returns how many ran.
  int Pump();

  size_t LiveCount() const { return timers_.size(); }

 private:
  struct Entry {
    uint32_t intervalMs;
    TimerProc proc;
    uint32_t lastRun;
    uint64_t generation;  // tells a replaced timer from the one a pump took a snapshot of
  };
  Clock& clock_;
  std::map<uint32_t, Entry> timers_;
  uint32_t nextId_ = 1;
  uint64_t nextGeneration_ = 1;
};

}  // namespace platform
