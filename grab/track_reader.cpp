// The track reader's engine. ReadTrack copies out of the grab buffer; when the buffer runs dry
// a fill reads the next block (a synchronised one after the first keeps reading until it has
// added a block's worth of sectors) and appends its valid data. The copy goes in whole runs of
// the buffer's data: the checks that can change a call's outcome (a cancellation, a closed
// track, a refill) sit between the runs.
//
// A synchronised preset verifies here as in the file grabs: the tail kept in overlapBlock
// survives from one fill to the next, so every block after the first of a track (or after a
// seek) is searched for the previous block's last sectors. A tail that does not join the next
// block (after a seek, or a block given up) is dropped by the synchronised read itself.
//
// The last sectors of a track that no whole block covers (fewer than N) are never read; they
// come out once as zeros, so that reading to the end ends. Reading the whole track, they are
// read as a last block of their own like the file grabs read it.
#include "grab/track_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace grab {
namespace {

constexpr uint32_t kGrabBufferBlocks = 61;  // 3 x 20 x N + N sectors
constexpr uint32_t kGrabBufferSpareFrames = 27;

}  // namespace

TrackReader::TrackReader(disc::DiscAccess& disc, platform::Clock& clock, const GrabLog& log,
                         GrabHost& host, const ReadSettings& settings, uint32_t firstSector,
                         uint32_t endSector)
    : blocks_(disc, clock, log, host, settings, BlockProcedure::TrackReader()),
      first_(firstSector),
      end_(endSector),
      current_(firstSector),
      grabBuffer_(disc::TrackBuffer::WithRoomFor(kGrabBufferBlocks * settings.framesPerRead)) {}

void TrackReader::KeepChecksums(bool firstAudioTrack, bool lastAudioTrack) {
  keepSums_ = true;
  firstAudioTrack_ = firstAudioTrack;
  lastAudioTrack_ = lastAudioTrack;
  sums_.emplace(uint64_t{end_ - first_} * disc::kSamplesPerSector, firstAudioTrack, lastAudioTrack);
}

void TrackReader::Open(const char* spinUpLine, const char* prebufferLine) {
  const GrabLog& log = blocks_.Log();
  blocks_.periodStart = blocks_.Clock().TickCount();
  if (blocks_.Settings().spinUpMs != 0) {
    log.Line(spinUpLine);
    blocks_.SpinUp(first_, blocks_.Settings().spinUpMs);
  }
  current_ = first_;
  blocks_.Host().SetLastFailure(GrabFailure::None);
  log.Line(prebufferLine);
  errorFrames_ = 0;
  FillGrabBuffer(blocks_.Frames());
  grabBuffer_.startOffset = 0;
  carriedErrorFrames_ = errorFrames_;
}

FillOutcome TrackReader::ReadMethod() {
  const GrabLog& log = blocks_.Log();
  GrabHost& host = blocks_.Host();
  const uint32_t n = blocks_.Frames();
  if (Cancelled()) return FillOutcome::Cancelled;
  const uint32_t blockStart = blocks_.Clock().TickCount();
  if (blocks_.Settings().flushBeforeEveryBlock) blocks_.FlushRead();

  const BlockShape shape = wholeTrack_ ? blocks_.WholeTrackShape(current_, end_)
                                       : BlockShape{n, blocks_.Settings().overlapFrames};
  // What the block brings when it is given up: N sectors, or what is left of a whole track.
  const uint32_t lost = wholeTrack_ ? shape.frames : n;
  const BlockOutcome outcome = blocks_.Attempts(current_, shape);
  if (outcome == BlockOutcome::Unreadable) errorFrames_ += lost;
  if (Cancelled()) {
    log.Line("Leave Read Method!");
    return FillOutcome::Cancelled;
  }

  FillOutcome result = FillOutcome::Filled;
  disc::TrackBuffer& block = blocks_.readBlock;
  if (outcome == BlockOutcome::Read) {
    current_ += block.frameCount;
    block.length -= block.length % 4;
  } else {
    host.SetLastFailure(GrabFailure::None);
    switch (host.ResponseToUnreadable()) {
      case ErrorResponse::Stop:
        host.SetLastFailure(GrabFailure::Stopped);
        result = FillOutcome::Stopped;
        break;
      case ErrorResponse::Zeros:
        blocks_.ZeroBlock(lost);
        current_ += lost;
        break;
      case ErrorResponse::Skip:
        block.length = 0;
        block.frameCount = 0;
        current_ += lost;
        break;
      case ErrorResponse::Unknown:
        host.ReportFailure(GrabFailure::UnknownResponse);
        result = FillOutcome::Stopped;
        break;
    }
  }
  blocks_.Pace(blockStart);
  return result;
}

