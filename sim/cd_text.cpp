/*
 * Builds CD-Text packs in two passes. The first cuts each block's strings into packs through one
 * PackWriter, whose sequence number runs on from block to block, and reserves three blank packs at
 * the end of each block. The second fills those in, because a block's size information lists the
 * last sequence numbers and languages of all the blocks written.
 */
#include "sim/cd_text.h"

#include <algorithm>
#include <array>

#include "sim/subchannel.h"

namespace sim {
namespace {

constexpr size_t kPackBytes = 18;
constexpr size_t kTextBytes = 12;

struct PackWriter {
  std::vector<uint8_t>& out;
  uint8_t sequence = 0;

  void Put(uint8_t type, uint8_t track, uint8_t blockAndPosition, const uint8_t* text) {
    std::array<uint8_t, kPackBytes> p{};
    p[0] = type;
    p[1] = track;
    p[2] = sequence++;
    p[3] = blockAndPosition;
    std::copy(text, text + kTextBytes, p.begin() + 4);
    const uint16_t crc = SubchannelCrc(p.data(), 16);
    p[16] = static_cast<uint8_t>(crc >> 8);
    p[17] = static_cast<uint8_t>(crc);
    out.insert(out.end(), p.begin(), p.end());
  }
};

// The strings of one kind laid end to end, each with its terminator, cut into packs. Each pack
// names the track its first byte belongs to and how many characters of that string came before.
int PutText(PackWriter& w, uint8_t type, const std::vector<std::string>& strings, int firstTrack,
            int lastTrack, uint8_t block, bool doubleByte) {
  struct Byte {
    uint8_t value;
    uint8_t track;
    uint8_t position;
  };
  std::vector<Byte> stream;
  const size_t width = doubleByte ? 2 : 1;
  for (int t = 0; t <= lastTrack; ++t) {
    if (t != 0 && t < firstTrack) continue;
    const std::string s =
        static_cast<size_t>(t) < strings.size() ? strings[static_cast<size_t>(t)] : std::string();
    // Running width bytes past the end adds the terminator, one zero byte or two. An empty string
    // still gets its terminator, so later tracks keep their places.
    for (size_t i = 0; i < s.size() + width; ++i) {
      const uint8_t v = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
      // The position counts characters, not bytes, and stops at 15 because it has four bits: byte
      // 9 of a double-byte string gives 4.
      stream.push_back(
          {v, static_cast<uint8_t>(t), static_cast<uint8_t>(std::min<size_t>(i / width, 15))});
    }
  }
  int packs = 0;
  // With "ABCDE" for the disc and "FGHIJKLMN" for track 1 the stream is 6 + 10 = 16 bytes: the
  // second pack starts at byte 12, so it names track 1 and position 6 and ends in eight zeros.
  for (size_t at = 0; at < stream.size(); at += kTextBytes, ++packs) {
    uint8_t text[kTextBytes] = {};
    for (size_t i = 0; i < kTextBytes && at + i < stream.size(); ++i)
      text[i] = stream[at + i].value;
    const uint8_t flags =
        static_cast<uint8_t>((doubleByte ? 0x80 : 0) | (block << 4) | stream[at].position);
    w.Put(type, stream[at].track, flags, text);
  }
  return packs;
}

}  // namespace

std::vector<uint8_t> CdTextPacks(const std::vector<CdTextBlock>& blocks, int firstTrack,
                                 int lastTrack) {
  std::vector<uint8_t> out;
  PackWriter w{out};
  const size_t count = std::min<size_t>(blocks.size(), 8);
  std::array<uint8_t, 8> lastSequence{}, languages{};
  std::vector<std::array<uint8_t, 16>> perType(count);
  std::vector<size_t> sizeInfoAt(count);
  for (size_t b = 0; b < count; ++b) {
    const CdTextBlock& block = blocks[b];
    const bool doubleByte = block.characterSet == kCdTextMsJis;
    const auto blockNumber = static_cast<uint8_t>(b);
    const std::pair<uint8_t, const std::vector<std::string>*> kinds[] = {
        {kCdTextTitle, &block.titles},
        {kCdTextPerformer, &block.performers},
        {kCdTextSongwriter, &block.songwriters}};
    for (const auto& [type, strings] : kinds)
      if (!strings->empty())
        perType[b][type & 0x0F] = static_cast<uint8_t>(
            PutText(w, type, *strings, firstTrack, lastTrack, blockNumber, doubleByte));
    perType[b][kCdTextSizeInfo & 0x0F] = 3;
    // An offset rather than a pointer, since out may reallocate as later packs are added.
    sizeInfoAt[b] = out.size();
    // Three packs now, their contents once every block's last sequence number is known.
    static const uint8_t kBlank[kTextBytes] = {};
    for (uint8_t i = 0; i < 3; ++i)
      w.Put(kCdTextSizeInfo, i, static_cast<uint8_t>(blockNumber << 4), kBlank);
    lastSequence[b] = static_cast<uint8_t>(w.sequence - 1);
    languages[b] = block.language;
  }
  for (size_t b = 0; b < count; ++b) {
    std::array<uint8_t, 36> info{};
    // The 36 bytes fill three packs: character set, track range, a zero, sixteen pack counts from
    // byte 4, eight last sequence numbers from 20, eight languages from 28.
    info[0] = blocks[b].characterSet;
    info[1] = static_cast<uint8_t>(firstTrack);
    info[2] = static_cast<uint8_t>(lastTrack);
    std::copy(perType[b].begin(), perType[b].end(), info.begin() + 4);
    std::copy(lastSequence.begin(), lastSequence.end(), info.begin() + 20);
    std::copy(languages.begin(), languages.end(), info.begin() + 28);
    for (size_t i = 0; i < 3; ++i) {
      uint8_t* p = out.data() + sizeInfoAt[b] + i * kPackBytes;
      std::copy(info.begin() + static_cast<std::ptrdiff_t>(i * kTextBytes),
                info.begin() + static_cast<std::ptrdiff_t>((i + 1) * kTextBytes), p + 4);
      // Put computed the CRC over blank text, so it has to be redone.
      const uint16_t crc = SubchannelCrc(p, 16);
      p[16] = static_cast<uint8_t>(crc >> 8);
      p[17] = static_cast<uint8_t>(crc);
    }
  }
  return out;
}

}  // namespace sim
