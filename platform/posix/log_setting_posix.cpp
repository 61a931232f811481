#include <cstdlib>
#include <fstream>

#include "platform/log_setting.h"

namespace platform {
namespace {

constexpr const char* kInstallationSetting = "/etc/kestrinripvane/log";
constexpr const char* kSettingVariable = "RIPVANE_LOG_SETTING";

class PosixLogSetting final : public LogSetting {
 public:
  std::optional<std::string> ReadLogValue() override {
    const char* overridden = std::getenv(kSettingVariable);
    const char* path =
        overridden != nullptr && *overridden != '\0' ? overridden : kInstallationSetting;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line) && line.empty()) return std::nullopt;
    // A file written on Windows ends its line in CR LF; neither byte is part of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

}  // namespace

LogSetting& SystemLogSetting() {
  static PosixLogSetting setting;
  return setting;
}

}  // namespace platform
