#pragma once
// The audio track table and the check of its last track, as pure functions of the drive's
// replies: the READ TOC reply (disc/toc.h) and READ TRACK INFORMATION replies.
//
// Host track numbers are positions in the table, so data tracks never count. A track's length
// is the next entry's address minus its own, which makes the last audio track of an enhanced
// disc (audio in the first session, data in a later one) take in the gap between the sessions;
// the check against a length in whole seconds exists for that track, and a source shorter than
// five seconds is not believed.
#include <cstdint>
#include <optional>
#include <vector>

#include "disc/toc.h"

namespace grab {

constexpr int32_t kSectorsPerSecond = 75;
// Below this a checked length of the last track is not believed and the TOC length stays.
constexpr int32_t kMinCheckedLastTrackSectors = 5 * kSectorsPerSecond;

struct AudioTrackEntry {
  int32_t tocIndex = 0;  // of its TocEntry in the TOC
  int32_t length = 0;    // sectors
};

// One entry per audio track entry of the TOC, in TOC order; at most disc::kMaxTocTrackEntries.
// A length the addresses would make negative (a TOC whose next address lies before its own)
// counts as 0, and one beyond the 32-bit range is held at its top.
std::vector<AudioTrackEntry> BuildAudioTrackTable(const disc::CdToc& toc);

// MCI's length in minutes/seconds/frames (minutes in bits 0 to 7, seconds in bits 8 to 15); the
// frames are dropped, as the device's answer is taken in whole seconds.
int32_t PackedMsfToSectors(uint32_t packed);

// The fields of a READ TRACK INFORMATION reply (disc::kTrackInfoBytes) that the check reads.
struct TrackInformation {
  int trackNumber = 0;     // byte 2
  int session = 0;         // byte 3
  uint32_t trackSize = 0;  // bytes 24 to 27
};
TrackInformation ParseTrackInformation(const uint8_t* reply);

// The last audio track's length without the gap to the next session, in whole seconds as MCI
// would report it: when the track after it (`next`, the data track that follows it in the TOC)
// lies in a later session than the last audio track, and the replies are about the tracks
// asked for. Nothing on a single-session disc, or when the size would not shorten the TOC
// length: the gap only ever makes the TOC length longer than the track.
std::optional<int32_t> LengthBeforeNextSession(int lastTrackNumber, const TrackInformation& last,
                                               int nextTrackNumber, const TrackInformation& next,
                                               int32_t tocLength);

}  // namespace grab
