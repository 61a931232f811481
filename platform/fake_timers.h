#pragma once
// Timers for tests: every SetTimer and KillTimer is recorded, the first k requests can be
// refused, and FireAll runs the procedures of the live timers as one message-loop pass would.
// Granted ids are deliberately not the requested ones (as without a window on Windows), so a
// caller that kills the requested id instead of the granted one is caught.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/timers.h"

namespace platform {

class FakeTimers final : public Timers {
 public:
  struct SetCall {
    uint32_t requestedId;
    uint32_t intervalMs;
    TimerProc proc;
    uint32_t granted;  // 0 when refused
  };

  explicit FakeTimers(uint32_t firstGrantedId = 0x7F01) : nextId_(firstGrantedId) {}

  // The next `count` SetTimer requests are refused (return 0).
  void RefuseNext(int count) { refuse_ = count; }

  uint32_t SetTimer(uint32_t requestedId, uint32_t intervalMs, TimerProc proc) override {
    uint32_t granted = 0;
    if (refuse_ > 0) {
      --refuse_;
    } else if (proc != nullptr) {
      granted = nextId_++;
      live_[granted] = {intervalMs, proc};
    }
    sets_.push_back({requestedId, intervalMs, proc, granted});
    return granted;
  }

  void KillTimer(uint32_t timerId) override {
    kills_.push_back(timerId);
    live_.erase(timerId);
  }

  // Calls the procedure of every live timer once; a procedure may kill or set timers (a timer
  // killed by an earlier procedure of the same pass does not run). Returns how many ran.
  int FireAll() {
    std::vector<std::pair<uint32_t, TimerProc>> snapshot;
    for (const auto& [id, timer] : live_) snapshot.emplace_back(id, timer.proc);
    int ran = 0;
    for (const auto& [id, proc] : snapshot) {
      auto it = live_.find(id);
      if (it == live_.end() || it->second.proc != proc) continue;
      proc(id);
      ++ran;
    }
    return ran;
  }

  const std::vector<SetCall>& SetCalls() const { return sets_; }
  const std::vector<uint32_t>& KillCalls() const { return kills_; }
  bool IsLive(uint32_t id) const { return live_.count(id) != 0; }
  size_t LiveCount() const { return live_.size(); }
  // The interval of a live timer, 0 when it is not live.
  uint32_t IntervalOf(uint32_t id) const {
    auto it = live_.find(id);
    return it == live_.end() ? 0 : it->second.intervalMs;
  }

 private:
  struct Live {
    uint32_t intervalMs;
    TimerProc proc;
  };
  uint32_t nextId_;
  int refuse_ = 0;
  std::map<uint32_t, Live> live_;
  std::vector<SetCall> sets_;
  std::vector<uint32_t> kills_;
};

}  // namespace platform
