#pragma once
// What governs every block read of the grab engine, as the control hands it over when a track
// is opened or a grab starts, and the buffer operations all reads share.
#include <cstdint>

#include "disc/disc_types.h"

namespace logging {
class DiagnosticLog;
}

namespace grab {

struct ReadSettings {
  uint32_t framesPerRead = 26;  // N: sectors per block
  uint8_t overlapFrames = 0;    // K: sectors a synchronised read starts before its block
  uint8_t compareFrames = 0;    // J: sectors kept from one block and searched for in the next
  bool synchronised = false;
  bool flushBeforeEveryBlock = false;  // the cache-defeating read of the most careful preset
  int32_t retries = 20;                // further attempts after the first
  bool safeMode = false;
  uint32_t safeModeGrabMs = 0;      // a grab period ...
  uint32_t safeModeCoolDownMs = 0;  // ... and the pause that follows it
  int32_t driveSpeed = 32;          // the speed factor reads are paced to
  uint32_t spinUpMs = 0;            // throw-away reads before the first real block
};

// Milliseconds a block of `frames` sectors may take at `driveSpeed` (75 sectors a second per
// speed step), truncated; 0 for a speed of 0 or less.
uint32_t BlockBudgetMs(uint32_t frames, int32_t driveSpeed);

// The log lines of the engine: nothing when there is no log.
class GrabLog {
 public:
  explicit GrabLog(logging::DiagnosticLog* log) : log_(log) {}
  void Line(const char* text) const;
  void Num(const char* text, int32_t number) const;

 private:
  logging::DiagnosticLog* log_;
};

// Prepares `buffer` for a read of `frames` sectors: no data, no position, a capacity of whole
// sectors (never more than the allocation).
void BufInit(disc::TrackBuffer& buffer, uint32_t frames, const GrabLog& log);

// Sets where and how much the next read of `buffer` reads; capacity and status stay.
void SetRead(disc::TrackBuffer& buffer, uint32_t startSector, uint32_t frames);

}  // namespace grab
