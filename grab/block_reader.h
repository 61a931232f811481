#pragma once
// The block procedure that every read of the grab engine goes through: one block of N sectors
// read plainly or synchronised, with flush reads and retries, reloads of the drive access before
// the 2nd, 12th, 22nd ... attempt, the safe-mode cool-down, and pacing to the selected speed.
// The track reader and the file grabs run the same procedure; what differs between them is a
// BlockProcedure.
#include <cstdint>
#include <functional>

#include "disc/disc_access.h"
#include "grab/grab_host.h"
#include "grab/read_settings.h"
#include "platform/clock.h"

namespace grab {

// Where the pause before a retry goes relative to the flush read and the GrabRetry event.
enum class RetryPause : uint8_t { BeforeFlush, AfterFlush, AfterEvent };

// The differences between the track reader's block reads and the file grabs'.
struct BlockProcedure {
  bool readerLines = false;  // "Read.", "End Read. Check Time.", "Cool Down Drive", "Cancel Grab!"
  bool retryNumLines = false;  // "RetryNum = " before every plain attempt
  // A plain read stops also when a cancellation arrives with the GrabRetry event.
  bool cancelAfterPlainRetry = false;
  RetryPause plainPause = RetryPause::BeforeFlush;
  RetryPause synchronisedPause = RetryPause::BeforeFlush;
  uint32_t plainPauseMs = 50;
  uint32_t synchronisedPauseMs = 50;

  static BlockProcedure TrackReader();
  // `synchronisedPauseMs`: 0 for a WAV file, 50 for a raw one.
  static BlockProcedure FileGrab(uint32_t synchronisedPauseMs);
};

enum class BlockOutcome : uint8_t { Read, Unreadable, Cancelled };

// What one block read asks for: `frames` sectors from the block's sector, a synchronised one
// moved back by `overlapFrames` when the kept tail joins it.
struct BlockShape {
  uint32_t frames;
  uint8_t overlapFrames;
};

class BlockReader {
 public:
  // The three blocks get room for N sectors each.
  BlockReader(disc::DiscAccess& disc, platform::Clock& clock, const GrabLog& log, GrabHost& host,
              const ReadSettings& settings, const BlockProcedure& procedure);

  // The blocks' own reads go through `reads` from now on (the offset correction); the flush
  // and spin-up reads stay with the layer, since their data are thrown away.
  void ReadBlocksThrough(disc::DiscAccess& reads) { blockDisc_ = &reads; }

  const ReadSettings& Settings() const { return settings_; }
  uint32_t Frames() const { return settings_.framesPerRead; }
  uint32_t BudgetMs() const { return budgetMs_; }
  GrabHost& Host() { return host_; }
  const GrabLog& Log() const { return log_; }
  platform::Clock& Clock() { return clock_; }

  // The block each read fills, the tail kept for synchronised reads, the sector-0 read.
  disc::TrackBuffer readBlock;
  disc::TrackBuffer overlapBlock;
  disc::TrackBuffer flushBlock;
  // When the current safe-mode grab period began.
  uint32_t periodStart = 0;
  // Runs after every 100 ms of a cool-down (a file grab's progress events).
  std::function<void()> coolDownTick;

  // Makes the blocks ready for reads of N sectors: the read block, the kept tail of a
  // synchronised read (which starts empty), and the flush block when `withFlushBlock`, after
  // `flushLine` (may be null) is logged.
  void PrepareBuffers(bool withFlushBlock, const char* flushLine = nullptr);
  // A read of sector 0 whose data are thrown away, so that the drive drops its cache.
  void FlushRead();
  // Throw-away reads of the block at `sector`, each paced, for as long as `ms` lasts.
  void SpinUp(uint32_t sector, uint32_t ms);
  // Every attempt at the block at `sector` into readBlock; on Read, readBlock holds its valid
  // data (startOffset, length) and frameCount tells how many new sectors they are.
  BlockOutcome Attempts(uint32_t sector);
  BlockOutcome Attempts(uint32_t sector, const BlockShape& shape);
  // The block of a whole-track read at `sector` that ends by `endSector`: a full one while it
  // fits; the last, partial one read as a block of its own. A synchronised read whose kept tail
  // joins it reads a full block ending at `endSector`, overlapping the previous one backwards,
  // so that the tail is searched for in it as in any other block.
  BlockShape WholeTrackShape(uint32_t sector, uint32_t endSector) const;
  // The safe-mode check: a cool-down once the grab period is over. `coolDownLine` (may be
  // null) is logged when one starts; coolDownTick runs after every 100 ms of it. False when a
  // cancellation arrived during the cool-down.
  bool SafeModeCheck(const char* coolDownLine);
  // Sleeps what is left of the block's budget.
  void Pace(uint32_t blockStart);
  // readBlock as N (or `frames`) sectors of zeros: what an unreadable block becomes under
  // SILENCE.
  void ZeroBlock();
  void ZeroBlock(uint32_t frames);

  bool Cancelled() { return host_.CancelRequested() || host_.TrackClosed(); }

 private:
  void RetryPreamble(RetryPause where, uint32_t pauseMs);

  disc::DiscAccess& disc_;
  disc::DiscAccess* blockDisc_;
  platform::Clock& clock_;
  GrabLog log_;
  GrabHost& host_;
  ReadSettings settings_;
  BlockProcedure procedure_;
  uint32_t budgetMs_;
};

}  // namespace grab
