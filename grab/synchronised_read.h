#pragma once
// The synchronised read: reads a block from a little before its own position and cuts it where
// the sectors kept from the previous block end, so that consecutive blocks join without a gap
// or a repetition even when the drive starts its reads a few samples off.
#include <cstdint>

#include "disc/disc_access.h"

namespace grab {

// Reads `cur` so that it continues the tail kept in `prev`, through the handle's read command
// (no dispatch lines in the log). `compareFrames` (J) and `overlapFrames` (K) are the two read
// parameters the handle was opened with. Returns 1 (SS_COMP) or 4 (SS_ERR); a tail that cannot
// be found in the new read fails with the layer's synchronisation error and leaves `prev` as
// it was.
// Whether a synchronised read of the block at `sector` would search for the tail kept in
// `prev` (and so start its read before `sector`): a tail of J sectors that is not all silence
// and ends where the block begins.
bool TailJoins(const disc::TrackBuffer& prev, uint32_t sector, uint8_t compareFrames);

int ReadSynchronised(disc::DiscAccess& disc, disc::CdHandle handle, disc::TrackBuffer& cur,
                     disc::TrackBuffer& prev, uint8_t compareFrames, uint8_t overlapFrames);

}  // namespace grab
