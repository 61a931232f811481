// How a synchronised read advances. The previous block left its last J sectors in `prev`. The
// next block is read from K sectors before its own position, so that on a drive that reads
// exactly the kept sectors sit at byte (K - J) x 2352 of the new data; the overlap search finds
// them wherever the drive put them, and the block is cut to what follows them. Each block thus
// adds N - K new sectors, and its own last J sectors become the tail for the next one.
//
// What this promises: on a drive that reads exactly, the output is the disc's data; on a drive
// whose reads start a few samples early or late, the output is continuous (no gap, no sample
// twice) but may as a whole sit that first block's offset away from the exact position, and a
// read whose tail lies outside what it searched fails and is retried. It does not promise the
// exact position under jitter.
#include "grab/synchronised_read.h"

#include <cstring>

#include "disc/scsi_manager.h"
#include "grab/overlap_search.h"

namespace grab {

bool TailJoins(const disc::TrackBuffer& prev, uint32_t sector, uint8_t compareFrames) {
  const uint32_t j = compareFrames;
  const bool keep = prev.capacity / disc::kSectorBytes >= j;
  return keep && !IsAllZero(prev) && prev.startSector != 0 && prev.frameCount != 0 &&
         prev.length != 0 && uint64_t{prev.startSector} + j == sector;
}

int ReadSynchronised(disc::DiscAccess& disc, disc::CdHandle handle, disc::TrackBuffer& cur,
                     disc::TrackBuffer& prev, uint8_t compareFrames, uint8_t overlapFrames) {
  const uint32_t j = compareFrames;
  const uint32_t k = overlapFrames;
  // An invalid handle is refused by the read command below before anything is sent, with the
  // layer's bad-handle reason, and the tail is then kept as it is.
  const bool keep = prev.capacity / disc::kSectorBytes >= j;
  const bool compare = keep && !IsAllZero(prev);

  if (compare && prev.startSector != 0 && prev.frameCount != 0 && prev.length != 0) {
    if (uint64_t{prev.startSector} + j == cur.startSector && cur.startSector >= k) {
      cur.startSector -= k;
      if (cur.frameCount < k && cur.frameCount + k <= cur.capacity / disc::kSectorBytes) {
        cur.frameCount += k;
      }
    } else {
      // The tail does not end where this block begins (a seek, a block given up): forget it.
      prev.frameCount = 0;
      prev.startSector = 0;
      prev.length = 0;
    }
  }

  // Where the kept sectors sit in this read on a drive that reads exactly: (K - J) x 2352 after
  // the move back. Of several matches (a signal that repeats) the nearest to it is the one meant.
  const uint64_t expected = prev.startSector > cur.startSector
                                ? uint64_t{prev.startSector - cur.startSector} * disc::kSectorBytes
                                : 0;
  const int result = disc.RunReadCommand(handle, &cur);
  if (result != disc::kCommandComplete) return result;

  if (compare && !AlignToOverlap(cur, prev, j, expected)) {
    disc.SetLayerLastError(disc::kErrNoOverlap);
    return disc::kCommandFailed;
  }

  // The last J sectors of the valid data. When the cut left fewer than J new sectors, the tail
  // reaches back into the matched sectors in front of them, which are the same audio.
  const int64_t from = int64_t{cur.startOffset} +
                       (int64_t{cur.frameCount} - int64_t{j}) * int64_t{disc::kSectorBytes};
  const int64_t tailBytes = int64_t{j} * disc::kSectorBytes;
  if (keep && j > 0 && from >= 0 && from + tailBytes <= static_cast<int64_t>(cur.data.size()) &&
      tailBytes <= static_cast<int64_t>(prev.data.size())) {
    std::memcpy(prev.data.data(), cur.data.data() + from, static_cast<size_t>(tailBytes));
    prev.startSector = cur.startSector + cur.frameCount - j;
    prev.frameCount = j;
    prev.length = j * disc::kSectorBytes;
    prev.startOffset = 0;
  } else {
    prev.length = 0;
    prev.frameCount = 0;
    prev.startSector = 0;
  }
  return disc::kCommandComplete;
}

}  // namespace grab
