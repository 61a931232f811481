// libFuzzer target: the overlap search against the offset-by-offset compare. The input is a
// few bytes of layout (sectors compared, block length, where the kept tail comes from, which of
// its bytes and of the block's are changed, where a read without jitter puts the tail) and a
// pattern that fills the block over and over, so that repetitive
// data and near matches, where a linear search's shifts can go wrong, are the common case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "grab/overlap_search.h"
#include "grab/tests/overlap_search_oracle.h"

namespace {

using disc::kSectorBytes;
using disc::TrackBuffer;

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint32_t Word() { return Byte() | uint32_t{Byte()} << 8; }
};

bool Same(const TrackBuffer& a, const TrackBuffer& b) {
  return a.startSector == b.startSector && a.frameCount == b.frameCount &&
         a.capacity == b.capacity && a.length == b.length && a.status == b.status &&
         a.startOffset == b.startOffset && a.data == b.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint32_t j = in.Byte() % 3;
  const uint32_t sectors = 1 + in.Byte() % 4;
  const uint32_t trim = in.Byte();
  const uint8_t mask = in.Byte() | 1;
  const uint32_t from = in.Word();
  const uint32_t flipAt = in.Word();
  const uint8_t flags = in.Byte();
  const uint32_t prevOffset = in.Word();
  const uint32_t curFlipAt = in.Word();
  const uint8_t curFlip = in.Byte();
  // Where a drive without jitter would put the kept sectors: of several matches, the nearest.
  const uint32_t expectedAt = in.Word();

  TrackBuffer cur = TrackBuffer::WithRoomFor(sectors);
  if (in.size == 0) {
    std::fill(cur.data.begin(), cur.data.end(), mask);
  } else {
    for (size_t i = 0; i < cur.data.size(); ++i) cur.data[i] = in.data[i % in.size] & mask;
  }
  // A defect in the block: a window that matches on one side of it and not the other.
  if (curFlip) cur.data[curFlipAt * 7u % cur.data.size()] ^= curFlip;
  cur.startSector = from;
  cur.frameCount = sectors;
  cur.length = static_cast<uint32_t>(cur.data.size()) - (flags & 1 ? trim : 0);
  if (flags & 2) cur.length += kSectorBytes;  // claims more than it stores

  // The kept tail: a piece of the block itself (a match, unless changed), or the pattern.
  const size_t referenceBytes = size_t{j} * kSectorBytes;
  TrackBuffer prev = TrackBuffer::WithRoomFor(3);
  prev.startOffset = flags & 4 ? prevOffset % prev.data.size() : 0;
  const size_t room = prev.data.size() - prev.startOffset;
  const size_t copy = std::min(referenceBytes, room);
  if (flags & 8 && cur.data.size() > copy) {
    const size_t at = from % (cur.data.size() - copy + 1);
    std::memcpy(prev.data.data() + prev.startOffset, cur.data.data() + at, copy);
  } else {
    for (size_t i = 0; i < copy; ++i) prev.data[prev.startOffset + i] = cur.data[i % 588];
  }
  if (flags & 16 && copy > 0) prev.data[prev.startOffset + flipAt % copy] ^= 1 + (flags >> 5);
  prev.startSector = 1000;
  prev.frameCount = j;
  prev.length = flags & 128 ? static_cast<uint32_t>(copy) : (flags >> 5) * 997u;

  const uint64_t expectedOffset = expectedAt % (cur.data.size() + 1);
  TrackBuffer expected = cur;
  const bool oracle = grab::testing::OracleAlignToOverlap(expected, prev, j, expectedOffset);
  const bool found = grab::AlignToOverlap(cur, prev, j, expectedOffset);
  if (found != oracle || !Same(cur, expected)) __builtin_trap();
  // The Two-Way stage on its own, over the same bytes: the filter in front usually decides
  // before it runs.
  if (copy == referenceBytes && referenceBytes > 0) {
    const uint8_t* ref = prev.data.data() + prev.startOffset;
    const size_t n = cur.data.size();
    if (grab::FirstOccurrence(ref, copy, cur.data.data(), n, false) !=
        grab::testing::OracleFirstOccurrence(ref, copy, cur.data.data(), n))
      __builtin_trap();
    if (grab::NearestOccurrence(ref, copy, cur.data.data(), n, expectedOffset, false) !=
        grab::testing::OracleNearestOccurrence(ref, copy, cur.data.data(), n, expectedOffset))
      __builtin_trap();
  }
  if (grab::IsAllZero(prev) != grab::testing::OracleIsAllZero(prev)) __builtin_trap();
  return 0;
}
