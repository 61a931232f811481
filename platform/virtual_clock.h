#pragma once
// A clock for tests: time moves only when someone sleeps or advances it.
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace platform {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t start = 1000) : now_(start) {}
  uint32_t TickCount() override { return now_; }
  void Sleep(uint32_t milliseconds) override {
    sleeps_.push_back(milliseconds);
    now_ += milliseconds;
  }
  void Advance(uint32_t milliseconds) { now_ += milliseconds; }
  // Every Sleep call in order, for tests of pacing.
  const std::vector<uint32_t>& Sleeps() const { return sleeps_; }
  uint64_t TotalSlept() const {
    uint64_t sum = 0;
    for (uint32_t s : sleeps_) sum += s;
    return sum;
  }
  void ClearSleeps() { sleeps_.clear(); }

 private:
  uint32_t now_;
  std::vector<uint32_t> sleeps_;
};

}  // namespace platform
