// The overlap search of the synchronised reads.
//
// A synchronised read starts some sectors before its block, so that it covers again the J
// sectors kept from the end of the previous block. Where those J × 2352 bytes turn up in the new
// read tells how far the drive's start was off; the block is cut right behind them, and
// consecutive blocks join without gap or repetition. The first occurrence counts, searched from
// the start of the data area, at every byte offset i with i < length − J × 2352.
//
// Comparing the reference at every offset costs up to (length − M) × M byte comparisons for a
// reference of M bytes, and audio makes that worst case common: digital silence, or a tone, is
// a reference that matches almost everywhere until its last bytes. So the search is the
// Two-Way algorithm of Crochemore and Perrin, which finds the first occurrence in at most
// 2 × n comparisons for a text of n bytes, whatever the bytes, with no table and no allocation:
//
// - The reference is split at a critical factorisation x = u·v, found as the later of its two
//   maximal suffixes (one for each byte order), together with the period p of v.
// - At each window the right part v is compared left to right; a mismatch at v's k-th byte
//   shifts the window by k + 1. When v matches, u is compared right to left; a mismatch there
//   shifts by the period.
// - If u is a suffix of the prefix of length p (the reference is periodic with period p), a
//   shift by p leaves the first m − p bytes known to match; the search remembers that and does
//   not compare them again. Otherwise the shift is max(|u|, |v|) + 1, which skips no occurrence.
#include "grab/overlap_search.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace grab {
namespace {

using disc::kSectorBytes;
using disc::TrackBuffer;

// The bytes of `buffer`'s storage from `offset`, at most `length` of them: a range that runs past
// the storage counts only what is stored.
struct Bytes {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

Bytes Stored(const TrackBuffer& buffer, uint64_t offset, uint64_t length) {
  const uint64_t stored = buffer.data.size();
  if (offset >= stored) return {};
  return {buffer.data.data() + offset, std::min(length, stored - offset)};
}

// The start (index of its first byte, minus one) of the lexicographically maximal suffix of
// x[0, m), under the natural byte order or its reverse, and the period of that suffix.
struct Suffix {
  ptrdiff_t start;
  ptrdiff_t period;
};

Suffix MaximalSuffix(const uint8_t* x, ptrdiff_t m, bool reverseOrder) {
  ptrdiff_t ms = -1;  // the suffix so far begins at ms + 1
  ptrdiff_t j = 0;    // the candidate begins at j + 1
  ptrdiff_t k = 1;
  ptrdiff_t p = 1;
  while (j + k < m) {
    const uint8_t a = x[j + k];
    const uint8_t b = x[ms + k];
    if (reverseOrder ? a > b : a < b) {
      j += k;
      k = 1;
      p = j - ms;
    } else if (a == b) {
      if (k != p) {
        ++k;
      } else {
        j += p;
        k = 1;
      }
    } else {
      ms = j;
      j = ms + 1;
      k = p = 1;
    }
  }
  return {ms, p};
}

// The first position j of `x` (m bytes, m > 0) in `y` (n bytes) with j + m ≤ n, or -1.
ptrdiff_t TwoWaySearch(const uint8_t* x, ptrdiff_t m, const uint8_t* y, ptrdiff_t n) {
  if (m > n) return -1;
  const Suffix natural = MaximalSuffix(x, m, false);
  const Suffix reverse = MaximalSuffix(x, m, true);
  const Suffix critical = natural.start > reverse.start ? natural : reverse;
  const ptrdiff_t l = critical.start;  // u = x[0, l], v = x[l + 1, m)
  ptrdiff_t p = critical.period;

  // p is the period of v, so p + l + 1 <= m: the compare stays inside the reference.
  if (std::memcmp(x, x + p, static_cast<size_t>(l + 1)) == 0) {
    // Periodic reference: after a shift by p, x[0, m - p) is known to match already.
    ptrdiff_t memory = -1;
    for (ptrdiff_t j = 0; j <= n - m;) {
      ptrdiff_t i = std::max(l, memory) + 1;
      while (i < m && x[i] == y[i + j]) ++i;
      if (i < m) {
        j += i - l;
        memory = -1;
        continue;
      }
      i = l;
      while (i > memory && x[i] == y[i + j]) --i;
      if (i <= memory) return j;
      j += p;
      memory = m - p - 1;
    }
    return -1;
  }

  p = std::max(l + 1, m - l - 1) + 1;
  for (ptrdiff_t j = 0; j <= n - m;) {
    ptrdiff_t i = l + 1;
    while (i < m && x[i] == y[i + j]) ++i;
    if (i < m) {
      j += i - l;
      continue;
    }
    i = l;
    while (i >= 0 && x[i] == y[i + j]) --i;
    if (i < 0) return j;
    j += p;
  }
  return -1;
}

}  // namespace

bool IsAllZero(const TrackBuffer& buffer) {
  const Bytes valid = Stored(buffer, buffer.startOffset, buffer.length);
  if (valid.size == 0) return true;
  // Every byte equals its successor and the first is 0: one library compare instead of a loop
  // of single bytes, for the silence that every synchronised read checks its tail for.
  return valid.data[0] == 0 &&
         std::memcmp(valid.data, valid.data + 1, static_cast<size_t>(valid.size - 1)) == 0;
}

bool AlignToOverlap(TrackBuffer& cur, const TrackBuffer& prev, uint32_t compareFrames) {
  if (prev.length == 0 || IsAllZero(prev)) return true;

  const uint64_t referenceBytes = uint64_t{compareFrames} * kSectorBytes;
  const Bytes reference = Stored(prev, prev.startOffset, referenceBytes);
  const Bytes area = Stored(cur, 0, cur.length);
  uint64_t length = area.size;

  // Offsets i < length − M: the text ends one byte early, so that a window may not reach the
  // very last byte of the data.
  bool found = false;
  if (reference.size == referenceBytes && length > referenceBytes) {
    const ptrdiff_t at =
        referenceBytes == 0
            ? 0
            : TwoWaySearch(reference.data, static_cast<ptrdiff_t>(referenceBytes), area.data,
                           static_cast<ptrdiff_t>(length - 1));
    if (at >= 0) {
      const uint64_t cut = static_cast<uint64_t>(at) + referenceBytes;
      cur.startOffset = static_cast<uint32_t>(cut);
      length -= cut;
      cur.startSector = prev.startSector + compareFrames;
      found = true;
    }
  }

  cur.frameCount = static_cast<uint32_t>(length / kSectorBytes);
  cur.length = cur.frameCount * kSectorBytes;
  return found;
}

}  // namespace grab
