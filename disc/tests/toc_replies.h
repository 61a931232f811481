#pragma once
// READ TOC and READ TRACK INFORMATION replies as a drive would write them, for tests that hand
// them to the readers of disc/toc.h without a drive behind.
#include <cstdint>
#include <vector>

#include "disc/toc.h"

namespace disc::testing {

struct TocReplyEntry {
  uint8_t adrControl;
  uint8_t number;
  uint32_t address;
};

constexpr uint8_t kAudioControl = 0x10;
constexpr uint8_t kDataControl = 0x14;

// Header, then the entries as given (lead-out included), as many as the buffer holds.
inline CdToc TocReply(uint8_t first, uint8_t last, const std::vector<TocReplyEntry>& entries) {
  CdToc toc{};
  toc[2] = first;
  toc[3] = last;
  size_t at = kTocHeaderBytes;
  for (const TocReplyEntry& e : entries) {
    if (at + kTocEntryBytes > toc.size()) break;
    toc[at + 1] = e.adrControl;
    toc[at + 2] = e.number;
    toc[at + 4] = static_cast<uint8_t>(e.address >> 24);
    toc[at + 5] = static_cast<uint8_t>(e.address >> 16);
    toc[at + 6] = static_cast<uint8_t>(e.address >> 8);
    toc[at + 7] = static_cast<uint8_t>(e.address);
    at += kTocEntryBytes;
  }
  const size_t length = at - 2;
  toc[0] = static_cast<uint8_t>(length >> 8);
  toc[1] = static_cast<uint8_t>(length);
  return toc;
}

// A READ TRACK INFORMATION reply naming the track, its session and its size.
inline std::vector<uint8_t> TrackInfoReply(uint8_t track, uint8_t session, uint32_t size) {
  std::vector<uint8_t> r(kTrackInfoBytes, 0);
  r[1] = 0x1A;
  r[2] = track;
  r[3] = session;
  r[24] = static_cast<uint8_t>(size >> 24);
  r[25] = static_cast<uint8_t>(size >> 16);
  r[26] = static_cast<uint8_t>(size >> 8);
  r[27] = static_cast<uint8_t>(size);
  return r;
}

}  // namespace disc::testing
