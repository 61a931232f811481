#include "log/diagnostic_log.h"

#include <cstring>

namespace logging {

int16_t LogModeFromSetting(const std::optional<std::string>& value) {
  if (!value) return kLogOff;
  if (*value == "No") return kLogOff;
  if (*value == "Normal") return kLogNormal;
  if (*value == "Extended") return kLogExtended;
  return kLogOff;
}

std::string LogBanner() {
  return std::string("KestrinRipvane 1.06 Dedug. Send this log file on ") + RIPVANE_SUPPORT_EMAIL +
         " if you experied problems in Ripvane work.";
}

DiagnosticLog::DiagnosticLog(platform::Clock& clock, platform::Files& files,
                             platform::LogSetting& setting, LogFileReceiver* receiver)
    : clock_(clock), files_(files), setting_(setting), receiver_(receiver) {}

DiagnosticLog::~DiagnosticLog() { CloseLog(); }

void DiagnosticLog::ReadLogMode() { logMode_ = LogModeFromSetting(setting_.ReadLogValue()); }

void DiagnosticLog::OpenLog() {
  // Opening twice must not leak the first file (nor leave the disc layer holding it).
  CloseLog();
  logFile_ = platform::kNoFile;
  if (logMode_ == kLogOff) return;
  // When another control holds the file, creation leaves the invalid handle: the log then
  // counts as on, writes nothing and does not pause.
  logFile_ = files_.CreateExclusive(kLogFileName);
  // Only a file that is really open goes to the disc layer: an invalid handle would take the
  // place of one that another control handed over.
  if (logMode_ == kLogExtended && receiver_ != nullptr && logFile_ != platform::kInvalidFile) {
    receiver_->SetLayerLogFile(logFile_);
    handedOver_ = true;
  }
  LogLine(LogBanner());
  LogLine("");
}

void DiagnosticLog::Write(const char* bytes, size_t count) {
  // Each piece is a call of its own; results are ignored, as the log must never fail a member.
  if (count > 0) files_.Write(logFile_, bytes, count);
}

void DiagnosticLog::EndLine() {
  Write("\r\n", 2);
  if (logMode_ == kLogExtended) files_.Flush(logFile_);
}

void DiagnosticLog::LogLine(const char* text) {
  if (IsOff()) {
    clock_.Sleep(kLogOffPauseMs);
    return;
  }
  if (text != nullptr) Write(text, std::strlen(text));
  EndLine();
}

void DiagnosticLog::LogLineNum(const char* text, int32_t number) {
  if (IsOff()) {
    clock_.Sleep(kLogOffPauseMs);
    return;
  }
  if (text != nullptr) Write(text, std::strlen(text));
  const std::string digits = " " + std::to_string(number);
  Write(digits.data(), digits.size());
  EndLine();
}

void DiagnosticLog::FlushLog() {
  if (IsOff()) return;
  files_.Flush(logFile_);
}

void DiagnosticLog::CloseLog() {
  if (IsOff()) return;
  // The disc layer lets go of the handle before it is closed, so that it never writes through
  // a closed (and possibly reused) handle.
  if (handedOver_) {
    receiver_->SetLayerLogFile(platform::kNoFile);
    handedOver_ = false;
  }
  if (logFile_ != platform::kInvalidFile) files_.Close(logFile_);
  logFile_ = platform::kNoFile;
}

}  // namespace logging
