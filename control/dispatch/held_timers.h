#pragma once
// The timers a hosted control asks for, passed on to the platform's. A timer procedure runs
// between host calls, so no call holds the control while it runs; these timers hold their owner
// for the length of each procedure instead, and a handler of an event that the procedure fires
// (MediaChange) may let go of the control without it going away under the procedure. Both the
// native host and the COM object build their control over them, each with its own kind of hold.
//
// Procedures carry no context, so one process-wide map takes the granted identifier back to
// the timers and the procedure it was set with.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/timers.h"

namespace control::dispatch {

// The given platform with other timers in place of its own.
platform::Platform WithTimers(const platform::Platform& p, platform::Timers& timers);

class HeldTimers : public platform::Timers {
 public:
  // Takes what a procedure holds while it runs, and lets go of it when the holder goes; null
  // when the owner is gone. Called under the map's lock, so that a timer the owner's destruction
  // kills cannot be held after it started.
  using Hold = std::function<std::shared_ptr<const void>()>;

  explicit HeldTimers(platform::Timers& system, Hold hold = {})
      : system_(system), hold_(std::move(hold)) {}
  // Forgets every timer still set through it; the system's timers are the owner's to kill.
  ~HeldTimers() override;
  HeldTimers(const HeldTimers&) = delete;
  HeldTimers& operator=(const HeldTimers&) = delete;

  // Holds `owner` while a procedure runs. A tick that finds it gone does nothing.
  void SetOwner(std::weak_ptr<const void> owner) {
    hold_ = [owner = std::move(owner)] { return owner.lock(); };
  }

  uint32_t SetTimer(uint32_t requestedId, uint32_t intervalMs, platform::TimerProc proc) override;
  void KillTimer(uint32_t timerId) override;

 private:
  static void Trampoline(uint32_t timerId);

  platform::Timers& system_;
  Hold hold_;
};

}  // namespace control::dispatch
