#pragma once
// Where the diagnostic log's mode is stored: one value per installation.
//   Windows: HKLM "Software\Kestrin\KestrinRipvane\1.00", value "Log" (REG_SZ), opened with
//            KEY_ALL_ACCESS.
//   POSIX:   the first line of the file /etc/kestrinripvane/log, or of the file named by the
//            environment variable RIPVANE_LOG_SETTING when it is set.
#include <optional>
#include <string>

namespace platform {

class LogSetting {
 public:
  virtual ~LogSetting() = default;
  // The stored text, or nothing when the key, the value or the file is missing or unreadable.
  virtual std::optional<std::string> ReadLogValue() = 0;
};

LogSetting& SystemLogSetting();

// A fixed answer, for tests.
class FixedLogSetting final : public LogSetting {
 public:
  explicit FixedLogSetting(std::optional<std::string> value) : value_(std::move(value)) {}
  std::optional<std::string> ReadLogValue() override { return value_; }

 private:
  std::optional<std::string> value_;
};

}  // namespace platform