FillOutcome TrackReader::FillGrabBuffer(uint32_t frames) {
  const GrabLog& log = blocks_.Log();
  const uint32_t n = blocks_.Frames();
  const auto leave = [&] {
    log.Line("Leave Fill Grab Buffer!");
    return FillOutcome::Cancelled;
  };
  if (Cancelled()) return leave();

  BufInit(grabBuffer_, frames + kGrabBufferSpareFrames, log);
  grabBuffer_.startSector = current_;
  BufInit(blocks_.readBlock, n, log);

  uint32_t written = 0;
  int64_t wanted = frames;
  while (wanted > 0) {
    if (Cancelled()) return leave();
    const FillOutcome read = ReadMethod();
    log.Line("Read Method Return");
    if (read == FillOutcome::Cancelled || Cancelled()) return leave();
    if (read == FillOutcome::Stopped) return FillOutcome::Stopped;

    const disc::TrackBuffer& block = blocks_.readBlock;
    const uint32_t length = block.length;
    // The arithmetic keeps a fill inside the buffer; a block that would not fit ends it.
    if (uint64_t{written} + length > grabBuffer_.data.size() ||
        uint64_t{block.startOffset} + length > block.data.size()) {
      break;
    }
    std::memcpy(grabBuffer_.data.data() + written, block.data.data() + block.startOffset, length);
    if (Cancelled()) return leave();
    grabBuffer_.length += length;
    grabBuffer_.frameCount += block.frameCount;
    log.Num("dwCurrent = ", static_cast<int32_t>(current_));
    log.Num("dwEnd = ", static_cast<int32_t>(end_));
    written += length;
    wanted -= block.frameCount;

    if (int64_t{current_} >= int64_t{end_} - (wholeTrack_ ? 0 : n)) {
      lastBlockRead_ = true;
      break;
    }
  }
  return FillOutcome::Filled;
}

TrackReader::Refill TrackReader::RefillForCopy() {
  const GrabLog& log = blocks_.Log();
  log.Line("Prebuffer New Block Data");
  log.Num("Current Track Block to Read Internal Buffer:", static_cast<int32_t>(current_));
  if (lastBlockRead_) {
    log.Line("Current Internal Buffer is last!");
    // What no whole block covers comes out as zeros, once.
    if (current_ >= end_ || tailDelivered_) return Refill::Leave;
    const uint32_t tail = end_ - current_;
    const size_t bytes =
        std::min<size_t>(size_t{tail} * disc::kSectorBytes, grabBuffer_.data.size());
    std::memset(grabBuffer_.data.data(), 0, bytes);
    grabBuffer_.startSector = current_;
    grabBuffer_.frameCount = tail;
    grabBuffer_.length = static_cast<uint32_t>(bytes);
    grabBuffer_.startOffset = 0;
    current_ = end_;
    tailDelivered_ = true;
    TakeSeekSkip();
    return Refill::Continue;
  }

  const FillOutcome fill = FillGrabBuffer(blocks_.Frames());
  if (fill == FillOutcome::Cancelled || Cancelled()) return Refill::CancelledKeep;
  log.Num("Grab Buffer Len (bytes): ", static_cast<int32_t>(grabBuffer_.length));
  grabBuffer_.length -= grabBuffer_.length % 4;
  grabBuffer_.startOffset = 0;
  TakeSeekSkip();
  if (!blocks_.SafeModeCheck("Cool Down the Drive.")) return Refill::CancelledEmpty;
  return fill == FillOutcome::Stopped ? Refill::Leave : Refill::Continue;
}

void TrackReader::TakeSeekSkip() {
  if (!seekPending_) return;
  grabBuffer_.startOffset = std::min(seekSkipBytes_, grabBuffer_.length);
  seekPending_ = false;
  seekSkipBytes_ = 0;
}

int64_t TrackReader::Position() const {
  if (seekPending_) return seekPosition_;
  return (int64_t{grabBuffer_.startSector} - first_) * disc::kSamplesPerSector +
         grabBuffer_.startOffset / 4;
}

