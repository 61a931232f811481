/*
 * Computes the Q frame of a sector from the disc's tracks and sessions, with no state kept between
 * calls. QFrameOf asks PositionOf where the sector lies, chooses a position, catalogue or ISRC
 * frame, and seals it with a CRC over the first ten bytes. FormattedQ and RawSubchannel recast a
 * finished frame and leave its CRC alone.
 */
#include "sim/subchannel.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// Keeps the last two decimal digits: 42 gives 0x42, 123 gives 0x23.
uint8_t Bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10 % 10) << 4) | (v % 10)); }

// Seventy-five sectors make a second, so 4650 sectors come out as 01:02:00.
void PutMsf(uint8_t* p, uint32_t sectors) {
  p[0] = Bcd(sectors / (60 * 75));
  p[1] = Bcd((sectors / 75) % 60);
  p[2] = Bcd(sectors % 75);
}

// ISRC characters in six bits: digits 0-9, letters from 0x11.
uint8_t IsrcCode(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  // 'Z' gives 0x2A, within six bits. Nothing is checked here: the code must have the shape IsIsrc
  // accepts.
  return static_cast<uint8_t>(c - 'A' + 0x11);
}

// The first sector of the track's area: its pregap, or the start of the disc for the first.
uint32_t AreaStart(const Disc& disc, size_t i) {
  const Track& t = disc.tracks[i];
  if (i == 0) return 0;
  // A pregap longer than the start is cut off at 0, as the unsigned subtraction would wrap.
  return t.start >= t.pregap ? t.start - t.pregap : 0;
}

void Seal(QFrame& q) {
  const uint16_t crc = SubchannelCrc(q.data(), 10);
  q[10] = static_cast<uint8_t>(crc >> 8);
  q[11] = static_cast<uint8_t>(crc);
}

// Mode 2 and mode 3 frames stand in for a position frame only where the sectors either side
// lie in the same index.
bool InsideIndex(const Disc& disc, uint32_t lba) {
  // Sector 0 has no predecessor, and lba - 1 would wrap.
  if (lba == 0) return false;
  const QPosition here = PositionOf(disc, lba), before = PositionOf(disc, lba - 1),
                  after = PositionOf(disc, lba + 1);
  return here.track == before.track && here.index == before.index && here.track == after.track &&
         here.index == after.index;
}

}  // namespace

