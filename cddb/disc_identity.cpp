/*
 * Derives two separate values from a disc's table of contents: the identity record sent to the
 * server, and the key that names a section in cdplayer.ini. Each Compute function does its own
 * fresh read through ReadMsfToc and passes the buffer to a FromToc function that needs no drive.
 * Data tracks count towards the identity but not towards the key.
 */
#include "cddb/disc_identity.h"

#include <cstdio>

namespace cddb {
namespace {

struct Msf {
  uint32_t minute, second, frame;
};

Msf MsfOf(const disc::TocEntry& entry) {
  return {(entry.address >> 16) & 0xFF, (entry.address >> 8) & 0xFF, entry.address & 0xFF};
}

// Adds the decimal digits: 182 gives 1 + 8 + 2 = 11.
uint32_t DigitSum(uint32_t value) {
  uint32_t sum = 0;
  for (; value > 0; value /= 10) sum += value % 10;
  return sum;
}

// The TOC in MSF form; false when the handle is not open.
bool ReadMsfToc(disc::DiscAccess& disc, disc::CdHandle handle, disc::CdToc& toc) {
  toc.fill(0);
  // The format has to be set before the read, because the decoding here takes minute, second and
  // frame from separate bytes of the address.
  if (disc.SetCdParameter(handle, disc::kParamTocMsf, 1) == 0) return false;
  disc.ReadToc(handle, toc.data());
  return true;
}

}  // namespace

void DiscIdentityFromToc(const disc::CdToc& toc, DiscIdentity& identity) {
  identity.fill(0);
  // The reply's own count, bounded to what it can hold: with 99 tracks the record still has
  // room for the lead-out's seconds after them.
  const int n = disc::TocTrackEntries(toc);
  uint32_t checksum = 0;
  for (int k = 0; k < n; ++k) {
    const Msf msf = MsfOf(disc::TocEntryAt(toc, k));
    const uint32_t seconds = msf.minute * 60 + msf.second;
    // A track starting at 00:02:00 is stored as 2 * 75 + 0 = 150; the frame part does not enter
    // the checksum.
    identity[2 + k] = static_cast<int32_t>(seconds * 75 + msf.frame);
    checksum += DigitSum(seconds);
  }
  const Msf leadOut = MsfOf(disc::TocEntryAt(toc, n));
  const Msf first = MsfOf(disc::TocEntryAt(toc, 0));
  const uint32_t total =
      (leadOut.minute * 60 + leadOut.second) - (first.minute * 60 + first.second);
  identity[2 + n] = static_cast<int32_t>(total);
  identity[1] = n;
  // Tracks starting at 2 s and 180 s with the lead-out at 300 s give checksum 2 + 9 = 11, total
  // 298 and n = 2, hence 0x0B012A02.
  const uint32_t id = ((checksum % 255) << 24) | (total << 8) | static_cast<uint32_t>(n);
  identity[0] = static_cast<int32_t>(id);
}

uint32_t PlayerKeyFromToc(const disc::CdToc& toc) {
  uint32_t key = 0;
  const int n = disc::TocTrackEntries(toc);
  for (int k = 0; k < n; ++k) {
    const disc::TocEntry entry = disc::TocEntryAt(toc, k);
    if (entry.IsAudio()) key += entry.address;
  }
  return key;
}

bool ComputeDiscIdentity(disc::DiscAccess& disc, disc::CdHandle handle, DiscIdentity& identity) {
  identity.fill(0);
  disc::CdToc toc;
  if (!ReadMsfToc(disc, handle, toc)) return false;
  DiscIdentityFromToc(toc, identity);
  return true;
}

uint32_t ComputePlayerKey(disc::DiscAccess& disc, disc::CdHandle handle) {
  disc::CdToc toc;
  // The result is not needed: on failure the buffer has already been zero-filled.
  ReadMsfToc(disc, handle, toc);
  return PlayerKeyFromToc(toc);
}

std::string PlayerKeySection(uint32_t key) {
  // Eight digits of a 32-bit key and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(key));
  return text;
}

}  // namespace cddb
