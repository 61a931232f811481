#include "control/dispatch/held_timers.h"

#include <map>
#include <mutex>

namespace control::dispatch {
namespace {

struct HeldTimer {
  const HeldTimers* timers;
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

platform::Platform WithTimers(const platform::Platform& p, platform::Timers& timers) {
  static_assert(sizeof(platform::Platform) == 11 * sizeof(void*),
                "every service of the platform is passed on here");
  return platform::Platform{p.clock,  p.files, p.logSetting, p.libraries, p.devices, p.system,
                            p.events, timers,  p.cdAudio,    p.sockets,   p.profile};
}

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
  TimerMap()[granted] = HeldTimer{this, proc};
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
    // The timers are alive while they are mapped: their destruction unmaps them under the lock.
    const HeldTimers& timers = *it->second.timers;
    if (timers.hold_) hold = timers.hold_();
    proc = it->second.proc;
  }
  // Without the lock: the procedure sets and kills timers. `hold` goes last, after it returned.
  if (hold) proc(timerId);
}

}  // namespace control::dispatch
