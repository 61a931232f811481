#pragma once
// The running system's version, as GetVersionExA reports it.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

constexpr uint32_t kPlatformWin32Windows = 1;  // VER_PLATFORM_WIN32_WINDOWS
constexpr uint32_t kPlatformWin32Nt = 2;       // VER_PLATFORM_WIN32_NT

struct OsVersion {
  uint32_t platformId = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string csdVersion;  // service-pack text
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // `extended` asks with the extended version record (156 bytes), else the basic one (148).
  // Nothing when the call fails.
  virtual std::optional<OsVersion> Version(bool extended) = 0;
};

// Windows: GetVersionExA. POSIX: reports an NT-family system of version 10.0, since the
// pass-through facility (SG_IO) is always there.
SystemInfo& SystemSystemInfo();

}  // namespace platform
