// Window-less timers: the system grants its own id (the requested one is only a hint), and the
// procedure it calls has the system's signature, so one trampoline maps the granted id back to
// the TimerProc the caller gave.
#include "platform/win32/windows_lean.h"

#include <map>
#include <mutex>

#include "platform/timers.h"

namespace platform {
namespace {

class Win32Timers final : public Timers {
 public:
  uint32_t SetTimer(uint32_t requestedId, uint32_t intervalMs, TimerProc proc) override {
    if (proc == nullptr) return 0;
    const UINT_PTR granted = ::SetTimer(nullptr, requestedId, intervalMs, &Trampoline);
    if (granted == 0) return 0;
    std::lock_guard lock(mutex_);
    procs_[static_cast<uint32_t>(granted)] = proc;
    return static_cast<uint32_t>(granted);
  }

  void KillTimer(uint32_t timerId) override {
    ::KillTimer(nullptr, timerId);
    std::lock_guard lock(mutex_);
    procs_.erase(timerId);
  }

  static Win32Timers& Instance() {
    static Win32Timers timers;
    return timers;
  }

 private:
  static void CALLBACK Trampoline(HWND, UINT, UINT_PTR id, DWORD) {
    TimerProc proc = nullptr;
    {
      std::lock_guard lock(Instance().mutex_);
      auto it = Instance().procs_.find(static_cast<uint32_t>(id));
      if (it != Instance().procs_.end()) proc = it->second;
    }
    // Called without the lock: the procedure may set or kill timers.
    if (proc != nullptr) proc(static_cast<uint32_t>(id));
  }

  std::mutex mutex_;
  std::map<uint32_t, TimerProc> procs_;
};

}  // namespace

Timers& SystemTimers() { return Win32Timers::Instance(); }

// Hosts without a message loop of their own (the command-line host, tests) pump here: only
// the thread's timer messages are dispatched, so nothing else in the queue is disturbed.
int PumpTimers() {
  int ran = 0;
  MSG message;
  while (PeekMessageA(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    if (message.hwnd == nullptr) ++ran;
    DispatchMessageA(&message);
  }
  return ran;
}

}  // namespace platform
