// The Windows timers and version query under the real system.
#include "platform/win32/windows_lean.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/system_info.h"
#include "platform/timers.h"

namespace platform {
namespace {

uint32_t firedId = 0;
int fireCount = 0;
void Fired(uint32_t id) {
  firedId = id;
  ++fireCount;
}

TEST(Win32TimersTest, PumpDispatchesTheTimerToItsProcedureWithTheGrantedId) {
  Timers& timers = SystemTimers();
  const uint32_t id = timers.SetTimer(5, 10, &Fired);
  ASSERT_NE(id, 0u);
  // Not a timing test: wait as long as it takes (bounded) for the first tick.
  const uint32_t start = SystemClock().TickCount();
  while (fireCount == 0 && SystemClock().TickCount() - start < 10000) {
    PumpTimers();
    SystemClock().Sleep(5);
  }
  timers.KillTimer(id);
  EXPECT_GE(fireCount, 1);
  EXPECT_EQ(firedId, id);
  // Once killed nothing more arrives.
  const int before = fireCount;
  SystemClock().Sleep(30);
  PumpTimers();
  EXPECT_EQ(fireCount, before);
}

TEST(Win32SystemInfoTest, BothVersionRecordsReportTheNtFamily) {
  for (bool extended : {true, false}) {
    auto version = SystemSystemInfo().Version(extended);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->platformId, kPlatformWin32Nt);
    EXPECT_GE(version->major, 5u);
  }
}

}  // namespace
}  // namespace platform
