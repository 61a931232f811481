#pragma once
// The diagnostic log: a plain-text trace for support, switched on per installation by
// the log setting and decided once, when the control is built. When it is off every log call
// pauses 10 ms instead of writing; that pause is part of the control's timing.
#include <cstdint>
#include <optional>
#include <string>

#include "log/log_file_receiver.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log_setting.h"

namespace logging {

constexpr int16_t kLogOff = 0;       // "No", or anything that is not a keyword
constexpr int16_t kLogNormal = 1;    // "Normal"
constexpr int16_t kLogExtended = 2;  // "Extended": every line flushed, disc layer lines too
constexpr uint32_t kLogOffPauseMs = 10;
constexpr const char* kLogFileName = "ripvane.log";

// The keyword table: exact, case-sensitive, whole-text comparison.
int16_t LogModeFromSetting(const std::optional<std::string>& value);
// The first line of every log file.
std::string LogBanner();

class DiagnosticLog {
 public:
  // `receiver` (the disc layer) gets the open file in Extended mode; it may be null.
  DiagnosticLog(platform::Clock& clock, platform::Files& files, platform::LogSetting& setting,
                LogFileReceiver* receiver);
  // Closes the log if CloseLog has not run.
  ~DiagnosticLog();
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  void ReadLogMode();
  void OpenLog();
  void LogLine(const char* text);
  void LogLine(const std::string& text) { LogLine(text.c_str()); }
  void LogLineNum(const char* text, int32_t number);
  void LogLineNum(const std::string& text, int32_t number) { LogLineNum(text.c_str(), number); }
  void FlushLog();
  void CloseLog();

  int16_t logMode() const { return logMode_; }
  platform::FileHandle logFile() const { return logFile_; }

 private:
  bool IsOff() const { return logMode_ == kLogOff || logFile_ == platform::kNoFile; }
  void Write(const char* bytes, size_t count);
  void EndLine();

  platform::Clock& clock_;
  platform::Files& files_;
  platform::LogSetting& setting_;
  LogFileReceiver* receiver_;
  int16_t logMode_ = kLogOff;
  platform::FileHandle logFile_ = platform::kNoFile;
  bool handedOver_ = false;
};

}  // namespace logging
