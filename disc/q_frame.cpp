/*
 * Decodes the raw bytes of a Q frame into a QFrame and computes the CRC that decides whether they
 * count at all. ParseQFrame works on a copy of the first twelve bytes and checks the CRC before it
 * looks at a field. When a position frame fails that check, its numbers are rewritten as BCD and
 * the CRC is tried again. The field decoders therefore see BCD whichever form the drive sent.
 */
#include "disc/q_frame.h"

#include <array>

namespace disc {
namespace {

bool FromBcd(uint8_t b, uint32_t* out) {
  if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
  *out = (b >> 4) * 10u + (b & 0x0F);
  return true;
}

bool Msf(const uint8_t* p, uint32_t* sectors) {
  uint32_t m = 0, s = 0, f = 0;
  // Minutes may run up to 99, but seconds stop at 59 and frames at 74. 00:02:00 gives (0 * 60 + 2)
  // * 75 + 0 = 150.
  if (!FromBcd(p[0], &m) || !FromBcd(p[1], &s) || !FromBcd(p[2], &f) || s >= 60 || f >= 75)
    return false;
  *sectors = (m * 60 + s) * 75 + f;
  return true;
}

bool CrcChecks(const uint8_t* q) {
  return SubchannelCrc(q, 10) == ((uint16_t{q[10]} << 8) | q[11]);
}

// The numbers of a position frame from binary back to BCD, for the CRC the drive kept.
bool ToBcd(const uint8_t* in, std::array<uint8_t, kQFrameBytes>* out) {
  *out = {};
  for (size_t i = 0; i < kQFrameBytes; ++i) (*out)[i] = in[i];
  for (size_t i : {1, 2, 3, 4, 5, 7, 8, 9}) {
    // The lead-out mark is the same byte in both forms, and as a number above 99 it would be
    // refused below.
    if (i == 1 && in[1] == kQLeadOutTrack) continue;
    if (in[i] > 99) return false;
    (*out)[i] = static_cast<uint8_t>(((in[i] / 10) << 4) | (in[i] % 10));
  }
  return true;
}

bool Digits(const uint8_t* p, size_t count, std::string* out) {
  for (size_t i = 0; i < count; ++i) {
    // The high half of each byte comes first, so 13 digits end in the high half of the seventh
    // byte.
    const uint8_t d = (p[i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
    if (d > 9) return false;
    *out += static_cast<char>('0' + d);
  }
  return true;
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

std::optional<QFrame> ParseQFrame(const uint8_t* data, size_t length) {
  if (data == nullptr || length < kQFrameBytes) return std::nullopt;
  std::array<uint8_t, kQFrameBytes> q{};
  for (size_t i = 0; i < kQFrameBytes; ++i) q[i] = data[i];
  QFrame f;
  if (!CrcChecks(q.data())) {
    std::array<uint8_t, kQFrameBytes> bcd{};
    if ((q[0] & 0x0F) != 1 || !ToBcd(q.data(), &bcd) || !CrcChecks(bcd.data())) return std::nullopt;
    q = bcd;
    f.binary = true;
  }
  f.control = q[0] >> 4;
  switch (q[0] & 0x0F) {
    case 1: {
      f.mode = QFrame::Mode::Position;
      uint32_t track = 0, index = 0;
      if (q[1] == kQLeadOutTrack)
        track = kQLeadOutTrack;
      else if (!FromBcd(q[1], &track))
        return std::nullopt;
      if (!FromBcd(q[2], &index) || !Msf(&q[3], &f.relative) || !Msf(&q[7], &f.absolute))
        return std::nullopt;
      f.track = static_cast<uint8_t>(track);
      f.index = static_cast<uint8_t>(index);
      return f;
    }
    case 2:
      f.mode = QFrame::Mode::Catalog;
      if (!Digits(&q[1], 13, &f.code)) return std::nullopt;
      return f;
    case 3: {
      f.mode = QFrame::Mode::Isrc;
      const uint32_t bits =
          (uint32_t{q[1]} << 24) | (uint32_t{q[2]} << 16) | (uint32_t{q[3]} << 8) | q[4];
      // Five characters of six bits fill the top 30 bits, so the shifts are 26, 20, 14, 8 and 2.
      // 0x11 gives 'A' and 0x2A gives 'Z'.
      for (int i = 0; i < 5; ++i) {
        const uint8_t v = (bits >> (26 - 6 * i)) & 0x3F;
        if (v <= 9)
          f.code += static_cast<char>('0' + v);
        else if (v >= 0x11 && v <= 0x2A)
          f.code += static_cast<char>('A' + v - 0x11);
        else
          return std::nullopt;
      }
      if (!Digits(&q[5], 7, &f.code)) return std::nullopt;
      return f;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace disc
