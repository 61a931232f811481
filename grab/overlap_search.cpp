// The overlap search of the synchronised reads.
//
// A synchronised read starts some sectors before its block, so that it covers again the J
// sectors kept from the end of the previous block. Where those J × 2352 bytes turn up in the new
// read tells how far the drive's start was off; the block is cut right behind them, and
// consecutive blocks join without gap or repetition. Every byte offset i with
// i < length − J × 2352 is a candidate.
//
// Where several offsets match, the one nearest the offset a read without jitter puts the kept
// sectors at ((K − J) × 2352) counts; ties go to the earlier one, and with K = J that is the
// first match. A signal that repeats exactly (a tone of 660 Hz repeats every 735 samples, 2940
// bytes) matches once per period: taking the first match there cuts the block one period early,
// and since the signal shifted by its period is itself, the output stays right for as long as the
// tone lasts and goes wrong only where the tone stops repeating (a tone that gives way to
// silence comes out one period too long, the silence starting 2940 bytes late). The nearest match
// is the one a drive without jitter means.
//
// Comparing the reference at every offset costs up to (length − M) × M byte comparisons for a
// reference of M bytes, and audio makes that worst case common: a tone, or near-silence, is a
// reference that matches almost everywhere until its last bytes. The search here takes time
// linear in length + M whatever the bytes, in two stages:
//
// - First, a candidate filter, for the usual case of a unique match in varied audio: memchr finds
// the
//    next window whose last byte is the reference's last byte, its last eight bytes are compared,
//    and only then the whole window (memcmp). Scanning costs at most a constant per offset; the
//    whole-window compares draw on a budget of 2 × (length + M) bytes. Every window the filter
//    passes over was compared and refused, so the matches it finds come in order, none missed.
// - Then, when the budget runs out (repetitive data, where many windows agree over most of their
//    length), the Two-Way algorithm of Crochemore and Perrin takes over from the first window
//    not yet decided. It finds the occurrences in order in at most 2 × n comparisons for n bytes
//    of text, with no table and no allocation:
//    - The reference is split at a critical factorisation x = u·v, found as the later of its two
//      maximal suffixes (one for each byte order), together with the period p of v.
//    - At each window the right part v is compared left to right; a mismatch at v's k-th byte
//      shifts the window by k + 1. When v matches, u is compared right to left; a mismatch there
//      shifts by the period. Windows that would fail on v's first byte are skipped in one memchr,
//      and the compares run eight bytes at a time: the same windows, the same answer.
//    - If u is a suffix of the prefix of length p (the reference is periodic with period p), a
//      shift by p leaves the first m − p bytes known to match; the search remembers that and
//      does not compare them again. Otherwise the shift is max(|u|, |v|) + 1, which skips no
//      occurrence.
// The filter alone is quadratic at worst and Two-Way alone spends about 2 × M steps on its
// factorisation before it looks at the text, which for 13 kept sectors costs more than reading
// them; together they keep the bound of the one and, nearly always, the speed of the other.
#include "grab/overlap_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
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

// The first index in [from, to) where a[k] != b[k], or `to`: eight bytes at a time.
ptrdiff_t MismatchForward(const uint8_t* a, const uint8_t* b, ptrdiff_t from, ptrdiff_t to) {
  ptrdiff_t k = from;
  for (; k + 8 <= to; k += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + k, 8);
    std::memcpy(&wb, b + k, 8);
    if (wa != wb) break;
  }
  while (k < to && a[k] == b[k]) ++k;
  return k;
}

// The last index in (downTo, from] where a[k] != b[k], or `downTo`.
ptrdiff_t MismatchBackward(const uint8_t* a, const uint8_t* b, ptrdiff_t from, ptrdiff_t downTo) {
  ptrdiff_t k = from;
  for (; k - 8 >= downTo; k -= 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + k - 7, 8);
    std::memcpy(&wb, b + k - 7, 8);
    if (wa != wb) break;
  }
  while (k > downTo && a[k] == b[k]) --k;
  return k;
}

