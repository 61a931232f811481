#include "platform/win32/windows_lean.h"

#include <algorithm>
#include <cstring>

#include "platform/log_setting.h"
#include "platform/win32/registry_key.h"

namespace platform {
namespace {

constexpr const char* kSettingKey = "Software\\Kestrin\\KestrinRipvane\\1.00";
constexpr const char* kSettingValue = "Log";
constexpr DWORD kValueBufferSize = 1024;

class Win32LogSetting final : public LogSetting {
 public:
  std::optional<std::string> ReadLogValue() override {
    win32::RegistryKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kSettingKey, KEY_ALL_ACCESS)) return std::nullopt;
    char buffer[kValueBufferSize] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key.get(), kSettingValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::nullopt;
    }
    // A stored string need not carry its terminating zero; the value ends at the first zero or
    // at the bytes actually returned, whichever comes first.
    size = std::min<DWORD>(size, sizeof buffer);
    const void* zero = std::memchr(buffer, '\0', size);
    const size_t length = zero != nullptr ? static_cast<const char*>(zero) - buffer : size;
    return std::string(buffer, length);
  }
};

}  // namespace

LogSetting& SystemLogSetting() {
  static Win32LogSetting setting;
  return setting;
}

}  // namespace platform
