/*
 * Asks the drive for each code with its own command, for ISRCs one per audio track, and leaves
 * decoding to the parsers in disc. A command that does not complete gives an empty result instead
 * of an error, so a caller cannot tell a failed read from a disc without the code.
 */
#include "grab/disc_codes.h"

#include <algorithm>
#include <array>

#include "disc/sub_channel_reply.h"
#include "mmc/mmc.h"

namespace grab {
namespace {

// Eight blocks of 256 packs would be more than a reply can say: its length is 16 bits.
constexpr uint32_t kCdTextReplyBytes = 0xFFFF;

}  // namespace

std::string ReadCatalogNumber(disc::DiscAccess& disc, disc::CdHandle handle) {
  std::array<uint8_t, disc::kSubChannelReplyBytes> reply{};
  if (disc.ReadSubChannel(handle, mmc::sub_channel::kCatalogNumber, 0, reply.data(),
                          reply.size()) != disc::kCommandComplete)
    return {};
  return disc::ParseCatalogReply(reply.data(), reply.size());
}

std::vector<std::string> ReadIsrcs(disc::DiscAccess& disc, disc::CdHandle handle,
                                   const disc::CdToc& toc) {
  const int entries = disc::TocTrackEntries(toc);
  // Sized up front, so a data track or a failed read leaves its slot empty and later codes keep
  // their TOC index.
  std::vector<std::string> codes(static_cast<size_t>(entries));
  std::vector<std::string> given;
  for (int i = 0; i < entries; ++i) {
    const disc::TocEntry entry = disc::TocEntryAt(toc, i);
    if (!entry.IsAudio()) continue;
    std::array<uint8_t, disc::kSubChannelReplyBytes> reply{};
    if (disc.ReadSubChannel(handle, mmc::sub_channel::kIsrc, entry.trackNumber, reply.data(),
                            reply.size()) != disc::kCommandComplete)
      continue;
    const std::string code = disc::ParseIsrcReply(reply.data(), reply.size(), entry.trackNumber);
    if (code.empty()) continue;
    // The search covers all earlier tracks, not just the one before: replies A, B, A give A, B,
    // empty.
    if (std::find(given.begin(), given.end(), code) == given.end())
      codes[static_cast<size_t>(i)] = code;
    given.push_back(code);
  }
  return codes;
}

disc::CdText ReadCdText(disc::DiscAccess& disc, disc::CdHandle handle) {
  std::vector<uint8_t> reply(kCdTextReplyBytes);
  if (disc.ReadCdText(handle, reply.data(), static_cast<uint32_t>(reply.size())) !=
      disc::kCommandComplete)
    return {};
  return disc::ParseCdText(reply.data(), reply.size());
}

}  // namespace grab
