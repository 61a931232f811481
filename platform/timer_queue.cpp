#include "platform/timer_queue.h"

#include <utility>
#include <vector>

namespace platform {

uint32_t TimerQueue::SetTimer(uint32_t requestedId, uint32_t intervalMs, TimerProc proc) {
  if (intervalMs == 0 || proc == nullptr) return 0;
  uint32_t id = requestedId;
  if (id == 0 || timers_.find(id) == timers_.end()) {
    // Skip 0 and ids still in use once the counter wraps.
    while (nextId_ == 0 || timers_.count(nextId_) != 0) ++nextId_;
    id = nextId_++;
  }
  timers_[id] = Entry{intervalMs, proc, clock_.TickCount(), nextGeneration_++};
  return id;
}

void TimerQueue::KillTimer(uint32_t timerId) { timers_.erase(timerId); }

int TimerQueue::Pump() {
  const uint32_t now = clock_.TickCount();
  std::vector<std::pair<uint32_t, uint64_t>> due;
  for (const auto& [id, entry] : timers_) {
    // Unsigned difference: stays right when the tick count wraps.
    if (now - entry.lastRun >= entry.intervalMs) due.emplace_back(id, entry.generation);
  }
  int ran = 0;
  for (const auto& [id, generation] : due) {
    auto it = timers_.find(id);
    // An earlier procedure of this pump may have killed or replaced it.
    if (it == timers_.end() || it->second.generation != generation) continue;
    it->second.lastRun = now;
    TimerProc proc = it->second.proc;
    proc(id);
    ++ran;
  }
  return ran;
}

}  // namespace platform
