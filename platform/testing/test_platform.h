#pragma once
// The platform seam as tests build it: time on a virtual clock, files in memory, a fixed log
// setting, the in-process library registry, completion events on the virtual clock and timers
// that only record, wired into a Platform in one place. A fixture derives from TestPlatform,
// keeps its own doubles only where it differs (a device seam, a clock or files that record, a
// timer queue it pumps) and hands those to Wire.
#include <optional>
#include <string>
#include <utility>

#include "platform/fake_timers.h"
#include "platform/libraries.h"
#include "platform/log_setting.h"
#include "platform/memory_files.h"
#include "platform/platform.h"
#include "platform/system_info.h"
#include "platform/virtual_clock.h"
#include "platform/virtual_completion_events.h"

namespace platform::testing {

// GetVersionExA as a test wants it: Windows NT 10.0 unless the test sets another record;
// either record may fail.
class FixedSystemInfo final : public SystemInfo {
 public:
  std::optional<OsVersion> extended = OsVersion{kPlatformWin32Nt, 10, 0, ""};
  std::optional<OsVersion> basic = extended;
  void Set(std::optional<OsVersion> version) { extended = basic = std::move(version); }
  std::optional<OsVersion> Version(bool extendedRecord) override {
    return extendedRecord ? extended : basic;
  }
};

// The services a fixture puts in place of the rig's own; null keeps the rig's. The CD audio,
// sockets and profile left null are the Platform's defaults.
struct PlatformParts {
  Clock* clock = nullptr;
  Files* files = nullptr;
  Libraries* libraries = nullptr;
  SystemInfo* system = nullptr;
  Timers* timers = nullptr;
  CdAudio* cdAudio = nullptr;
  Sockets* sockets = nullptr;
  Profile* profile = nullptr;
};

class TestPlatform {
 public:
  // `logValue`: what the log setting reads (no value: the installation's default, no log).
  explicit TestPlatform(std::optional<std::string> logValue = std::nullopt)
      : logSetting(std::move(logValue)) {}
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  // The bundle over the rig's services, with `devices` as the device seam and `parts` in place
  // of the rig's own.
  Platform Wire(DeviceIo& devices, const PlatformParts& parts = {}) {
    return Platform{parts.clock ? *parts.clock : clock,
                    parts.files ? *parts.files : files,
                    logSetting,
                    parts.libraries ? *parts.libraries : libraries,
                    devices,
                    parts.system ? *parts.system : system,
                    events,
                    parts.timers ? *parts.timers : timers,
                    parts.cdAudio ? *parts.cdAudio : NoCdAudio(),
                    parts.sockets ? *parts.sockets : SystemSockets(),
                    parts.profile ? *parts.profile : SystemProfile()};
  }

  VirtualClock clock;
  MemoryFiles files;
  FixedLogSetting logSetting;
  InProcessLibraries libraries;
  FixedSystemInfo system;
  VirtualCompletionEvents events{clock};
  FakeTimers timers;
};

}  // namespace platform::testing
