/*
 * Supplies a millisecond tick count and a sleep from the POSIX clocks, through one shared object
 * that holds no state.
 */
#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

class PosixClock final : public Clock {
 public:
  uint32_t TickCount() override {
    timespec now{};
    // Monotonic time does not jump when the wall clock is set, so differences between ticks stay
    // meaningful.
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like GetTickCount
  }
  void Sleep(uint32_t milliseconds) override {
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep refuses a tv_nsec of a whole second or more.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal must not cut the pause short.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace platform
