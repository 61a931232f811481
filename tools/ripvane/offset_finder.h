#pragma once
// Finding a drive's read offset from the database's 450-frame sums: the sum over a track's
// sector 450, as the database holds it for the disc, is looked for in what the drive delivered
// around that sector (read with offset 0), one sample position at a time. Where it is found,
// `position - 450 x 588` is the drive's offset for that track; an offset that two tracks agree
// on is the drive's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ripvane {

constexpr int32_t kMaxReadOffset = 5880;  // samples either way: ten sectors
// The samples of a track that the search looks at: sector 450 and the offsets either side.
constexpr int64_t kOffsetWindowFirstFrame = 450 * 588 - kMaxReadOffset;
constexpr int64_t kOffsetWindowFrames = 588 + 2 * kMaxReadOffset;
// A track must hold sector 450 and the search's margin after it.
constexpr int64_t kOffsetMinimumTrackSectors = 451 + kMaxReadOffset / 588;

// Every offset in [-kMaxReadOffset, kMaxReadOffset] at which the 450-frame sum of `frames` (the
// kOffsetWindowFrames frames of the track from kOffsetWindowFirstFrame on, little-endian
// 32-bit words) equals `sum450`, lowest first.
std::vector<int32_t> OffsetsMatching(const uint8_t* frames, size_t frameCount, uint32_t sum450);

struct TrackOffsets {
  int track = 0;
  int confidence = 0;            // of the database entry searched for
  std::vector<int32_t> offsets;  // where its sum was found
};

struct OffsetVerdict {
  std::optional<int32_t> offset;  // nothing: no offset found on two tracks
  std::vector<int> tracks;        // the tracks that agree on it
  std::vector<int> confidences;   // their entries' confidences, in the same order
};
// The offset most tracks agree on (at least two; on a tie the larger sum of confidences, then
// the offset nearer 0).
OffsetVerdict AgreeOnOffset(const std::vector<TrackOffsets>& tracks);

}  // namespace ripvane
