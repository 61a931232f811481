#pragma once
// The checksums a grab reports for one track, worked out while the PCM streams past: CRC32 over
// the bytes, the two AccurateRip sums over the frames, and the sum over the track's sector 450
// that finds a drive's read offset. Any split of the stream into pieces, odd byte counts
// included, gives the same results, and the memory does not grow with the track.
#include <cstddef>
#include <cstdint>

namespace grab {

// A frame is one stereo sample: 4 bytes, read as a little-endian 32-bit word.
constexpr uint32_t kFrameBytes = 4;
constexpr uint32_t kFramesPerSector = 588;
// AccurateRip leaves out the first 2939 frames of the disc's first audio track and the last
// 2940 of its last: what a drive's offset may push out of reach at either end of the disc.
constexpr uint64_t kFirstTrackSkippedFrames = 5 * kFramesPerSector - 1;
constexpr uint64_t kLastTrackSkippedFrames = 5 * kFramesPerSector;
// The sector, counted from the track's first, whose sum the 450-frame checksum is.
constexpr uint64_t kSumSector = 450;

// Continues a CRC32 (reflected polynomial 0xEDB88320) over `count` more bytes. Start with 0;
// the pre- and post-conditioning with 0xFFFFFFFF happen inside, so calls chain.
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t count);

class TrackChecksums {
 public:
  // trackFrames: the frames the grab will deliver for the track (588 per sector);
  // firstAudioTrack/lastAudioTrack: whether it is the disc's first / last audio track (both on
  // a disc of one track). Frames delivered past trackFrames still count, at their positions.
  TrackChecksums(uint64_t trackFrames, bool firstAudioTrack, bool lastAudioTrack);

  void Add(const void* pcm, size_t bytes);

  uint32_t Crc32() const { return crc_; }
  uint32_t AccurateRipV1() const { return v1_; }
  uint32_t AccurateRipV2() const { return v2_; }
  // The v1 formula over the 588 frames of sector 450 with positions 1 to 588; 0 while the
  // track has not delivered that whole sector.
  uint32_t Sum450() const {
    return framesSeen_ >= (kSumSector + 1) * kFramesPerSector ? sum450_ : 0;
  }
  uint64_t FramesSeen() const { return framesSeen_; }

 private:
  void AddFrames(const uint8_t* bytes, size_t frames);

  uint64_t firstCounted_;  // 1-based positions [firstCounted_, lastCounted_] take part
  uint64_t lastCounted_;
  uint64_t framesSeen_ = 0;
  uint32_t crc_ = 0;
  uint32_t v1_ = 0;
  uint32_t v2_ = 0;
  uint32_t sum450_ = 0;
  uint8_t partial_[kFrameBytes] = {};  // the bytes of a frame split between two pieces
  uint32_t partialBytes_ = 0;
};

}  // namespace grab
