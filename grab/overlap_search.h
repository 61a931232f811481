#pragma once
// The overlap search of the synchronised reads: finds where the sectors kept from the previous
// block appear in a new read, so that consecutive blocks join without gap or repetition.
#include <cstdint>

#include "disc/disc_types.h"

namespace grab {

// True when every valid byte of `buffer` (`length` bytes from `startOffset`) is 0, and when
// there are none.
bool IsAllZero(const disc::TrackBuffer& buffer);

// Searches the J sectors kept in `prev` in the data area of `cur` (the first match wins,
// searched from the start of the data area) and cuts `cur` to what follows them. Returns true
// when a match was found, or when `prev` holds nothing to compare (`cur` is then untouched).
bool AlignToOverlap(disc::TrackBuffer& cur, const disc::TrackBuffer& prev, uint32_t compareFrames);

}  // namespace grab