uint16_t SubchannelCrc(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>(crc ^ (uint16_t{data[i]} << 8));
    for (int b = 0; b < 8; ++b)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

bool IsCatalogNumber(const std::string& digits) {
  return digits.size() == 13 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsrc(const std::string& code) {
  if (code.size() != 12) return false;
  for (size_t i = 0; i < 12; ++i) {
    const char c = code[i];
    const bool digit = c >= '0' && c <= '9', letter = c >= 'A' && c <= 'Z';
    if (i < 2 ? !letter : i < 5 ? !(digit || letter) : !digit) return false;
  }
  return true;
}

QPosition PositionOf(const Disc& disc, uint32_t lba) {
  QPosition p;
  const auto& tracks = disc.tracks;
  // Searched from the last track back, so the first area that starts at or before lba is the right
  // one, and a pregap belongs to the track after it.
  for (size_t i = tracks.size(); i-- > 0;) {
    if (lba < AreaStart(disc, i)) continue;
    const Track& t = tracks[i];
    uint32_t end = disc.LeadOut();
    // The end is that of the track's own session: sectors between two sessions count as lead-out
    // of the earlier one until the next track's pregap begins.
    for (const auto& s : disc.sessions)
      if (s.number == t.session) end = s.leadOut;
    if (lba >= end) {  // the lead-out of the track's session
      p.control = t.qControl;
      p.track = 0xAA;
      p.index = 1;
      p.relative = lba - end;
      return p;
    }
    p.control = t.qControl;
    p.track = static_cast<uint8_t>(t.number);
    if (lba < t.start) {
      p.index = 0;
      // Counts down to 0 on the last pregap sector: with a start of 1000, sector 850 gives 149 and
      // sector 999 gives 0.
      p.relative = t.start - lba - 1;
    } else {
      p.index = 1;
      p.relative = lba - t.start;
    }
    return p;
  }
  return p;
}

QFrame QFrameOf(const Disc& disc, uint32_t lba) {
  QFrame q{};
  const QPosition p = PositionOf(disc, lba);
  // Time on the disc runs two seconds ahead of the LBA: LBA 0 is 00:02:00.
  const uint32_t absolute = lba + 150;
  const Track* track = p.track != 0xAA ? disc.FindTrack(p.track) : nullptr;
  const uint8_t control = static_cast<uint8_t>(p.control << 4);
  // The remainders 25 and 75 keep the two kinds of frame from competing for a sector. In the
  // lead-out `track` is null, so position frames are kept there.
  if (lba % 100 == 25 && track && !disc.catalog.empty() && InsideIndex(disc, lba)) {
    q[0] = control | 2;
    for (size_t i = 0; i < 13; ++i) {
      const auto d = static_cast<uint8_t>(disc.catalog[i] - '0');
      // Even digits take the high half of a byte, so the thirteenth leaves the low half of byte 7
      // zero.
      q[1 + i / 2] |= static_cast<uint8_t>(i % 2 ? d : d << 4);
    }
    q[9] = Bcd(absolute % 75);
  } else if (lba % 100 == 75 && track && p.index >= 1 && !track->isrc.empty() &&
             InsideIndex(disc, lba)) {
    q[0] = control | 3;
    // Five characters of six bits from bit 7 of byte 1 on, then seven digits in BCD.
    uint64_t bits = 0;
    for (size_t i = 0; i < 5; ++i) bits = (bits << 6) | IsrcCode(track->isrc[i]);
    // Five codes fill 30 bits; the shift aligns the first with the top of byte 1 and leaves two
    // zero bits at the end of byte 4.
    bits <<= 2;
    for (size_t i = 0; i < 4; ++i) q[1 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    for (size_t i = 0; i < 7; ++i) {
      const auto d = static_cast<uint8_t>(track->isrc[5 + i] - '0');
      q[5 + i / 2] |= static_cast<uint8_t>(i % 2 ? d : d << 4);
    }
    q[9] = Bcd(absolute % 75);
  } else {
    q[0] = control | 1;
    q[1] = p.track == 0xAA ? 0xAA : Bcd(p.track);
    q[2] = Bcd(p.index);
    PutMsf(&q[3], p.relative);
    PutMsf(&q[7], absolute);
  }
  Seal(q);
  return q;
}

std::array<uint8_t, kFormattedQBytes> FormattedQ(const QFrame& frame, bool binary) {
  std::array<uint8_t, kFormattedQBytes> out{};
  std::memcpy(out.data(), frame.data(), kQBytes);
  if (binary && (frame[0] & 0x0F) == 1) {
    // Byte 0 holds control and mode and byte 6 is zero, so neither is converted. The lead-out's
    // 0xAA is a marker, not BCD, and stays as it is.
    for (size_t i : {1, 2, 3, 4, 5, 7, 8, 9})
      if (!(i == 1 && frame[1] == 0xAA))
        out[i] = static_cast<uint8_t>((frame[i] >> 4) * 10 + (frame[i] & 0x0F));
  }
  return out;
}

std::array<uint8_t, kRawSubchannelBytes> RawSubchannel(const QFrame& frame, bool pause) {
  std::array<uint8_t, kRawSubchannelBytes> out{};
  for (size_t i = 0; i < kRawSubchannelBytes; ++i) {
    // The frame's 96 bits go out one per byte, highest bit of each frame byte first.
    const bool q = (frame[i / 8] >> (7 - i % 8)) & 1;
    out[i] = static_cast<uint8_t>((pause ? 0x80 : 0) | (q ? 0x40 : 0));
  }
  return out;
}

}  // namespace sim
