#include "control/dispatch/held_timers.h"

#include <map>
#include <mutex>

namespace dispatch {
namespace {

struct HeldTimer {
  const HeldTimers* timers;
  std::weak_ptr<const void> owner;
  platform::TimerProc proc;
};

std::mutex& MapMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<uint32_t, HeldTimer>& TimerMap() {
  static std::map<uint32_t, HeldTimer> map;
  return map;
}

}  // namespace

HeldTimers::~HeldTimers() {
  std::lock_guard lock(MapMutex());
  std::erase_if(TimerMap(), [this](const auto& entry) { return entry.second.timers == this; });
}

uint32_t HeldTimers::SetTimer(uint32_t requestedId, uint32_t intervalMs, platform::TimerProc proc) {
  if (proc == nullptr) return 0;
  const uint32_t granted = system_.SetTimer(requestedId, intervalMs, &Trampoline);
  if (granted == 0) return 0;
  std::lock_guard lock(MapMutex());
  // A granted identifier that names a live timer replaces it, here as in the system.
  TimerMap()[granted] = HeldTimer{this, owner_, proc};
  return granted;
}

void HeldTimers::KillTimer(uint32_t timerId) {
  system_.KillTimer(timerId);
  std::lock_guard lock(MapMutex());
  TimerMap().erase(timerId);
}

void HeldTimers::Trampoline(uint32_t timerId) {
  std::shared_ptr<const void> hold;
  platform::TimerProc proc = nullptr;
  {
    std::lock_guard lock(MapMutex());
    auto it = TimerMap().find(timerId);
    if (it == TimerMap().end()) return;
    hold = it->second.owner.lock();
    proc = it->second.proc;
  }
  // Without the lock: the procedure sets and kills timers. `hold` goes last, after it returned.
  if (hold) proc(timerId);
}

}  // namespace dispatch
