#pragma once
// Which bytes of a raw 2352-byte sector a read command delivers, by the command, its fields and
// the kind of track the sector lies in. Pure, so that every combination can be stated in a table.
#include <cstdint>
#include <optional>

#include "sim/disc.h"

namespace sim {

// How a command reads.
struct ReadWay {
  uint8_t op = 0;            // the operation code: READ CD, READ(10) or a vendor read
  uint8_t fields = 0;        // READ CD byte 9
  uint8_t expectedType = 0;  // READ CD's expected sector type; 0: any
  bool read10Audio = false;  // the drive answers READ(10) of audio at all
  uint32_t blockLength = 0;  // the block length MODE SELECT set
};

struct SectorBytes {
  uint32_t offset = 0;  // of the first byte delivered, in the raw sector
  uint32_t length = 0;  // bytes delivered; 0 for a READ CD that selects no field
  friend bool operator==(const SectorBytes&, const SectorBytes&) = default;
};

// The bytes delivered of a sector of `kind`; none when the sector cannot be read this way (an
// expected type it is not, fields that are not contiguous, an audio READ(10) the drive refuses
// or whose block length is not 2352, a 2048-byte READ(10) of a Mode 2 sector).
std::optional<SectorBytes> SectorLayout(TrackKind kind, const ReadWay& way);

}  // namespace sim
