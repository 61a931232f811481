// libFuzzer target: arbitrary bytes through the readers of Q frames, CD-Text replies and the
// READ SUB-CHANNEL catalogue number and ISRC replies, each bounded by the length it is given.
// The whole input is every reply at once; what the readers give back is checked for the shape
// they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "disc/cd_text.h"
#include "disc/q_frame.h"
#include "disc/sub_channel_reply.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto q = disc::ParseQFrame(data, size)) {
    if (q->mode == disc::QFrame::Mode::Catalog) Require(disc::IsCatalogNumber(q->code));
    if (q->mode == disc::QFrame::Mode::Isrc) Require(disc::IsIsrc(q->code));
  }
  const disc::CdText text = disc::ParseCdText(data, size);
  Require(text.blocks.size() <= 8);
  for (const auto& block : text.blocks) {
    Require(block.titles.size() <= disc::kCdTextMaxTrack + 1 &&
            block.performers.size() <= disc::kCdTextMaxTrack + 1);
    for (const auto& t : block.titles) Require(ValidUtf8(t));
    for (const auto& p : block.performers) Require(ValidUtf8(p));
  }
  const std::string catalog = disc::ParseCatalogReply(data, size);
  Require(catalog.empty() || disc::IsCatalogNumber(catalog));
  const std::string isrc = disc::ParseIsrcReply(data, size, size > 6 ? data[6] : 0);
  Require(isrc.empty() || disc::IsIsrc(isrc));
  return 0;
}
