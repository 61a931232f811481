#include "cddb/accuraterip_ids.h"

#include <cstdio>

namespace cddb {
namespace {

constexpr uint32_t kLeadInSectors = 150;
constexpr uint32_t kSectorsPerSecond = 75;

uint32_t DigitSum(uint32_t value) {
  uint32_t sum = 0;
  for (; value > 0; value /= 10) sum += value % 10;
  return sum;
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

uint32_t CddbDiscIdOf(const DiscTocInfo& toc) {
  if (toc.tracks.empty()) return 0;
  uint32_t checksum = 0;
  for (const TocTrackInfo& track : toc.tracks) {
    checksum += DigitSum((track.lba + kLeadInSectors) / kSectorsPerSecond);
  }
  const uint32_t total = (toc.leadOutLba + kLeadInSectors) / kSectorsPerSecond -
                         (toc.tracks.front().lba + kLeadInSectors) / kSectorsPerSecond;
  return ((checksum % 255) << 24) | ((total & 0xFFFF) << 8) |
         (static_cast<uint32_t>(toc.tracks.size()) & 0xFF);
}

std::string AccurateRipIds::Text() const {
  char count[8];
  std::snprintf(count, sizeof count, "%03d", trackCount);
  return std::string(count) + "-" + Hex8(id1) + "-" + Hex8(id2) + "-" + Hex8(id3);
}

std::string AccurateRipIds::FileName() const { return "dBAR-" + Text() + ".bin"; }

std::string AccurateRipIds::UrlPath() const {
  const std::string hex = Hex8(id1);
  return std::string("/accuraterip/") + hex[7] + "/" + hex[6] + "/" + hex[5] + "/" + FileName();
}

bool AccurateRipIdsOf(const DiscTocInfo& toc, AccurateRipIds* ids) {
  *ids = AccurateRipIds{};
  AccurateRipIds result;
  for (const TocTrackInfo& track : toc.tracks) {
    if (!track.audio) continue;
    const uint32_t number = static_cast<uint32_t>(++result.trackCount);
    result.id1 += track.lba;
    // A track at the very start weighs in as 1, so that its number still counts.
    result.id2 += (track.lba > 0 ? track.lba : 1) * number;
  }
  if (result.trackCount == 0) return false;
  result.id1 += toc.leadOutLba;
  result.id2 += toc.leadOutLba * static_cast<uint32_t>(result.trackCount + 1);
  result.id3 = CddbDiscIdOf(toc);
  *ids = result;
  return true;
}

int AccurateRipTrackIndex(const DiscTocInfo& toc, int trackNumber) {
  int index = 0;
  for (const TocTrackInfo& track : toc.tracks) {
    if (!track.audio) continue;
    ++index;
    if (track.number == trackNumber) return index;
  }
  return 0;
}

bool IsFirstAudioTrack(const DiscTocInfo& toc, int trackNumber) {
  return AccurateRipTrackIndex(toc, trackNumber) == 1;
}

bool IsLastAudioTrack(const DiscTocInfo& toc, int trackNumber) {
  int audioTracks = 0;
  for (const TocTrackInfo& track : toc.tracks) audioTracks += track.audio ? 1 : 0;
  const int index = AccurateRipTrackIndex(toc, trackNumber);
  return index > 0 && index == audioTracks;
}

}  // namespace cddb
