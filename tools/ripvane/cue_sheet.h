#pragma once
// The CUE sheet a rip leaves beside its files, one FILE per track, and the reader that takes
// such a sheet back for `ripvane verify`. UTF-8 text; CUE has no escape for a double quote, so
// one inside a text becomes a single quote.
//
//   REM DISCID 2a0b0103
//   REM ACCURATERIPID 003-0000abcd-0001abcd-2a0b0103   (the ids of the whole disc, for verify)
//   CATALOG 0724349828928
//   PERFORMER "Artist"
//   TITLE "Album"
//   FILE "00 - Hidden audio.wav" WAVE   (audio before track 1, when the disc hides some)
//     TRACK 01 AUDIO
//       TITLE "Title"
//       PERFORMER "Guest"
//       ISRC GBAYE6700012
//       FLAGS PRE
//       PREGAP 00:02:00      (track 1 only: silence before it that no file holds)
//       INDEX 00 00:00:00    (in the hidden audio's file)
//   FILE "01 - Title.wav" WAVE
//       INDEX 01 00:00:00
//     TRACK 02 AUDIO
//       INDEX 00 04:58:00    (a gap, kept at the end of the previous track's file)
//   FILE "02 - Next.wav" WAVE
//       INDEX 01 00:00:00
// Burnt again, such a sheet gives the disc's table of contents, gaps and codes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ripvane {

struct CueTrack {
  int number = 0;
  std::string file;               // the name beside the sheet
  std::string fileType = "WAVE";  // WAVE or BINARY
  std::string title;
  int64_t pregapSectors = 0;  // sectors of the disc before this track that no file holds
  std::string performer;
  std::string isrc;
  bool preEmphasis = false;
  // Where INDEX 00 lies, in sectors, in the file before this track's own: the previous track's
  // (a gap at its end), or for track 1 `hiddenFile`; -1: the track has no INDEX 00.
  int64_t index0At = -1;
  std::string hiddenFile;
};

struct CueSheet {
  std::string discId;         // the CDDB id, eight hexadecimal digits; empty: none
  std::string accurateRipId;  // "NNN-xxxxxxxx-xxxxxxxx-xxxxxxxx"; empty: none
  std::string catalog;        // 13 digits; empty: none
  std::string performer, title;
  std::vector<CueTrack> tracks;
};

std::string CueSheetText(const CueSheet& sheet);

// The sheet, or false with the reason (and its line number) for text this writer never makes:
// a track without a FILE of its own, an INDEX 01 other than 00:00:00, a flag other than PRE, a
// malformed time.
bool ParseCueSheet(std::string_view text, CueSheet* sheet, std::string* error);

}  // namespace ripvane
