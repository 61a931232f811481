#pragma once
// A Q sub-channel frame as READ CD's formatted Q gives it (16 bytes: ten of data, the CRC, then
// zeros), and the one safe way to read it. The frame is the drive's word about the disc: one
// whose CRC does not check is no frame at all, and a drive may give the numbers in binary
// instead of BCD with the CRC it read, so the CRC is tried against both forms.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace disc {

constexpr size_t kQFrameBytes = 12;
constexpr size_t kFormattedQBytes = 16;
constexpr uint8_t kQLeadOutTrack = 0xAA;

// CRC-16 with the polynomial x^16 + x^12 + x^5 + 1, inverted, as Q frames and CD-Text packs
// carry it (high byte first).
uint16_t SubchannelCrc(const uint8_t* data, size_t length);

struct QFrame {
  enum class Mode : uint8_t { Position = 1, Catalog = 2, Isrc = 3 };
  Mode mode = Mode::Position;
  uint8_t control = 0;  // bit 0: pre-emphasis; bit 2: data
  bool binary = false;  // the drive gave the numbers in binary
  // Position
  uint8_t track = 0;  // kQLeadOutTrack in the lead-out
  uint8_t index = 0;
  uint32_t relative = 0;  // sectors
  uint32_t absolute = 0;  // sectors from 00:00:00 (LBA + 150)
  // Catalog: 13 digits; Isrc: 12 characters
  std::string code;
};

// Nothing for fewer than kQFrameBytes bytes, a CRC that checks in neither form, a mode other
// than 1 to 3, or fields that are not what their mode makes them.
std::optional<QFrame> ParseQFrame(const uint8_t* data, size_t length);

}  // namespace disc
