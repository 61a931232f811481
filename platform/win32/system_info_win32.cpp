/*
 * Reports the Windows version through GetVersionExA, or nothing when that call fails.
 */
#include "platform/win32/windows_lean.h"

#include "platform/system_info.h"

namespace platform {
namespace {

class Win32SystemInfo final : public SystemInfo {
 public:
  std::optional<OsVersion> Version(bool extended) override {
    OSVERSIONINFOEXA info{};
    // The size tells the call which layout to fill. The plain structure is a prefix of the
    // extended one, so one buffer serves both.
    info.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return std::nullopt;
    info.szCSDVersion[sizeof info.szCSDVersion - 1] = '\0';
    return OsVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                     info.szCSDVersion};
  }
};

}  // namespace

SystemInfo& SystemSystemInfo() {
  static Win32SystemInfo info;
  return info;
}

}  // namespace platform
