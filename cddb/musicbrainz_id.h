#pragma once
// The MusicBrainz disc id: SHA-1 over the TOC written as hexadecimal text (first and last track,
// the lead-out and 99 track offsets, each offset being LBA + 150), in the web-safe base64
// alphabet with '-' as pad. With a data track after the audio only the audio tracks count, and
// the lead-out is that data track's start less the 11,400 sectors between sessions.
#include <string>

#include "cddb/disc_toc.h"

namespace cddb {

// The id (28 characters), or empty when the layout cannot be a disc: no audio track, more than
// 99 tracks, starts out of order, a lead-out not after the last track, offsets past what the
// text can carry.
std::string MusicBrainzDiscIdOf(const DiscTocInfo& toc);

}  // namespace cddb
