#pragma once
// The overlap search of the synchronised reads: finds where the sectors kept from the previous
// block appear in a new read, so that consecutive blocks join without gap or repetition.
#include <cstdint>

#include "disc/disc_types.h"

namespace grab {

// True when every valid byte of `buffer` (`length` bytes from `startOffset`) is 0, and when
// there are none. A range that runs past the buffer's storage counts only what is stored.
bool IsAllZero(const disc::TrackBuffer& buffer);

// Searches the J sectors kept in `prev` (J × 2352 bytes from its `startOffset`) in the data area
// of `cur`, at every byte offset i < cur.length − J × 2352, and cuts `cur` to what follows them:
// `startOffset` behind the match, `startSector` the sector after the kept ones. Of several
// matches the one nearest `expectedOffset` (where a drive without jitter puts the kept sectors)
// wins, the earlier of two as near; with `expectedOffset` 0 that is the first. In every case
// `cur` keeps whole sectors only. Returns true when a match was found, or when `prev` holds
// nothing to compare or only zeros (`cur` is then untouched). Time linear in
// cur.length + J × 2352, no allocation.
// Bytes a length claims past a buffer's storage do not take part: a reference that is not
// stored whole matches nowhere, and `cur` keeps only what it stores.
bool AlignToOverlap(disc::TrackBuffer& cur, const disc::TrackBuffer& prev, uint32_t compareFrames,
                    uint64_t expectedOffset = 0);

// The search AlignToOverlap runs: the first offset j with j + m <= n at which the m bytes of
// `reference` appear in the n bytes of `text` (0 for an empty reference), or -1. With
// `filtered` false the candidate filter is left out and the Two-Way search runs alone, which is
// how the tests reach it on any data.
int64_t FirstOccurrence(const uint8_t* reference, size_t m, const uint8_t* text, size_t n,
                        bool filtered = true);
// The offset j with j + m <= n at which `reference` appears in `text` nearest `expected` (the
// earlier of two as near), or -1; FirstOccurrence is this with `expected` 0.
int64_t NearestOccurrence(const uint8_t* reference, size_t m, const uint8_t* text, size_t n,
                          size_t expected, bool filtered = true);

}  // namespace grab