TrackReadOutcome TrackReader::Read(int32_t nSamples, std::vector<int16_t>& samples) {
  const GrabLog& log = blocks_.Log();
  samples.clear();
  const int64_t left = (int64_t{end_} - current_) * disc::kSectorBytes + grabBuffer_.length -
                       int64_t{grabBuffer_.startOffset} - seekSkipBytes_;
  const int64_t remaining = left / 4;
  log.Num("SamplReminder = ", static_cast<int32_t>(std::min<int64_t>(remaining, INT32_MAX)));
  if (remaining < 1 || endOfTrack_) {
    log.Line("End Of track Reached.");
    return TrackReadOutcome::EndOfTrack;
  }
  int64_t wanted = std::min<int64_t>(nSamples, kMaxSamplesPerRead);
  const bool toTheEnd = remaining <= wanted && remaining < nSamples;
  wanted = std::min(wanted, remaining);
  log.Num("nSamples = ", static_cast<int32_t>(wanted));
  try {
    samples.assign(static_cast<size_t>(wanted) * 2, 0);
  } catch (const std::bad_alloc&) {
    // Nothing was read: the track stays open where it was, and not at its end.
    samples = std::vector<int16_t>();
    return TrackReadOutcome::OutOfMemory;
  }
  if (toTheEnd) endOfTrack_ = true;
  errorFrames_ = carriedErrorFrames_;
  carriedErrorFrames_ = 0;
  log.Num("Samples to Read:", static_cast<int32_t>(wanted));

  const size_t total = static_cast<size_t>(wanted) * 4;
  auto* out = reinterpret_cast<uint8_t*>(samples.data());
  size_t copied = 0;
  const auto cancelled = [&] {
    log.Line("Read Track Cancelled!");
    samples.clear();
    log.Line("Return ReadTrack");
    return TrackReadOutcome::Cancelled;
  };
  for (;;) {
    if (Cancelled()) return cancelled();
    if (copied == total) break;
    const uint32_t unread = grabBuffer_.length > grabBuffer_.startOffset
                                ? grabBuffer_.length - grabBuffer_.startOffset
                                : 0;
    if (unread < 4) {
      const Refill refill = RefillForCopy();
      if (refill == Refill::Continue) continue;
      if (refill == Refill::Leave) break;
      if (refill == Refill::CancelledEmpty) return cancelled();
      log.Line("Read Track Cancelled!");
      log.Line("Return ReadTrack");
      return TrackReadOutcome::CancelledInFill;
    }
    const size_t run = std::min<size_t>(unread - unread % 4, total - copied);
    std::memcpy(out + copied, grabBuffer_.data.data() + grabBuffer_.startOffset, run);
    grabBuffer_.startOffset += static_cast<uint32_t>(run);
    copied += run;
  }
  // Handed out in full, zeros of a block left short included: all of it is the host's audio.
  if (sums_) sums_->Add(samples.data(), samples.size() * sizeof(int16_t));
  return TrackReadOutcome::Delivered;
}

bool TrackReader::Seek(int32_t nSamples, SeekOrigin origin, int32_t* currentSamples) {
  const int64_t first = first_;
  const int64_t end = end_;
  const int64_t perSector = disc::kSamplesPerSector;
  int64_t target = 0;
  int64_t reported = 0;
  switch (origin) {
    case SeekOrigin::Begin:
      target = first + nSamples / perSector;
      reported = nSamples;
      break;
    case SeekOrigin::End:
      target = end + nSamples / perSector;
      reported = (end - first) * perSector + nSamples;
      break;
    case SeekOrigin::Current: {
      // From where the reader stands: the position of the next sample it hands out.
      const int64_t position = Position();
      target = first + position / perSector + nSamples / perSector;
      reported = position + nSamples;
      break;
    }
    default:
      return false;
  }
  lastBlockRead_ = false;
  endOfTrack_ = false;
  tailDelivered_ = false;
  carriedErrorFrames_ = 0;
  if (target <= first) {
    target = first;
    reported = 0;
  }
  if (target >= end) {
    target = end;
    reported = (end - first) * perSector;
    lastBlockRead_ = true;
  }
  reported = std::clamp<int64_t>(reported, 0, (end - first) * perSector);
  *currentSamples = static_cast<int32_t>(reported);
  // The reads stay whole sectors: the next refill starts at the sector that holds the position
  // reported, and the samples in front of it in that sector are dropped.
  target = first + reported / perSector;
  if (target >= end) lastBlockRead_ = true;
  current_ = static_cast<uint32_t>(target);
  if (keepSums_) {
    // Only a stream from the first sample counts each frame at its place.
    if (target == first) {
      sums_.emplace(uint64_t{end_ - first_} * disc::kSamplesPerSector, firstAudioTrack_,
                    lastAudioTrack_);
    } else {
      sums_.reset();
    }
  }
  grabBuffer_.startOffset = grabBuffer_.length;
  seekPending_ = true;
  seekPosition_ = reported;
  seekSkipBytes_ = static_cast<uint32_t>(reported % perSector * 4);
  // The kept tail belongs to where the reading was, not to where it goes on.
  disc::TrackBuffer& tail = blocks_.overlapBlock;
  tail.startSector = 0;
  tail.frameCount = 0;
  tail.length = 0;
  return true;
}

}  // namespace grab
