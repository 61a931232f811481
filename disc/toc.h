#pragma once
// The READ TOC reply (format 0) as the drive sends it, and the one safe way to read it.
//
// The layer does not interpret the reply; its readers do, and a reply is outside input: a
// drive may name a last track below the first, or more tracks than the 804 bytes can carry.
// Every reader counts the entries through TocTrackEntries and reaches them through
// TocEntryAt, so none of them reads past the buffer or beyond the 99 tracks a disc can have.
#include <array>
#include <cstdint>

#include "disc/disc_types.h"

namespace disc {

constexpr int kTocHeaderBytes = 4;
constexpr int kTocEntryBytes = 8;
// Room for 99 track entries and the lead-out after them.
constexpr int kTocEntryCapacity = (kTocBufferSize - kTocHeaderBytes) / kTocEntryBytes;
constexpr int kMaxTocTrackEntries = kTocEntryCapacity - 1;
static_assert(kMaxTocTrackEntries == 99);

constexpr uint8_t kTocDataTrackBit = 0x04;  // in the control nibble
constexpr uint8_t kLeadOutTrackNumber = 0xAA;

using CdToc = std::array<uint8_t, kTocBufferSize>;

struct TocEntry {
  uint8_t adrControl = 0;
  uint8_t trackNumber = 0;
  uint32_t address = 0;  // big-endian on the wire: an LBA, or 0 m s f in MSF form

  bool IsAudio() const { return (adrControl & kTocDataTrackBit) == 0; }
};

inline uint8_t TocFirstTrack(const CdToc& toc) { return toc[2]; }
inline uint8_t TocLastTrack(const CdToc& toc) { return toc[3]; }

// The number of track entries the reply really holds: last - first + 1 as the header says,
// none when the header names a last track below the first, and never more than fit in the
// buffer with the lead-out after them.
inline int TocTrackEntries(const CdToc& toc) {
  const int first = TocFirstTrack(toc);
  const int last = TocLastTrack(toc);
  if (last < first) return 0;
  const int entries = last - first + 1;
  return entries > kMaxTocTrackEntries ? kMaxTocTrackEntries : entries;
}

// Entry `index` (0-based; the lead-out follows the track entries). An index outside the
// buffer gives an empty entry.
inline TocEntry TocEntryAt(const CdToc& toc, int index) {
  TocEntry entry;
  if (index < 0 || index >= kTocEntryCapacity) return entry;
  const uint8_t* p = toc.data() + kTocHeaderBytes + index * kTocEntryBytes;
  entry.adrControl = p[1];
  entry.trackNumber = p[2];
  entry.address = (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7];
  return entry;
}

}  // namespace disc
