#pragma once
// The database's reply for one disc: one or more blocks of 13 + 9n bytes, each the track count,
// the three ids (little-endian) and, per track, a confidence, a CRC and the 450-frame CRC. A
// reply does not say whether a block holds v1 or v2 sums, so a rip's track is compared with
// every block by both.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cddb/accuraterip_ids.h"

namespace cddb {

struct AccurateRipTrackEntry {
  uint8_t confidence = 0;
  uint32_t crc = 0;
  uint32_t crc450 = 0;

  // A slot the database leaves unfilled.
  bool Empty() const { return confidence == 0 && crc == 0; }
};

struct AccurateRipBlock {
  int trackCount = 0;
  uint32_t id1 = 0;
  uint32_t id2 = 0;
  uint32_t id3 = 0;
  std::vector<AccurateRipTrackEntry> tracks;
};

struct AccurateRipReply {
  std::vector<AccurateRipBlock> blocks;
};

// Refuses the whole reply (false, `reply` left empty) when it is empty, when its length is not
// a sum of whole blocks, or when any block's count or ids differ from `ids`.
bool ParseAccurateRipReply(const uint8_t* data, size_t size, const AccurateRipIds& ids,
                           AccurateRipReply* reply);

// The highest confidence of a non-empty entry for track `arTrack` (1-based, as the ids count)
// whose CRC is `crc`, over all blocks; 0 when none matches.
int AccurateRipConfidence(const AccurateRipReply& reply, int arTrack, uint32_t crc);
// The non-empty entries the reply holds for the track.
int AccurateRipEntryCount(const AccurateRipReply& reply, int arTrack);

}  // namespace cddb
