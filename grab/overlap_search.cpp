#include "grab/overlap_search.h"

namespace grab {

bool IsAllZero(const disc::TrackBuffer& buffer) {
  for (uint32_t i = 0; i < buffer.length; ++i) {
    if (buffer.data[buffer.startOffset + i] != 0) return false;
  }
  return true;
}

bool AlignToOverlap(disc::TrackBuffer& /*cur*/, const disc::TrackBuffer& /*prev*/,
                    uint32_t /*compareFrames*/) {
  return false;  // placeholder until the search lands
}

}  // namespace grab
