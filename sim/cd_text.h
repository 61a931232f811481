#pragma once
// CD-Text as the lead-in of a disc holds it: packs of 18 bytes (type, track, sequence number,
// block and character position, twelve bytes of text, CRC), in up to eight blocks of one
// language each, every block closed by three size-information packs.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint8_t kCdTextTitle = 0x80;
constexpr uint8_t kCdTextPerformer = 0x81;
constexpr uint8_t kCdTextSongwriter = 0x82;
constexpr uint8_t kCdTextSizeInfo = 0x8F;

constexpr uint8_t kCdTextIso8859 = 0x00;
constexpr uint8_t kCdTextMsJis = 0x80;  // two bytes a character

constexpr uint8_t kCdTextEnglish = 0x09;
constexpr uint8_t kCdTextJapanese = 0x69;

struct CdTextBlock {
  uint8_t language = kCdTextEnglish;
  uint8_t characterSet = kCdTextIso8859;
  // Index 0 is the disc, 1.. the tracks; bytes in the block's character set. A kind of text
  // with no entry is left out of the block.
  std::vector<std::string> titles, performers, songwriters;
};

// The packs of all blocks, numbered in one sequence, for tracks firstTrack..lastTrack.
std::vector<uint8_t> CdTextPacks(const std::vector<CdTextBlock>& blocks, int firstTrack,
                                 int lastTrack);

}  // namespace sim
