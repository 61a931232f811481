#include "cddb/disc_toc.h"

namespace cddb {

bool DiscTocFromToc(const disc::CdToc& tocLba, DiscTocInfo* out) {
  *out = DiscTocInfo{};
  const int entries = disc::TocTrackEntries(tocLba);
  if (entries == 0) return false;
  for (int k = 0; k < entries; ++k) {
    const disc::TocEntry entry = disc::TocEntryAt(tocLba, k);
    out->tracks.push_back({entry.trackNumber, entry.address, entry.IsAudio()});
  }
  // With several sessions the reply's lead-out is the last session's: the disc's real end.
  out->leadOutLba = disc::TocEntryAt(tocLba, entries).address;
  return true;
}

}  // namespace cddb