// Every position j of `x` (m bytes, m > 0) in `y` (n bytes) with j + m ≤ n, in increasing
// order, handed to `visit` until it returns true (stop). After a match the window moves on as
// after a mismatch in u, which is how Two-Way finds all occurrences in linear time.
template <class Visit>
void TwoWaySearch(const uint8_t* x, ptrdiff_t m, const uint8_t* y, ptrdiff_t n, Visit&& visit) {
  if (m > n) return;
  const Suffix natural = MaximalSuffix(x, m, false);
  const Suffix reverse = MaximalSuffix(x, m, true);
  const Suffix critical = natural.start > reverse.start ? natural : reverse;
  const ptrdiff_t l = critical.start;  // u = x[0, l], v = x[l + 1, m)
  ptrdiff_t p = critical.period;
  const uint8_t first = x[l + 1];

  // A window whose compare starts at v's first byte and fails there moves on by one: jump
  // straight to the next window where that byte matches (one library scan, still linear).
  const auto nextCandidate = [&](ptrdiff_t j) -> ptrdiff_t {
    const void* hit = std::memchr(y + j + l + 1, first, static_cast<size_t>(n - m - j + 1));
    return hit == nullptr ? -1 : static_cast<const uint8_t*>(hit) - y - l - 1;
  };

  // p is the period of v, so p + l + 1 <= m: the compare stays inside the reference.
  if (std::memcmp(x, x + p, static_cast<size_t>(l + 1)) == 0) {
    // Periodic reference: after a shift by p, x[0, m - p) is known to match already.
    ptrdiff_t memory = -1;
    for (ptrdiff_t j = 0; j <= n - m;) {
      if (memory < 0 && (j = nextCandidate(j)) < 0) return;
      ptrdiff_t i = MismatchForward(x, y + j, std::max(l, memory) + 1, m);
      if (i < m) {
        j += i - l;
        memory = -1;
        continue;
      }
      i = MismatchBackward(x, y + j, l, memory);
      if (i <= memory && visit(j)) return;
      j += p;
      memory = m - p - 1;
    }
    return;
  }

  p = std::max(l + 1, m - l - 1) + 1;
  for (ptrdiff_t j = 0; j <= n - m;) {
    if ((j = nextCandidate(j)) < 0) return;
    ptrdiff_t i = MismatchForward(x, y + j, l + 1, m);
    if (i < m) {
      j += i - l;
      continue;
    }
    i = MismatchBackward(x, y + j, l, -1);
    if (i < 0 && visit(j)) return;
    j += p;
  }
}

// The filter of stage 1, then Two-Way from the first window it did not decide; every match in
// increasing order goes to `visit` until it returns true.
template <class Visit>
void FilteredSearch(const uint8_t* x, ptrdiff_t m, const uint8_t* y, ptrdiff_t n, Visit&& visit) {
  if (m > n) return;
  const ptrdiff_t tail = std::min<ptrdiff_t>(m, 8);
  const uint8_t last = x[m - 1];
  int64_t budget = 2 * (static_cast<int64_t>(n) + m);
  for (ptrdiff_t j = 0; j <= n - m; ++j) {
    const void* hit = std::memchr(y + j + m - 1, last, static_cast<size_t>(n - m - j + 1));
    if (hit == nullptr) return;
    j = static_cast<const uint8_t*>(hit) - y - (m - 1);
    if (std::memcmp(x + m - tail, y + j + m - tail, static_cast<size_t>(tail)) != 0) continue;
    if (budget < m) {
      const ptrdiff_t from = j;
      TwoWaySearch(x, m, y + from, n - from, [&](ptrdiff_t at) { return visit(from + at); });
      return;
    }
    budget -= m;
    if (std::memcmp(x, y + j, static_cast<size_t>(m)) == 0 && visit(j)) return;
  }
}

}  // namespace

int64_t NearestOccurrence(const uint8_t* reference, size_t m, const uint8_t* text, size_t n,
                          size_t expected, bool filtered) {
  // An empty reference is found everywhere: at the expected offset itself, as far as there is text.
  if (m == 0) return static_cast<int64_t>(std::min(expected, n));
  const auto pm = static_cast<ptrdiff_t>(m);
  const auto pn = static_cast<ptrdiff_t>(n);
  const auto want = static_cast<int64_t>(expected);
  int64_t best = -1;
  // Matches come in increasing order: the first at or past the expected offset is the last that
  // can be nearer than those before it.
  const auto visit = [&](ptrdiff_t at) {
    const int64_t j = at;
    if (best < 0 || std::abs(j - want) < std::abs(best - want)) best = j;
    return j >= want;
  };
  if (filtered) {
    FilteredSearch(reference, pm, text, pn, visit);
  } else {
    TwoWaySearch(reference, pm, text, pn, visit);
  }
  return best;
}

int64_t FirstOccurrence(const uint8_t* reference, size_t m, const uint8_t* text, size_t n,
                        bool filtered) {
  return NearestOccurrence(reference, m, text, n, 0, filtered);
}

bool IsAllZero(const TrackBuffer& buffer) {
  const Bytes valid = Stored(buffer, buffer.startOffset, buffer.length);
  if (valid.size == 0) return true;
  // Every byte equals its successor and the first is 0: one library compare instead of a loop
  // of single bytes, for the silence that every synchronised read checks its tail for.
  return valid.data[0] == 0 &&
         std::memcmp(valid.data, valid.data + 1, static_cast<size_t>(valid.size - 1)) == 0;
}

bool AlignToOverlap(TrackBuffer& cur, const TrackBuffer& prev, uint32_t compareFrames,
                    uint64_t expectedOffset) {
  if (prev.length == 0 || IsAllZero(prev)) return true;

  const uint64_t referenceBytes = uint64_t{compareFrames} * kSectorBytes;
  const Bytes reference = Stored(prev, prev.startOffset, referenceBytes);
  const Bytes area = Stored(cur, 0, cur.length);
  uint64_t length = area.size;

  // Offsets i < length − M: the text ends one byte early, so that a window may not reach the
  // very last byte of the data.
  bool found = false;
  if (reference.size == referenceBytes && length > referenceBytes) {
    const int64_t at =
        NearestOccurrence(reference.data, static_cast<size_t>(referenceBytes), area.data,
                          static_cast<size_t>(length - 1), static_cast<size_t>(expectedOffset));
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
