#pragma once
// The disc's layout as the disc ids need it: each track's number, start and kind, and where the
// lead-out starts, taken from a READ TOC reply in LBA form.
#include <cstdint>
#include <vector>

#include "disc/toc.h"

namespace cddb {

struct TocTrackInfo {
  int number = 0;
  uint32_t lba = 0;  // the MMC address: the first sector after the lead-in is 0
  bool audio = true;
};

struct DiscTocInfo {
  std::vector<TocTrackInfo> tracks;  // in TOC order
  uint32_t leadOutLba = 0;
};

// From a READ TOC format 0 reply in LBA form, read through the TOC's safe accessors; false, and
// `out` left empty, when it holds no track.
bool DiscTocFromToc(const disc::CdToc& tocLba, DiscTocInfo* out);

}  // namespace cddb
