#pragma once
// The Q sub-channel of every sector as a disc carries it, and the forms a drive hands it out in.
//
// Most frames are mode 1 (where the sector lies: track, index, time in the track, time on the
// disc). Where the disc has a catalogue number, one frame in a hundred is a mode 2 frame
// carrying it; where a track has an ISRC, another one in a hundred is a mode 3 frame. Those
// frames never take the first or the last sector of an index: an encoder keeps the frames that
// mark a change of position, which is what lets a reader find where an index begins.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/disc.h"

namespace sim {

constexpr size_t kQBytes = 12;  // ten bytes of data and the CRC
constexpr size_t kFormattedQBytes = 16;
constexpr size_t kRawSubchannelBytes = 96;

using QFrame = std::array<uint8_t, kQBytes>;

// CRC-16 over `length` bytes with the polynomial x^16 + x^12 + x^5 + 1, stored inverted: the
// check of Q frames and of CD-Text packs.
uint16_t SubchannelCrc(const uint8_t* data, size_t length);

// The shapes a disc accepts for its codes.
bool IsCatalogNumber(const std::string& digits);
bool IsIsrc(const std::string& code);

// Where a sector lies as its mode 1 frame says.
struct QPosition {
  uint8_t control = 0;
  uint8_t track = 0;  // 0xAA in the lead-out
  uint8_t index = 0;
  uint32_t relative = 0;  // sectors: counting up in the track, down towards INDEX 01 in a pregap
};
QPosition PositionOf(const Disc& disc, uint32_t lba);

// The frame of sector `lba`, with its CRC.
QFrame QFrameOf(const Disc& disc, uint32_t lba);

// The 16 bytes of READ CD's formatted Q: the frame, then zeros. A drive that reports in binary
// turns the numbers of a position frame from BCD into binary and leaves the CRC as it read it.
std::array<uint8_t, kFormattedQBytes> FormattedQ(const QFrame& frame, bool binary);
// The 96 bytes of raw P-W: one bit of each channel per byte, P in bit 7 (set in a pause), Q in
// bit 6, R to W zero.
std::array<uint8_t, kRawSubchannelBytes> RawSubchannel(const QFrame& frame, bool pause);

}  // namespace sim
