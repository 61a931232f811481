#pragma once
// The timers a hosted control asks for, passed on to the platform's. A timer procedure runs
// between host calls, so no call holds the control while it runs; these timers hold their owner
// for the length of each procedure instead, and a handler of an event that the procedure fires
// (MediaChange) may let go of the control without it going away under the procedure.
//
// Procedures carry no context, so one process-wide map takes the granted identifier back to
// the owner and the procedure it was set with.
#include <cstdint>
#include <memory>

#include "platform/timers.h"

namespace dispatch {

class HeldTimers final : public platform::Timers {
 public:
  explicit HeldTimers(platform::Timers& system) : system_(system) {}
  // Forgets every timer still set through it; the system's timers are the owner's to kill.
  ~HeldTimers() override;
  HeldTimers(const HeldTimers&) = delete;
  HeldTimers& operator=(const HeldTimers&) = delete;

  // What a procedure holds while it runs. A tick that finds it gone does nothing.
  void SetOwner(std::weak_ptr<const void> owner) { owner_ = std::move(owner); }

  uint32_t SetTimer(uint32_t requestedId, uint32_t intervalMs, platform::TimerProc proc) override;
  void KillTimer(uint32_t timerId) override;

 private:
  static void Trampoline(uint32_t timerId);

  platform::Timers& system_;
  std::weak_ptr<const void> owner_;
};

}  // namespace dispatch
