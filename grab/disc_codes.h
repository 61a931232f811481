#pragma once
// The codes and texts a disc carries besides its samples, read only when a host asks: the
// catalogue number, each track's ISRC and the CD-Text.
#include <string>
#include <vector>

#include "disc/cd_text.h"
#include "disc/disc_access.h"
#include "disc/toc.h"

namespace grab {

// 13 digits, or empty.
std::string ReadCatalogNumber(disc::DiscAccess& disc, disc::CdHandle handle);

// Per TOC track entry, its ISRC or empty (data tracks have none). Read in disc order; a code that
// an earlier track already gave is the drive repeating the last code it saw, and counts as none.
std::vector<std::string> ReadIsrcs(disc::DiscAccess& disc, disc::CdHandle handle,
                                   const disc::CdToc& toc);

// Nothing when the drive gives no packs.
disc::CdText ReadCdText(disc::DiscAccess& disc, disc::CdHandle handle);

}  // namespace grab
