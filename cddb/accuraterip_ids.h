#pragma once
// The disc's AccurateRip ids, and the name and path under which the database keeps its entry.
//
// Only audio tracks count. A data track after the audio (an enhanced disc) is left out of the
// count and of the first two ids, but the lead-out is still the real one after it; a data track
// before the audio (a mixed-mode disc) is dropped and the audio tracks are numbered from 1. The
// third id is the CDDB disc identifier, over every track of the disc.
#include <cstdint>
#include <string>

#include "cddb/disc_toc.h"

namespace cddb {

struct AccurateRipIds {
  int trackCount = 0;  // the audio tracks counted
  uint32_t id1 = 0;
  uint32_t id2 = 0;
  uint32_t id3 = 0;

  std::string Text() const;      // "NNN-xxxxxxxx-xxxxxxxx-xxxxxxxx"
  std::string FileName() const;  // "dBAR-NNN-xxxxxxxx-xxxxxxxx-xxxxxxxx.bin"
  // "/accuraterip/A/B/C/<file name>": A, B, C the last, second-last and third-last hex digit
  // of id1.
  std::string UrlPath() const;
};

// The CDDB disc identifier over every track of the layout, data tracks included: the digit
// sums of the starts in whole seconds (LBA + 150 sectors, 75 a second) mod 255, the seconds
// from the first track to the lead-out, the track count.
uint32_t CddbDiscIdOf(const DiscTocInfo& toc);

// False, and `ids` zeroed, when the disc has no audio track.
bool AccurateRipIdsOf(const DiscTocInfo& toc, AccurateRipIds* ids);

// The 1-based position of TOC track `trackNumber` among the tracks the ids count; 0 when it is
// not one of them (a data track, or no such track).
int AccurateRipTrackIndex(const DiscTocInfo& toc, int trackNumber);
// Whether it is the first / the last of those tracks, which the checksums treat apart.
bool IsFirstAudioTrack(const DiscTocInfo& toc, int trackNumber);
bool IsLastAudioTrack(const DiscTocInfo& toc, int trackNumber);

}  // namespace cddb
