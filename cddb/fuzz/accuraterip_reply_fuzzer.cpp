// libFuzzer target: arbitrary bytes as the database's reply. The ids asked for are taken from
// the input's first block, so that the parser gets past the first id check and on into the
// lengths and the later blocks; a parsed reply must account for every byte, and the confidence
// queries must stay inside it for any track number.
#include <cstddef>
#include <cstdint>

#include "cddb/accuraterip_reply.h"

namespace {

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cddb::AccurateRipIds ids;
  if (size >= 13) {
    ids.trackCount = data[0];
    ids.id1 = LittleEndian32(data + 1);
    ids.id2 = LittleEndian32(data + 5);
    ids.id3 = LittleEndian32(data + 9);
  }
  cddb::AccurateRipReply reply;
  if (!cddb::ParseAccurateRipReply(data, size, ids, &reply)) {
    if (!reply.blocks.empty()) __builtin_trap();
    return 0;
  }
  size_t bytes = 0;
  for (const cddb::AccurateRipBlock& block : reply.blocks) {
    if (block.trackCount != ids.trackCount ||
        block.tracks.size() != static_cast<size_t>(ids.trackCount) || block.id1 != ids.id1 ||
        block.id2 != ids.id2 || block.id3 != ids.id3) {
      __builtin_trap();
    }
    bytes += 13 + 9 * block.tracks.size();
  }
  if (bytes != size) __builtin_trap();
  for (int track = -1; track <= ids.trackCount + 1; ++track) {
    const int entries = cddb::AccurateRipEntryCount(reply, track);
    if (entries < 0 || entries > static_cast<int>(reply.blocks.size())) __builtin_trap();
    for (const cddb::AccurateRipBlock& block : reply.blocks) {
      if (track < 1 || track > ids.trackCount) continue;
      const cddb::AccurateRipTrackEntry& entry = block.tracks[static_cast<size_t>(track - 1)];
      const int confidence = cddb::AccurateRipConfidence(reply, track, entry.crc);
      if (confidence > 255 || (!entry.Empty() && confidence < entry.confidence)) __builtin_trap();
    }
  }
  return 0;
}
