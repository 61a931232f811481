#pragma once
// Where each track's pregap (index 00) begins, found from the Q sub-channel, and whether the
// sectors before track 1 hold audio.
//
// For each audio track after an audio track, Q is read just before the track's start: a frame
// of the track before means no gap. Otherwise the search steps back 150 sectors at a time until
// it finds a sector of the track before (or reaches that track's start), then bisects between
// the two for the first sector of index 00. Every probe is a vote: Q is read until two good
// frames agree (a frame whose CRC fails, or that names another sector, is thrown away), and a
// sector whose frames carry no position (catalogue number, ISRC) is judged by its neighbours,
// which an encoder keeps in the same index. The sectors before track 1 are index 00 of track 1;
// when any of them is not digital silence, they are hidden audio.
#include <cstdint>
#include <optional>
#include <vector>

#include "disc/disc_access.h"
#include "disc/q_frame.h"
#include "disc/toc.h"

namespace grab {

constexpr uint32_t kGapStepSectors = 150;
constexpr int kQReadsPerVote = 6;

// Q of a sector, read with votes.
class QReader {
 public:
  QReader(disc::DiscAccess& disc, disc::CdHandle handle) : disc_(disc), handle_(handle) {}
  // A good position frame of `lba` that a second read agrees with (or the only good one), or
  // nothing when none came.
  std::optional<disc::QFrame> Position(uint32_t lba);
  // The position of `lba`, of the sector before or of the sector after it.
  std::optional<disc::QFrame> PositionNear(uint32_t lba);
  // The control nibble of the first good frame of `lba` of any mode.
  std::optional<uint8_t> Control(uint32_t lba);

 private:
  disc::DiscAccess& disc_;
  disc::CdHandle handle_;
};

struct GapReport {
  bool complete = false;         // every track's gap was found
  std::vector<int32_t> pregaps;  // per TOC track entry: sectors of index 00 before its start
  std::vector<int> qControl;     // per TOC track entry: its Q control nibble, -1 when unread
  int32_t hiddenAudio = 0;       // sectors before track 1 when they are not all silence
};

GapReport DetectGaps(disc::DiscAccess& disc, disc::CdHandle handle, const disc::CdToc& toc);

// True when sectors [0, sectors) read and are all digital silence; reads `sectors` from LBA 0
// through the handle's read command.
std::optional<bool> AllSilent(disc::DiscAccess& disc, disc::CdHandle handle, uint32_t sectors);

}  // namespace grab
