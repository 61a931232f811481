#include "cddb/musicbrainz_id.h"

#include <cstdio>

#include "cddb/sha1.h"

namespace cddb {
namespace {

constexpr uint32_t kLeadInSectors = 150;
// Between the end of the audio session and the first track of the next: its lead-out, lead-in
// and pregap.
constexpr uint32_t kSessionGapSectors = 11400;
// MSF addresses stop at 99:59:74, so no offset on a disc reaches 100 minutes.
constexpr uint32_t kOffsetLimit = 100 * 60 * 75;
constexpr int kMaxTracks = 99;

// Base64 with the three characters a URL does not carry safely replaced.
std::string WebSafeBase64(const Sha1Digest& digest) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
  std::string text;
  for (size_t i = 0; i < digest.size(); i += 3) {
    const size_t left = digest.size() - i;
    const uint32_t group = (uint32_t{digest[i]} << 16) |
                           (left > 1 ? uint32_t{digest[i + 1]} << 8 : 0) |
                           (left > 2 ? digest[i + 2] : 0);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '-';
    text += left > 2 ? kAlphabet[group & 63] : '-';
  }
  return text;
}

}  // namespace

std::string MusicBrainzDiscIdOf(const DiscTocInfo& toc) {
  // Data tracks after the last audio track belong to a later session: they are left out, and
  // the audio ends where the first of them starts, less the gap between the sessions.
  size_t count = toc.tracks.size();
  while (count > 0 && !toc.tracks[count - 1].audio) --count;
  if (count == 0 || count > static_cast<size_t>(kMaxTracks)) return {};
  uint64_t leadOut = toc.leadOutLba;
  if (count < toc.tracks.size()) {
    const uint32_t dataStart = toc.tracks[count].lba;
    if (dataStart < kSessionGapSectors) return {};
    leadOut = dataStart - kSessionGapSectors;
  }
  leadOut += kLeadInSectors;

  const int first = toc.tracks.front().number;
  const int last = toc.tracks[count - 1].number;
  if (first < 1 || last != first + static_cast<int>(count) - 1 || last > kMaxTracks) return {};
  uint64_t previous = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint64_t offset = uint64_t{toc.tracks[k].lba} + kLeadInSectors;
    if (k > 0 && offset <= previous) return {};
    previous = offset;
  }
  if (leadOut <= previous || leadOut > kOffsetLimit) return {};

  // The hashed text: first and last track, then 100 offsets, the lead-out's first and one per
  // track number 1 to 99, 0 for the numbers the disc does not use.
  char text[2 + 2 + 100 * 8 + 1];
  int at =
      std::snprintf(text, sizeof text, "%02X%02X%08X", first, last, static_cast<unsigned>(leadOut));
  for (int number = 1; number <= kMaxTracks; ++number) {
    uint32_t offset = 0;
    if (number >= first && number <= last) {
      offset = toc.tracks[static_cast<size_t>(number - first)].lba + kLeadInSectors;
    }
    at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "%08X",
                        static_cast<unsigned>(offset));
  }
  return WebSafeBase64(Sha1Of(text, static_cast<size_t>(at)));
}

}  // namespace cddb
