/*
 * Turns a raw CD-Text reply into UTF-8 titles and performers for each block. ParseCdText drops
 * damaged packs, groups the rest by block and takes the character set and language from the size
 * information. Assemble then joins the 12-byte pieces of one kind into strings by track, and
 * Decode converts them. Title and Performer search the finished blocks through FirstOf. The packs
 * only point into the reply, so it must stay in place during the parse, but the result owns its
 * strings.
 */
#include "disc/cd_text.h"

#include <algorithm>
#include <array>
#include <map>

#include "disc/q_frame.h"
#include "platform/text_encoding.h"

namespace disc {
namespace {

constexpr uint8_t kTitle = 0x80;
constexpr uint8_t kPerformer = 0x81;
constexpr uint8_t kSizeInfo = 0x8F;
constexpr size_t kTextBytes = 12;

struct Pack {
  uint8_t type, track, sequence, block, position;
  bool doubleByte;
  const uint8_t* text;
};

// Latin-1 codes equal the Unicode code points, so two bytes are enough for the upper half: 0xE9
// becomes 0xC3 0xA9. With asciiOnly such a byte has no meaning and turns into a question mark.
std::string Utf8FromLatin1(const std::string& s, bool asciiOnly) {
  std::string out;
  for (char c : s) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else if (asciiOnly) {
      out += '?';
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// The packs' double-byte flag outranks the declared character set. A set that is neither MS-JIS
// nor ASCII is read as Latin-1.
std::string Decode(const std::string& s, uint8_t characterSet, bool doubleByte) {
  if (doubleByte || characterSet == kCdTextMsJis) return platform::Utf8FromShiftJis(s);
  return Utf8FromLatin1(s, characterSet == kCdTextAscii);
}

// The strings of one kind of one block, put together from its packs in sequence order.
std::vector<std::string> Assemble(const std::vector<Pack>& packs, uint8_t characterSet) {
  std::vector<std::string> raw(kCdTextMaxTrack + 1);
  std::vector<bool> seen(kCdTextMaxTrack + 1, false);
  bool doubleByte = false;
  int track = 0;
  std::string text;
  bool skipping = true;  // until a pack says where its bytes belong
  // No sequence number equals -2 + 1, so the first pack is handled like one after a hole and sets
  // the track itself.
  int lastSequence = -2;
  // Runs at each terminator. The track advances even when the string was skipped, since the next
  // bytes belong to the next track. Zero padding after the last string stores empty strings, and
  // the range check stops it at track 99. A string whose terminator never comes is not stored.
  auto finish = [&]() {
    if (!skipping && track >= 0 && track <= kCdTextMaxTrack) {
      raw[static_cast<size_t>(track)] = text;
      seen[static_cast<size_t>(track)] = true;
    }
    ++track;
    text.clear();
    skipping = false;
  };
  for (const Pack& p : packs) {
    if (p.sequence != lastSequence + 1) {
      // A hole before this pack: its first bytes continue a string whose start is lost.
      track = p.track;
      text.clear();
      // If the pack after a hole says track 4, position 3, its bytes up to the terminator are
      // dropped and collecting starts again with track 5. At position 0 the string is whole and is
      // kept.
      skipping = p.position != 0;
    }
    lastSequence = p.sequence;
    doubleByte = p.doubleByte;
    const size_t width = doubleByte ? 2 : 1;
    for (size_t i = 0; i + width <= kTextBytes; i += width) {
      // A double-byte string ends only at two zero bytes on an even offset; one zero byte may be
      // half of a character.
      const bool end = p.text[i] == 0 && (width == 1 || p.text[i + 1] == 0);
      if (end) {
        finish();
      } else if (!skipping) {
        text.append(reinterpret_cast<const char*>(p.text + i), width);
      }
    }
  }
  std::vector<std::string> out(kCdTextMaxTrack + 1);
  const std::string tab = doubleByte ? std::string("\t\t") : std::string("\t");
  for (size_t t = 0; t < raw.size(); ++t) {
    if (!seen[t]) continue;
    // A tab alone means "as the track before".
    out[t] = raw[t] == tab && t > 1 ? out[t - 1] : Decode(raw[t], characterSet, doubleByte);
  }
  return out;
}

std::string FirstOf(const std::vector<CdTextBlock>& blocks, int track,
                    std::vector<std::string> CdTextBlock::*member) {
  if (track < 0 || track > kCdTextMaxTrack) return {};
  for (const auto& b : blocks) {
    const auto& v = b.*member;
    if (static_cast<size_t>(track) < v.size() && !v[static_cast<size_t>(track)].empty())
      return v[static_cast<size_t>(track)];
  }
  return {};
}

}  // namespace

std::string CdText::Title(int track) const { return FirstOf(blocks, track, &CdTextBlock::titles); }
std::string CdText::Performer(int track) const {
  return FirstOf(blocks, track, &CdTextBlock::performers);
}

CdText ParseCdText(const uint8_t* reply, size_t length) {
  CdText result;
  if (reply == nullptr || length < 4) return result;
  const size_t announced = (size_t{reply[0]} << 8) | reply[1];
  // The announced length includes the two reserved bytes, hence the 2 taken off: 38 means 36
  // bytes, or two packs. The check above keeps length - 4 from wrapping.
  const size_t body = std::min(length - 4, announced >= 2 ? announced - 2 : 0);
  std::map<int, std::vector<Pack>> byBlock;
  std::map<int, std::array<uint8_t, 36>> sizeInfo;
  std::map<int, int> sizeInfoParts;
  for (size_t at = 4; at + kCdTextPackBytes <= 4 + body; at += kCdTextPackBytes) {
    const uint8_t* p = reply + at;
    if (SubchannelCrc(p, 16) != ((uint16_t{p[16]} << 8) | p[17])) continue;
    // Byte 3 holds three values: 0x9C is double-byte, block 1, position 12.
    const Pack pack{p[0],
                    static_cast<uint8_t>(p[1] & 0x7F),
                    p[2],
                    static_cast<uint8_t>((p[3] >> 4) & 0x07),
                    static_cast<uint8_t>(p[3] & 0x0F),
                    (p[3] & 0x80) != 0,
                    p + 4};
    // Three packs, numbered 0 to 2 in the track byte, make up the 36 bytes of size information.
    // The limit keeps the copy inside the array, and the bit mask notes which parts arrived.
    if (pack.type == kSizeInfo && pack.track < 3) {
      auto& info = sizeInfo[pack.block];
      std::copy(pack.text, pack.text + kTextBytes, info.begin() + pack.track * kTextBytes);
      sizeInfoParts[pack.block] |= 1 << pack.track;
    }
    byBlock[pack.block].push_back(pack);
  }
  // The map runs in ascending block number, and FirstOf relies on that order to prefer the lowest
  // block.
  for (auto& [number, packs] : byBlock) {
    CdTextBlock block;
    block.number = number;
    bool doubleByte = false;
    for (const auto& p : packs)
      doubleByte = doubleByte || (p.doubleByte && (p.type == kTitle || p.type == kPerformer));
    // A guess from the packs themselves, kept when part 0 of the size information was lost.
    block.characterSet = doubleByte ? kCdTextMsJis : kCdTextIso8859;
    if (auto it = sizeInfo.find(number); it != sizeInfo.end()) {
      if (sizeInfoParts[number] & 1) block.characterSet = it->second[0];
      // Bytes 28 to 35 hold one language code for each block, all in the third part, so bit 4 must
      // be set.
      if (sizeInfoParts[number] & 4) block.language = it->second[28 + number];
    }
    std::vector<Pack> titles, performers;
    // Pushing in arrival order keeps the sequence numbers of each kind running on, which Assemble
    // needs to tell a hole from a continuation.
    for (const auto& p : packs) {
      if (p.type == kTitle) titles.push_back(p);
      if (p.type == kPerformer) performers.push_back(p);
    }
    if (titles.empty() && performers.empty()) continue;
    block.titles = Assemble(titles, block.characterSet);
    block.performers = Assemble(performers, block.characterSet);
    result.blocks.push_back(std::move(block));
  }
  return result;
}

}  // namespace disc
