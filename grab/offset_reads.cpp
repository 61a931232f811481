// The offset correction. A read of sectors [X, X + n) becomes a read of the drive's sectors from
// X + S on, S whole sectors and r samples being the offset: n sectors when r is 0, n + 1 when
// the samples reach into one more. The engine's buffer receives the window from the r-th sample
// on, n sectors long, so the data are in the sectors the engine asked for.
#include "grab/offset_reads.h"

#include <algorithm>
#include <cstring>

namespace grab {

OffsetSplit SplitOffset(int32_t offsetSamples) {
  const int64_t perSector = disc::kSamplesPerSector;
  int64_t sectors = offsetSamples / perSector;
  int64_t samples = offsetSamples % perSector;
  if (samples < 0) {
    samples += perSector;
    --sectors;
  }
  return {sectors, static_cast<uint32_t>(samples)};
}

OffsetReads::OffsetReads(disc::DiscAccess& disc, int32_t offsetSamples, uint32_t audioEnd,
                         bool overread, const GrabLog& log)
    : disc_(disc),
      split_(SplitOffset(offsetSamples)),
      audioEnd_(audioEnd),
      overread_(overread),
      log_(log) {}

int OffsetReads::ReadCDAudioLBA(disc::CdHandle handle, disc::TrackBuffer* buffer) {
  return Shifted(handle, buffer, false);
}

int OffsetReads::RunReadCommand(disc::CdHandle handle, disc::TrackBuffer* buffer) {
  return Shifted(handle, buffer, true);
}

int OffsetReads::ReadInto(disc::CdHandle handle, bool direct, int64_t from, int64_t to,
                          uint8_t* window) {
  const uint32_t frames = static_cast<uint32_t>(to - from);
  const size_t bytes = size_t{frames} * disc::kSectorBytes;
  if (scratch_.data.size() < bytes) scratch_.data.assign(bytes, 0);
  scratch_.startSector = static_cast<uint32_t>(from);
  scratch_.frameCount = frames;
  scratch_.capacity = static_cast<uint32_t>(bytes);
  scratch_.startOffset = 0;
  scratch_.length = 0;
  scratch_.status = 0;
  // A sector before LBA 0 needs the whole address in the command.
  int result;
  if (from < 0) {
    result = direct ? disc_.RunReadCommandFullAddress(handle, &scratch_)
                    : disc_.ReadCDAudioLBAFullAddress(handle, &scratch_);
  } else {
    result = direct ? disc_.RunReadCommand(handle, &scratch_)
                    : disc_.ReadCDAudioLBA(handle, &scratch_);
  }
  if (result != disc::kCommandComplete) return result;
  const size_t begin = std::min<size_t>(scratch_.startOffset, scratch_.data.size());
  const size_t got = std::min<size_t>({scratch_.length, scratch_.data.size() - begin, bytes});
  std::memcpy(window, scratch_.data.data() + begin, got);
  return result;
}

int OffsetReads::Shifted(disc::CdHandle handle, disc::TrackBuffer* buffer, bool direct) {
  const int64_t sectorBytes = disc::kSectorBytes;
  const uint32_t frames = buffer->frameCount;
  const int64_t first = int64_t{buffer->startSector} + split_.sectors;
  const int64_t last = first + frames + (split_.samples > 0 ? 1 : 0);
  std::vector<uint8_t> window(static_cast<size_t>((last - first) * sectorBytes), 0);

  int result = disc::kCommandComplete;
  const int64_t lo = std::max<int64_t>(first, 0);
  const int64_t hi = std::min<int64_t>(last, audioEnd_);
  if (first >= 0 && last <= audioEnd_) {
    result = ReadInto(handle, direct, first, last, window.data());
  } else {
    bool whole = false;
    if (overread_) {
      whole = ReadInto(handle, direct, first, last, window.data()) == disc::kCommandComplete;
    }
    if (!whole) {
      std::fill(window.begin(), window.end(), 0);
      if (hi > lo) result = ReadInto(handle, direct, lo, hi, window.data() + (lo - first) * sectorBytes);
      if (result == disc::kCommandComplete) {
        // The samples of the delivered range that lie outside the disc's audio.
        const int64_t begin = first * sectorBytes + int64_t{split_.samples} * 4;
        const int64_t end = begin + int64_t{frames} * sectorBytes;
        const int64_t before = std::clamp<int64_t>(0 - begin, 0, end - begin);
        const int64_t after = std::clamp<int64_t>(end - audioEnd_ * sectorBytes, 0, end - begin);
        log_.Num("Samples outside the disc given as silence:",
                 static_cast<int32_t>((before + after) / 4));
      }
    }
  }
  if (result != disc::kCommandComplete) return result;

  const size_t bytes = std::min<size_t>(size_t{frames} * disc::kSectorBytes, buffer->data.size());
  std::memcpy(buffer->data.data(), window.data() + size_t{split_.samples} * 4, bytes);
  buffer->startOffset = 0;
  buffer->length = static_cast<uint32_t>(bytes);
  buffer->status = 1;
  return result;
}

}  // namespace grab
