/*
 * Reads and writes INI-file values through the Win32 private-profile calls, behind one shared
 * object that SystemProfile hands out. The object keeps no state: the file path, section and key
 * travel with each call.
 */
#include "platform/win32/windows_lean.h"

#include <vector>

#include "platform/profile.h"

namespace platform {
namespace {

class Win32Profile final : public Profile {
 public:
  int32_t GetInt(const std::string& file, const std::string& section, const std::string& key,
                 int32_t fallback) override {
    // The call returns an unsigned value, so the cast brings a negative fallback such as -1 back
    // unchanged.
    return static_cast<int32_t>(
        GetPrivateProfileIntA(section.c_str(), key.c_str(), fallback, file.c_str()));
  }

  std::string GetString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback, size_t capacity) override {
    // Without this test, capacity - 1 below would wrap around to a huge length.
    if (capacity == 0) return {};
    std::vector<char> buffer(capacity, '\0');
    const DWORD length =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                 static_cast<DWORD>(capacity), file.c_str());
    return std::string(buffer.data(), length < capacity ? length : capacity - 1);
  }

  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) override {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) !=
           FALSE;
  }
};

}  // namespace

Profile& SystemProfile() {
  static Win32Profile profile;
  return profile;
}

}  // namespace platform
