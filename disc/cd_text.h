#pragma once
// CD-Text as READ TOC format 5 replies with it: a header of four bytes (the length of what
// follows it, then two reserved), then packs of 18 bytes, each with its CRC.
//
// The reply is outside input. Its length is the smaller of what the header says and what the
// buffer holds; a pack whose CRC does not check is dropped, and the text after the hole it
// leaves is taken up again where the next good pack says it belongs (each pack names the track
// and the character position its first byte has), so one bad pack costs the strings it touched
// and no more. Text comes out as UTF-8 from either character set a block can be written in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace disc {

constexpr size_t kCdTextPackBytes = 18;
constexpr uint8_t kCdTextIso8859 = 0x00;
constexpr uint8_t kCdTextAscii = 0x01;
constexpr uint8_t kCdTextMsJis = 0x80;
constexpr int kCdTextMaxTrack = 99;

struct CdTextBlock {
  int number = 0;        // 0 to 7
  uint8_t language = 0;  // from the size information, 0 when it was lost
  uint8_t characterSet = kCdTextIso8859;
  // Index 0 the disc, 1 to 99 the tracks; UTF-8, empty where the block has nothing.
  std::vector<std::string> titles, performers;
};

struct CdText {
  std::vector<CdTextBlock> blocks;  // in block order
  // The first block's text that is not empty; empty when none has any. Track 0 is the disc.
  std::string Title(int track) const;
  std::string Performer(int track) const;
};

CdText ParseCdText(const uint8_t* reply, size_t length);

}  // namespace disc
