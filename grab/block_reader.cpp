// The block procedure. One block: attempts until one succeeds or the retries are used up.
// Before every attempt but the first come a pause, a flush read (so that the drive reads the
// disc again instead of answering from its cache) and GrabRetry; before the 2nd attempt and
// every tenth one after it the drive access is reloaded, since a drive that keeps failing is
// often cured by a fresh handle. After every attempt the safe-mode check may impose a
// cool-down. The caller paces the block to the selected speed once it is done with it.
#include "grab/block_reader.h"

#include <algorithm>
#include <cstring>

#include "grab/synchronised_read.h"

namespace grab {
namespace {

constexpr uint32_t kCoolDownStepMs = 100;
// Pacing that a clock must have shown by then unless it stands still: far above any tick step.
constexpr uint64_t kStoppedClockMs = 1000;

}  // namespace

BlockProcedure BlockProcedure::TrackReader() {
  BlockProcedure p;
  p.readerLines = true;
  p.cancelAfterPlainRetry = true;
  p.plainPause = RetryPause::BeforeFlush;
  p.synchronisedPause = RetryPause::BeforeFlush;
  p.plainPauseMs = 50;
  p.synchronisedPauseMs = 50;
  return p;
}

BlockProcedure BlockProcedure::FileGrab(uint32_t synchronisedPauseMs) {
  BlockProcedure p;
  p.retryNumLines = true;
  p.plainPause = RetryPause::AfterFlush;
  p.synchronisedPause = RetryPause::AfterEvent;
  p.plainPauseMs = 50;
  p.synchronisedPauseMs = synchronisedPauseMs;
  return p;
}

BlockReader::BlockReader(disc::DiscAccess& disc, platform::Clock& clock, const GrabLog& log,
                         GrabHost& host, const ReadSettings& settings,
                         const BlockProcedure& procedure)
    : readBlock(disc::TrackBuffer::WithRoomFor(settings.framesPerRead)),
      overlapBlock(disc::TrackBuffer::WithRoomFor(settings.framesPerRead)),
      flushBlock(disc::TrackBuffer::WithRoomFor(settings.framesPerRead)),
      disc_(disc),
      blockDisc_(&disc),
      clock_(clock),
      log_(log),
      host_(host),
      settings_(settings),
      procedure_(procedure),
      budgetMs_(BlockBudgetMs(settings.framesPerRead, settings.driveSpeed)) {}

void BlockReader::PrepareBuffers(bool withFlushBlock, const char* flushLine) {
  BufInit(readBlock, Frames(), log_);
  if (settings_.synchronised) BufInit(overlapBlock, Frames(), log_);
  if (!withFlushBlock) return;
  if (flushLine != nullptr) log_.Line(flushLine);
  BufInit(flushBlock, Frames(), log_);
}

void BlockReader::FlushRead() {
  SetRead(flushBlock, 0, Frames());
  host_.CheckScsiManager();
  disc_.ReadCDAudioLBA(host_.Handle(), &flushBlock);
}

void BlockReader::SpinUp(uint32_t sector, uint32_t ms) {
  const uint32_t start = clock_.TickCount();
  // A tick count moves in steps (about 16 ms on Windows), coarser than the budget of the fast
  // presets: a read and its pacing often end on the tick they began on. Only a clock that has
  // not moved over reads whose pacing adds up to far more than any tick step stands still, and
  // would otherwise never end the spin-up.
  uint64_t pacedSinceTick = 0;
  uint32_t lastTick = start;
  while (clock_.TickCount() - start <= ms) {
    const uint32_t blockStart = clock_.TickCount();
    SetRead(readBlock, sector, Frames());
    host_.CheckScsiManager();
    disc_.ReadCDAudioLBA(host_.Handle(), &readBlock);
    Pace(blockStart);
    const uint32_t now = clock_.TickCount();
    if (now != lastTick) {
      lastTick = now;
      pacedSinceTick = 0;
    } else if ((pacedSinceTick += std::max<uint32_t>(budgetMs_, 1)) > kStoppedClockMs) {
      break;
    }
  }
}

void BlockReader::RetryPreamble(RetryPause where, uint32_t pauseMs) {
  const auto pause = [&](RetryPause at) {
    if (where == at && pauseMs > 0) clock_.Sleep(pauseMs);
  };
  pause(RetryPause::BeforeFlush);
  FlushRead();
  pause(RetryPause::AfterFlush);
  host_.GrabRetry();
  pause(RetryPause::AfterEvent);
}

BlockOutcome BlockReader::Attempts(uint32_t sector) {
  return Attempts(sector, BlockShape{Frames(), settings_.overlapFrames});
}

BlockShape BlockReader::WholeTrackShape(uint32_t sector, uint32_t endSector) const {
  const uint32_t n = Frames();
  const uint32_t left = endSector > sector ? endSector - sector : 0;
  const uint32_t k = settings_.overlapFrames;
  if (settings_.synchronised && TailJoins(overlapBlock, sector, settings_.compareFrames) && k < n) {
    // A joined read starts k sectors back and brings n - k new ones; once fewer are left, the
    // read starts as far back as it must to end with the track.
    if (left >= n - k) return {n, static_cast<uint8_t>(k)};
    return {n, static_cast<uint8_t>(n - left)};
  }
  return {std::min(n, left), static_cast<uint8_t>(k)};
}

BlockOutcome BlockReader::Attempts(uint32_t sector, const BlockShape& shape) {
  const bool plain = !settings_.synchronised;
  const bool readerPlain = procedure_.readerLines && plain;
  const int32_t retries = settings_.retries;
  SetRead(readBlock, sector, shape.frames);
  int64_t attemptsLeft = int64_t{retries} + 1;
  int reloadCounter = 0;
  bool read = false;
  const auto cancel = [&] {
    if (readerPlain) log_.Line("Cancel Grab!");
    return BlockOutcome::Cancelled;
  };

  while (!read && attemptsLeft > 0) {
    ++reloadCounter;
    // A synchronised read of the track reader stops for the cancellation alone.
    if (host_.CancelRequested() || (plain && host_.TrackClosed())) return cancel();
    if (readerPlain) log_.Line("Read.");
    if (procedure_.retryNumLines && plain) {
      log_.Num("RetryNum = ", static_cast<int32_t>(attemptsLeft));
    }
    if (attemptsLeft != int64_t{retries} + 1) {
      RetryPreamble(plain ? procedure_.plainPause : procedure_.synchronisedPause,
                    plain ? procedure_.plainPauseMs : procedure_.synchronisedPauseMs);
      if (procedure_.cancelAfterPlainRetry && plain && Cancelled()) return cancel();
    }
    if (reloadCounter == 10 || attemptsLeft == retries) {
      host_.ReloadScsiManager();
      if (host_.Handle() == disc::kNoCdHandle) break;
      reloadCounter = 0;
    }
    host_.CheckScsiManager();
    if (host_.Handle() == disc::kNoCdHandle) break;

    SetRead(readBlock, sector, shape.frames);
    if (plain) {
      read = blockDisc_->ReadCDAudioLBA(host_.Handle(), &readBlock) == disc::kCommandComplete;
      if (procedure_.readerLines) log_.Line("End Read. Check Time.");
    } else {
      read =
          ReadSynchronised(*blockDisc_, host_.Handle(), readBlock, overlapBlock,
                           settings_.compareFrames, shape.overlapFrames) == disc::kCommandComplete;
      // A block whose tail was found at its very end brings nothing new: taken as read, it
      // would be read again and again at the same position.
      if (read && readBlock.frameCount == 0) read = false;
    }
    if (!SafeModeCheck(readerPlain ? "Cool Down Drive" : nullptr)) return cancel();
    --attemptsLeft;
  }
  return read ? BlockOutcome::Read : BlockOutcome::Unreadable;
}

bool BlockReader::SafeModeCheck(const char* coolDownLine) {
  if (!settings_.safeMode) return true;
  if (clock_.TickCount() - periodStart < settings_.safeModeGrabMs) return true;
  if (coolDownLine != nullptr) log_.Line(coolDownLine);
  const uint32_t start = clock_.TickCount();
  do {
    clock_.Sleep(kCoolDownStepMs);
    if (Cancelled()) return false;
    if (coolDownTick) coolDownTick();
  } while (clock_.TickCount() - start <= settings_.safeModeCoolDownMs);
  // The cool-down does not count towards the next period.
  periodStart = clock_.TickCount();
  return true;
}

void BlockReader::Pace(uint32_t blockStart) {
  const uint32_t spent = clock_.TickCount() - blockStart;
  if (spent < budgetMs_) clock_.Sleep(budgetMs_ - spent);
}

void BlockReader::ZeroBlock() { ZeroBlock(Frames()); }

void BlockReader::ZeroBlock(uint32_t frames) {
  const size_t bytes = std::min<size_t>(size_t{frames} * disc::kSectorBytes, readBlock.data.size());
  std::memset(readBlock.data.data(), 0, bytes);
  readBlock.startOffset = 0;
  readBlock.length = static_cast<uint32_t>(bytes);
  readBlock.frameCount = frames;
}

}  // namespace grab
