/*
 * Works out time budgets, prepares buffers before a read and passes log lines on, dropping them
 * when the log pointer is null.
 */
#include "grab/read_settings.h"

#include <algorithm>

#include "log/diagnostic_log.h"

namespace grab {

uint32_t BlockBudgetMs(uint32_t frames, int32_t driveSpeed) {
  if (driveSpeed <= 0) return 0;
  // Widened to 64 bits before multiplying, so no frame count overflows; 26 frames at speed 32 give
  // 26000 / 2400 = 10 ms.
  return static_cast<uint32_t>(uint64_t{frames} * 1000 / (uint64_t(driveSpeed) * 75));
}

void GrabLog::Line(const char* text) const {
  if (log_ != nullptr) log_->LogLine(text);
}

void GrabLog::Num(const char* text, int32_t number) const {
  if (log_ != nullptr) log_->LogLineNum(text, number);
}

void BufInit(disc::TrackBuffer& buffer, uint32_t frames, const GrabLog& log) {
  log.Num("BufInit Method. Num frames:", static_cast<int32_t>(frames));
  buffer.startSector = 0;
  buffer.frameCount = frames;
  // Only capacity is capped by the storage; frameCount keeps the requested number.
  buffer.capacity = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{frames} * disc::kSectorBytes, buffer.data.size()));
  buffer.length = 0;
  buffer.status = 0;
  buffer.startOffset = 0;
  log.Line("BufInit Method End.");
  log.Line("");
}

void SetRead(disc::TrackBuffer& buffer, uint32_t startSector, uint32_t frames) {
  buffer.startSector = startSector;
  buffer.frameCount = frames;
  buffer.startOffset = 0;
  buffer.length = 0;
}

}  // namespace grab
