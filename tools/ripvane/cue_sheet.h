#pragma once
// The CUE sheet a rip leaves beside its files, one FILE per track, and the reader that takes
// such a sheet back for `ripvane verify`. UTF-8 text; CUE has no escape for a double quote, so
// one inside a text becomes a single quote.
//
//   REM DISCID 2a0b0103
//   REM ACCURATERIPID 003-0000abcd-0001abcd-2a0b0103   (the ids of the whole disc, for verify)
//   PERFORMER "Artist"
//   TITLE "Album"
//   FILE "01 - Title.wav" WAVE
//     TRACK 01 AUDIO
//       TITLE "Title"
//       PREGAP 00:02:00      (track 1 only, when the disc's first track starts after sector 0)
//       INDEX 01 00:00:00
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ripvane {

struct CueTrack {
  int number = 0;
  std::string file;  // the name beside the sheet
  std::string fileType = "WAVE";  // WAVE or BINARY
  std::string title;
  int64_t pregapSectors = 0;  // sectors of the disc before this track that no file holds
};

struct CueSheet {
  std::string discId;  // the CDDB id, eight hexadecimal digits; empty: none
  std::string accurateRipId;  // "NNN-xxxxxxxx-xxxxxxxx-xxxxxxxx"; empty: none
  std::string performer, title;
  std::vector<CueTrack> tracks;
};

std::string CueSheetText(const CueSheet& sheet);

// The sheet, or false with the reason (and its line number) for text this writer never makes:
// a track without a FILE, an index other than 01 00:00:00, a malformed time.
bool ParseCueSheet(std::string_view text, CueSheet* sheet, std::string* error);

}  // namespace ripvane
