#pragma once
// The track reader's engine: the read position in one track, the grab buffer that ReadTrack
// copies out of, and the fills that refill it block by block through the block procedure.
// The control keeps the members' guards, their own log lines, the events and the lock; this
// keeps the buffers and the arithmetic.
#include <cstdint>
#include <optional>
#include <vector>

#include "grab/block_reader.h"
#include "grab/track_checksums.h"

namespace grab {

enum class FillOutcome : uint8_t { Filled, Cancelled, Stopped };

enum class TrackReadOutcome : uint8_t {
  Delivered,        // `samples` holds the samples asked for (shortened at the end of the track)
  EndOfTrack,       // nothing left: `samples` is empty
  Cancelled,        // `samples` is empty
  CancelledInFill,  // a fill was cancelled: `samples` keeps what was copied before it
  OutOfMemory       // the array could not be had: `samples` is empty, the position as it was
};

// The most samples one read hands out (16 MB of them): a host that asks for a whole long track
// at once gets it in pieces that a 32-bit process can hold beside its own copy of each.
constexpr int32_t kMaxSamplesPerRead = 1 << 22;

class TrackReader {
 public:
  // `firstSector` and `endSector`: the track's first sector and the one after its last.
  TrackReader(disc::DiscAccess& disc, platform::Clock& clock, const GrabLog& log, GrabHost& host,
              const ReadSettings& settings, uint32_t firstSector, uint32_t endSector);

  // Every sector of the track is read, the last partial block as a block of its own, instead of
  // the sectors no whole block covers coming out as zeros.
  void ReadWholeTrack() { wholeTrack_ = true; }
  // The checksums of the samples handed out, from the track's first sample on. They start with
  // this call and start again with every seek to the first sample; a seek anywhere else ends
  // them, since the sums count each frame at its place in the track.
  void KeepChecksums(bool firstAudioTrack, bool lastAudioTrack);
  // Null while no checksums are kept.
  const TrackChecksums* Checksums() const { return sums_ ? &*sums_ : nullptr; }

  BlockReader& Blocks() { return blocks_; }
  uint32_t FirstSector() const { return first_; }
  uint32_t EndSector() const { return end_; }
  uint32_t CurrentSector() const { return current_; }
  bool LastBlockRead() const { return lastBlockRead_; }
  bool EndOfTrack() const { return endOfTrack_; }
  uint32_t ErrorFrames() const { return errorFrames_; }
  const disc::TrackBuffer& GrabBuffer() const { return grabBuffer_; }

  // The spin-up, when spinUpMs is not 0, and the first fill; the safe-mode period starts now.
  // `spinUpLine` is logged before the spin-up reads, `prebufferLine` before the fill.
  void Open(const char* spinUpLine, const char* prebufferLine);
  // One block at the current sector into readBlock, with the action on an unreadable block.
  // Stopped: the action stopped the reading (its code is stored through the host).
  FillOutcome ReadMethod();
  // Refills the grab buffer with at least `frames` sectors' worth of blocks from the current
  // sector.
  FillOutcome FillGrabBuffer(uint32_t frames);
  // ReadTrack's samples (two 16-bit values per stereo sample) from the read position: as many
  // as asked, but no more than kMaxSamplesPerRead and the samples left.
  TrackReadOutcome Read(int32_t nSamples, std::vector<int16_t>& samples);
  // Moves the read position. The next sample read is the one at the position reported in
  // `currentSamples`.
  bool Seek(int32_t nSamples, SeekOrigin origin, int32_t* currentSamples);
  // The sample of the track (from its start) that the next read hands out first.
  int64_t Position() const;

 private:
  enum class Refill : uint8_t { Continue, Leave, CancelledKeep, CancelledEmpty };
  Refill RefillForCopy();
  // After a seek, the refill starts at the sector that holds the position sought: its first
  // samples, up to that position, are dropped.
  void TakeSeekSkip();
  bool Cancelled() { return blocks_.Cancelled(); }

  BlockReader blocks_;
  uint32_t first_;
  uint32_t end_;
  uint32_t current_;
  disc::TrackBuffer grabBuffer_;
  bool lastBlockRead_ = false;
  bool endOfTrack_ = false;
  bool tailDelivered_ = false;
  // A seek not yet followed by a refill: where the reader stands, and the bytes of the refill's
  // first sector in front of it.
  bool seekPending_ = false;
  int64_t seekPosition_ = 0;
  uint32_t seekSkipBytes_ = 0;
  uint32_t errorFrames_ = 0;
  // Sectors given up while prebuffering: they belong to the first ReadTrack's data.
  uint32_t carriedErrorFrames_ = 0;
  bool wholeTrack_ = false;
  bool keepSums_ = false;
  bool firstAudioTrack_ = false;
  bool lastAudioTrack_ = false;
  std::optional<TrackChecksums> sums_;
};

}  // namespace grab
