#include "grab/track_checksums.h"

#include <array>
#include <limits>

namespace grab {
namespace {

// Slicing by sixteen: table k holds the CRC of a byte followed by k zero bytes, so sixteen
// bytes fold in with sixteen look-ups and no dependency between them. Every sector of every
// grab passes through here.
constexpr size_t kSlices = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][b] = c;
  }
  for (uint32_t b = 0; b < 256; ++b) {
    for (size_t k = 1; k < kSlices; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  }
  return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

inline uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t c = ~crc;
  for (; count >= kSlices; count -= kSlices, p += kSlices) {
    const uint32_t a = c ^ LittleEndian32(p);
    const uint32_t b = LittleEndian32(p + 4);
    const uint32_t d = LittleEndian32(p + 8);
    const uint32_t e = LittleEndian32(p + 12);
    c = kCrc[15][a & 0xFF] ^ kCrc[14][(a >> 8) & 0xFF] ^ kCrc[13][(a >> 16) & 0xFF] ^
        kCrc[12][a >> 24] ^ kCrc[11][b & 0xFF] ^ kCrc[10][(b >> 8) & 0xFF] ^
        kCrc[9][(b >> 16) & 0xFF] ^ kCrc[8][b >> 24] ^ kCrc[7][d & 0xFF] ^
        kCrc[6][(d >> 8) & 0xFF] ^ kCrc[5][(d >> 16) & 0xFF] ^ kCrc[4][d >> 24] ^
        kCrc[3][e & 0xFF] ^ kCrc[2][(e >> 8) & 0xFF] ^ kCrc[1][(e >> 16) & 0xFF] ^ kCrc[0][e >> 24];
  }
  for (; count > 0; --count, ++p) c = (c >> 8) ^ kCrc[0][(c ^ *p) & 0xFF];
  return ~c;
}

TrackChecksums::TrackChecksums(uint64_t trackFrames, bool firstAudioTrack, bool lastAudioTrack)
    : firstCounted_(firstAudioTrack ? kFirstTrackSkippedFrames + 1 : 1),
      lastCounted_(!lastAudioTrack                         ? std::numeric_limits<uint64_t>::max()
                   : trackFrames > kLastTrackSkippedFrames ? trackFrames - kLastTrackSkippedFrames
                                                           : 0) {}

void TrackChecksums::Add(const void* pcm, size_t bytes) {
  if (bytes == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(pcm);
  crc_ = Crc32Update(crc_, p, bytes);
  if (partialBytes_ > 0) {
    while (partialBytes_ < kFrameBytes && bytes > 0) {
      partial_[partialBytes_++] = *p++;
      --bytes;
    }
    if (partialBytes_ < kFrameBytes) return;
    AddFrames(partial_, 1);
    partialBytes_ = 0;
  }
  const size_t frames = bytes / kFrameBytes;
  AddFrames(p, frames);
  p += frames * kFrameBytes;
  for (bytes -= frames * kFrameBytes; bytes > 0; --bytes) partial_[partialBytes_++] = *p++;
}

void TrackChecksums::AddFrames(const uint8_t* bytes, size_t frames) {
  // The run holds positions [first, first + frames); each sum covers the part of it inside its
  // own range, so the loops below carry no test per frame.
  const uint64_t first = framesSeen_ + 1;
  const uint64_t end = first + frames;
  framesSeen_ += frames;

  const uint64_t countedFrom = first > firstCounted_ ? first : firstCounted_;
  const uint64_t countedEnd = lastCounted_ < end ? lastCounted_ + 1 : end;
  if (countedFrom < countedEnd) {
    uint32_t v1 = v1_;
    uint32_t v2 = v2_;
    const uint8_t* p = bytes + (countedFrom - first) * kFrameBytes;
    // Positions stay below 2^32 for any track a disc can hold, so a 32 x 32 bit product keeps
    // the 32-bit build at one multiply a frame.
    uint32_t position = static_cast<uint32_t>(countedFrom);
    for (uint64_t n = countedEnd - countedFrom; n > 0; --n, ++position, p += kFrameBytes) {
      const uint64_t product = uint64_t{position} * LittleEndian32(p);
      v1 += static_cast<uint32_t>(product);
      v2 += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
    }
    v1_ = v1;
    v2_ = v2;
  }

  constexpr uint64_t kSumFrom = kSumSector * kFramesPerSector + 1;
  constexpr uint64_t kSumEnd = kSumFrom + kFramesPerSector;
  const uint64_t sumFrom = first > kSumFrom ? first : kSumFrom;
  const uint64_t sumEnd = end < kSumEnd ? end : kSumEnd;
  for (uint64_t position = sumFrom; position < sumEnd; ++position) {
    sum450_ += static_cast<uint32_t>(position - kSumFrom + 1) *
               LittleEndian32(bytes + (position - first) * kFrameBytes);
  }
}

}  // namespace grab
