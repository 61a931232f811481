/*
 * Turns the drive's replies into track lengths counted in sectors. The table takes each audio
 * track's length from neighbouring TOC addresses. ParseTrackInformation supplies the two replies
 * that LengthBeforeNextSession compares, which gives a shorter length or nothing. No state is kept
 * between calls.
 */
#include "grab/track_table.h"

#include <limits>

namespace grab {

std::vector<AudioTrackEntry> BuildAudioTrackTable(const disc::CdToc& toc) {
  std::vector<AudioTrackEntry> table;
  const int entries = disc::TocTrackEntries(toc);
  table.reserve(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    const disc::TocEntry entry = disc::TocEntryAt(toc, i);
    // With data at entry 0 and audio at entry 1, the table's first row has tocIndex 1.
    if (!entry.IsAudio()) continue;
    // The entry after the last track is the lead-out; TocTrackEntries leaves room for it.
    const int64_t length = int64_t{disc::TocEntryAt(toc, i + 1).address} - int64_t{entry.address};
    // The difference is taken in 64 bits, so a next address below this one arrives negative and
    // leaves 0 here instead of wrapping.
    int32_t kept = 0;
    if (length > std::numeric_limits<int32_t>::max()) {
      kept = std::numeric_limits<int32_t>::max();
    } else if (length > 0) {
      kept = static_cast<int32_t>(length);
    }
    table.push_back({i, kept});
  }
  return table;
}

// 0x0203 is 3 minutes 2 seconds: 182 * 75 = 13650 sectors.
int32_t PackedMsfToSectors(uint32_t packed) {
  const int32_t minutes = static_cast<int32_t>(packed & 0xFF);
  const int32_t seconds = static_cast<int32_t>((packed >> 8) & 0xFF);
  return (minutes * 60 + seconds) * kSectorsPerSecond;
}

TrackInformation ParseTrackInformation(const uint8_t* reply) {
  TrackInformation info;
  info.trackNumber = reply[2];
  info.session = reply[3];
  // Most significant byte first.
  info.trackSize = (uint32_t{reply[24]} << 24) | (uint32_t{reply[25]} << 16) |
                   (uint32_t{reply[26]} << 8) | reply[27];
  return info;
}

std::optional<int32_t> LengthBeforeNextSession(int lastTrackNumber, const TrackInformation& last,
                                               int nextTrackNumber, const TrackInformation& next,
                                               int32_t tocLength) {
  // A reply about another track than the one asked for says nothing about this one.
  if (last.trackNumber != (lastTrackNumber & 0xFF) ||
      next.trackNumber != (nextTrackNumber & 0xFF)) {
    return std::nullopt;
  }
  if (last.session < 1 || next.session <= last.session) return std::nullopt;
  // Division drops the part second: 20000 sectors become 266 seconds, or 19950.
  const int64_t wholeSeconds = int64_t{last.trackSize} / kSectorsPerSecond * kSectorsPerSecond;
  if (wholeSeconds >= tocLength) return std::nullopt;
  return static_cast<int32_t>(wholeSeconds);
}

}  // namespace grab
