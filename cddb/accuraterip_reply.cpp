#include "cddb/accuraterip_reply.h"

namespace cddb {
namespace {

constexpr size_t kBlockHeaderBytes = 13;
constexpr size_t kTrackEntryBytes = 9;

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

bool ParseAccurateRipReply(const uint8_t* data, size_t size, const AccurateRipIds& ids,
                           AccurateRipReply* reply) {
  reply->blocks.clear();
  if (size == 0) return false;
  AccurateRipReply parsed;
  for (size_t at = 0; at < size;) {
    if (size - at < kBlockHeaderBytes) return false;
    const uint8_t* p = data + at;
    AccurateRipBlock block;
    block.trackCount = p[0];
    block.id1 = LittleEndian32(p + 1);
    block.id2 = LittleEndian32(p + 5);
    block.id3 = LittleEndian32(p + 9);
    // A block for another disc means the reply is not the one asked for: none of it is kept.
    if (block.trackCount != ids.trackCount || block.id1 != ids.id1 || block.id2 != ids.id2 ||
        block.id3 != ids.id3) {
      return false;
    }
    const size_t entries = static_cast<size_t>(block.trackCount) * kTrackEntryBytes;
    if (size - at - kBlockHeaderBytes < entries) return false;
    p += kBlockHeaderBytes;
    for (int k = 0; k < block.trackCount; ++k, p += kTrackEntryBytes) {
      block.tracks.push_back({p[0], LittleEndian32(p + 1), LittleEndian32(p + 5)});
    }
    at += kBlockHeaderBytes + entries;
    parsed.blocks.push_back(std::move(block));
  }
  *reply = std::move(parsed);
  return true;
}

int AccurateRipConfidence(const AccurateRipReply& reply, int arTrack, uint32_t crc) {
  int best = 0;
  for (const AccurateRipBlock& block : reply.blocks) {
    if (arTrack < 1 || arTrack > static_cast<int>(block.tracks.size())) continue;
    const AccurateRipTrackEntry& entry = block.tracks[static_cast<size_t>(arTrack - 1)];
    if (!entry.Empty() && entry.crc == crc && entry.confidence > best) best = entry.confidence;
  }
  return best;
}

int AccurateRipEntryCount(const AccurateRipReply& reply, int arTrack) {
  int count = 0;
  for (const AccurateRipBlock& block : reply.blocks) {
    if (arTrack < 1 || arTrack > static_cast<int>(block.tracks.size())) continue;
    if (!block.tracks[static_cast<size_t>(arTrack - 1)].Empty()) ++count;
  }
  return count;
}

}  // namespace cddb
