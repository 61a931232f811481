/*
 * Searches a track's samples for a known checksum at each candidate read offset, then picks the
 * offset that several tracks share. OffsetsMatching slides a 588-frame window along the data and
 * updates its sums in constant time per step. AgreeOnOffset counts the resulting lists per offset
 * and names the tracks behind the winner.
 */
#include "tools/ripvane/offset_finder.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace ripvane {
namespace {

// Builds the word byte by byte, so neither the host's byte order nor the buffer's alignment
// matters.
uint32_t Frame(const uint8_t* frames, size_t i) {
  const uint8_t* p = frames + 4 * i;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<int32_t> OffsetsMatching(const uint8_t* frames, size_t frameCount, uint32_t sum450) {
  std::vector<int32_t> found;
  if (frameCount < 588) return found;
  // The sum at window start w is S(w) = sum of i * x[w + i - 1] for i = 1..588; moving the
  // window on by one takes the plain sum of the window off and adds 588 times the new frame.
  uint32_t weighted = 0;
  uint32_t plain = 0;
  for (size_t i = 0; i < 588; ++i) {
    weighted += static_cast<uint32_t>(i + 1) * Frame(frames, i);
    plain += Frame(frames, i);
  }
  // With 12348 frames, `last` is 11760 and the reported offsets run from -5880 to 5880; fewer
  // frames shorten the upper end.
  const size_t last = std::min(frameCount - 588, static_cast<size_t>(2 * kMaxReadOffset));
  for (size_t w = 0;; ++w) {
    if (weighted == sum450) found.push_back(static_cast<int32_t>(w) - kMaxReadOffset);
    if (w == last) break;
    const uint32_t leaving = Frame(frames, w);
    const uint32_t entering = Frame(frames, w + 588);
    // This must precede the update of `plain`: the step needs the sum of the old window, leaving
    // frame included. All arithmetic wraps modulo 2^32, as the checksum does.
    weighted = weighted - plain + 588u * entering;
    plain = plain - leaving + entering;
  }
  return found;
}

OffsetVerdict AgreeOnOffset(const std::vector<TrackOffsets>& tracks) {
  struct Tally {
    int tracks = 0;
    int confidence = 0;
  };
  std::map<int32_t, Tally> tally;
  for (const TrackOffsets& t : tracks) {
    for (int32_t offset : t.offsets) {
      ++tally[offset].tracks;
      tally[offset].confidence += t.confidence;
    }
  }
  OffsetVerdict verdict;
  const Tally* best = nullptr;
  for (const auto& [offset, counted] : tally) {
    if (counted.tracks < 2) continue;
    // The map runs from the lowest offset up and the last test is strict, so on a complete tie
    // between -6 and 6 the offset -6 stays.
    const bool better =
        best == nullptr || counted.tracks > best->tracks ||
        (counted.tracks == best->tracks &&
         (counted.confidence > best->confidence || (counted.confidence == best->confidence &&
                                                    std::abs(offset) < std::abs(*verdict.offset))));
    if (better) {
      best = &counted;
      verdict.offset = offset;
    }
  }
  if (!verdict.offset) return verdict;
  for (const TrackOffsets& t : tracks) {
    for (int32_t offset : t.offsets) {
      if (offset == *verdict.offset) {
        verdict.tracks.push_back(t.track);
        verdict.confidences.push_back(t.confidence);
        break;
      }
    }
  }
  return verdict;
}

}  // namespace ripvane
