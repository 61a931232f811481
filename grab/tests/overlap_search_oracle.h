#pragma once
// The overlap search done the obvious way, one offset after the other with a full compare at
// each: quadratic, so kept out of the product, but plain enough to trust as the reference the
// linear search is held against. Bytes past a buffer's storage take no part, as in the product.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "disc/disc_types.h"
#include "sim/prng.h"

namespace grab::testing {

// The blocks the tests and the bench search: noise from a seed, and a buffer that holds exactly
// the bytes it is given.
inline std::vector<uint8_t> Noise(size_t size, uint64_t seed) {
  sim::Prng prng(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(prng.Next());
  return bytes;
}

inline disc::TrackBuffer Filled(std::vector<uint8_t> bytes, uint32_t startSector = 0) {
  disc::TrackBuffer b;
  b.data = std::move(bytes);
  b.capacity = static_cast<uint32_t>(b.data.size());
  b.length = b.capacity;
  b.frameCount = b.length / disc::kSectorBytes;
  b.startSector = startSector;
  return b;
}

inline bool OracleIsAllZero(const disc::TrackBuffer& buffer) {
  const uint64_t stored = buffer.data.size();
  const uint64_t end = std::min<uint64_t>(stored, uint64_t{buffer.startOffset} + buffer.length);
  for (uint64_t i = buffer.startOffset; i < end; ++i) {
    if (buffer.data[i] != 0) return false;
  }
  return true;
}

// The j with j + m <= n where the m bytes of x appear in y nearest `expected` (the earlier of two
// as near: with `expected` 0, the first); -1 when none. Every offset is looked at.
inline int64_t OracleNearestOccurrence(const uint8_t* x, size_t m, const uint8_t* y, size_t n,
                                       size_t expected) {
  int64_t best = -1;
  const auto want = static_cast<int64_t>(expected);
  const auto distance = [&](int64_t j) { return std::abs(j - want); };
  for (size_t j = 0; j + m <= n; ++j) {
    if (m != 0 && std::memcmp(y + j, x, m) != 0) continue;
    const auto at = static_cast<int64_t>(j);
    if (best < 0 || distance(at) < distance(best)) best = at;
  }
  return best;
}

inline int64_t OracleFirstOccurrence(const uint8_t* x, size_t m, const uint8_t* y, size_t n) {
  return OracleNearestOccurrence(x, m, y, n, 0);
}

inline bool OracleAlignToOverlap(disc::TrackBuffer& cur, const disc::TrackBuffer& prev,
                                 uint32_t compareFrames, uint64_t expectedOffset = 0) {
  if (prev.length == 0 || OracleIsAllZero(prev)) return true;
  const int64_t m = int64_t{compareFrames} * disc::kSectorBytes;
  const int64_t length = std::min<int64_t>(cur.length, static_cast<int64_t>(cur.data.size()));
  const bool referenceStored =
      int64_t{prev.startOffset} + m <= static_cast<int64_t>(prev.data.size());
  bool found = false;
  int64_t kept = length;
  const auto expected = static_cast<int64_t>(expectedOffset);
  int64_t best = -1;
  for (int64_t i = 0; referenceStored && i < length - m; ++i) {
    if (m == 0 || std::memcmp(cur.data.data() + i, prev.data.data() + prev.startOffset,
                              static_cast<size_t>(m)) == 0) {
      if (best < 0 || std::abs(i - expected) < std::abs(best - expected)) best = i;
    }
  }
  if (best >= 0) {
    cur.startOffset = static_cast<uint32_t>(best + m);
    kept = length - (best + m);
    cur.startSector = prev.startSector + compareFrames;
    found = true;
  }
  cur.frameCount = static_cast<uint32_t>(kept / disc::kSectorBytes);
  cur.length = cur.frameCount * disc::kSectorBytes;
  return found;
}

}  // namespace grab::testing
