/*
 * Turns a CueSheet into CUE text and reads such text back, in a narrow dialect where INDEX 01
 * stands at the start of a file. A gap is an INDEX 00 in the previous track's file, or in a file
 * of hidden audio before the first track, followed by a FILE line for the track itself. The reader
 * goes line by line and checks this layout by the order of FILE, TRACK and INDEX, so writer and
 * reader have to change together.
 */
#include "tools/ripvane/cue_sheet.h"

#include <cstdio>
#include <cstdlib>

namespace ripvane {
namespace {

// Lossy: a double quote comes out as an apostrophe and each CR or LF as a blank, so a CRLF leaves
// two, and reading the text back does not restore them.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Line breaks would end the command; CUE has no escapes for either.
    if (c == '"') c = '\'';
    if (c == '\r' || c == '\n') c = ' ';
    out += c;
  }
  return out + "\"";
}

// 75 sectors make a second and 4500 a minute: 10000 sectors give 02:13:25. Minutes do not wrap
// into hours; they just take more digits.
std::string Msf(int64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(sectors / 4500),
                static_cast<long long>(sectors / 75 % 60), static_cast<long long>(sectors % 75));
  return text;
}

// The words of one line: bare words, and quoted texts (which may hold blanks).
bool Words(std::string_view line, std::vector<std::string>* words) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    // A quote counts only at the start of a word; inside a bare word it is an ordinary character.
    // An empty pair still adds an empty word, so TITLE "" passes as two words.
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      word = std::string(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words->push_back(std::move(word));
  }
  return true;
}

bool ParseMsf(const std::string& text, int64_t* sectors) {
  int m = 0, s = 0, f = 0;
  char tail = 0;
  // The extra %c catches anything after the frames: "00:02:00x" converts four fields, not three,
  // and is refused.
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3) return false;
  if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return false;
  *sectors = (static_cast<int64_t>(m) * 60 + s) * 75 + f;
  return true;
}

}  // namespace

std::string CueSheetText(const CueSheet& sheet) {
  std::string text;
  if (!sheet.discId.empty()) text += "REM DISCID " + sheet.discId + "\n";
  if (!sheet.accurateRipId.empty()) text += "REM ACCURATERIPID " + sheet.accurateRipId + "\n";
  // CATALOG, ISRC and REM values go out unquoted, so they must hold no blanks: ParseCueSheet would
  // refuse the extra word or, for a REM, drop it.
  if (!sheet.catalog.empty()) text += "CATALOG " + sheet.catalog + "\n";
  if (!sheet.performer.empty()) text += "PERFORMER " + Quoted(sheet.performer) + "\n";
  if (!sheet.title.empty()) text += "TITLE " + Quoted(sheet.title) + "\n";
  for (size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueTrack& track = sheet.tracks[i];
    char number[16];
    std::snprintf(number, sizeof number, "%02d", track.number);
    // Hidden audio stands in for the previous file, so it can give even the first track an INDEX
    // 00; without it, index0At has no effect there.
    const bool hidden = !track.hiddenFile.empty();
    // A gap at the end of the previous file: the track begins there, its INDEX 01 in its own.
    const bool gapBefore = hidden || (track.index0At >= 0 && i > 0);
    const std::string ownFile = "FILE " + Quoted(track.file) + " " + track.fileType + "\n";
    if (hidden) text += "FILE " + Quoted(track.hiddenFile) + " " + track.fileType + "\n";
    if (!gapBefore) text += ownFile;
    text += std::string("  TRACK ") + number + " AUDIO\n";
    if (!track.title.empty()) text += "    TITLE " + Quoted(track.title) + "\n";
    if (!track.performer.empty()) text += "    PERFORMER " + Quoted(track.performer) + "\n";
    if (!track.isrc.empty()) text += "    ISRC " + track.isrc + "\n";
    if (track.preEmphasis) text += "    FLAGS PRE\n";
    if (track.pregapSectors > 0) text += "    PREGAP " + Msf(track.pregapSectors) + "\n";
    // INDEX 00 must come while the earlier file is still the current one, and the track's own FILE
    // after it, so that INDEX 01 falls in the new file. A hidden file is gap from its first
    // sector, hence 0.
    if (gapBefore) text += "    INDEX 00 " + Msf(hidden ? 0 : track.index0At) + "\n" + ownFile;
    text += "    INDEX 01 00:00:00\n";
  }
  return text;
}

// On failure the sheet keeps what was read before the bad line, so its content counts only when
// this returns true; error is written only on failure.
bool ParseCueSheet(std::string_view text, CueSheet* sheet, std::string* error) {
  *sheet = CueSheet();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string file, fileType;
  bool fileUsed = false;  // by a track's INDEX 01 or INDEX 00
  bool indexOne = true;   // the last track has its INDEX 01
  int lineNumber = 0;
  std::vector<std::string> words;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!Words(line, &words)) return fail("a quoted text does not end");
    if (words.empty()) continue;
    const std::string& command = words[0];
    // Looked up anew for each line, as push_back in the TRACK branch may move the tracks.
    CueTrack* track = sheet->tracks.empty() ? nullptr : &sheet->tracks.back();
    if (command == "REM") {
      if (words.size() >= 3 && words[1] == "DISCID") sheet->discId = words[2];
      if (words.size() >= 3 && words[1] == "ACCURATERIPID") sheet->accurateRipId = words[2];
    } else if (command == "CATALOG") {
      if (words.size() != 2 || track)
        return fail("CATALOG takes the disc's number, before any TRACK");
      sheet->catalog = words[1];
    } else if (command == "PERFORMER" || command == "TITLE") {
      if (words.size() != 2) return fail(command + " takes one text");
      std::string& field = command == "TITLE" ? (track ? track->title : sheet->title)
                                              : (track ? track->performer : sheet->performer);
      field = words[1];
    } else if (command == "ISRC") {
      if (!track || words.size() != 2) return fail("ISRC takes a code after a TRACK");
      track->isrc = words[1];
    } else if (command == "FLAGS") {
      if (!track || words.size() != 2 || words[1] != "PRE")
        return fail("only FLAGS PRE, after a TRACK");
      track->preEmphasis = true;
    } else if (command == "FILE") {
      if (words.size() != 3 || (words[2] != "WAVE" && words[2] != "BINARY")) {
        return fail("FILE takes a name and WAVE or BINARY");
      }
      file = words[1];
      fileType = words[2];
      fileUsed = false;
    } else if (command == "TRACK") {
      if (words.size() != 3 || words[2] != "AUDIO") return fail("only AUDIO tracks are ripped");
      // Without a new FILE a track begins in the previous track's file, at its INDEX 00.
      if (file.empty() || !indexOne) return fail("a TRACK before any FILE");
      CueTrack next;
      next.number = std::atoi(words[1].c_str());
      if (next.number < 1 || next.number > 99) return fail("track number " + words[1]);
      // Provisional: this may still be the previous track's file or the hidden audio's, and INDEX
      // 01 replaces it.
      next.file = file;
      next.fileType = fileType;
      sheet->tracks.push_back(std::move(next));
      indexOne = false;
    } else if (command == "PREGAP") {
      if (!track || words.size() != 2 || !ParseMsf(words[1], &track->pregapSectors)) {
        return fail("PREGAP takes a time after a TRACK");
      }
    } else if (command == "INDEX") {
      int64_t at = 0;
      if (!track || words.size() != 3 || !ParseMsf(words[2], &at) ||
          (words[1] != "00" && words[1] != "01")) {
        return fail("INDEX 00 or 01 with a time, after a TRACK");
      }
      if (words[1] == "00") {
        if (indexOne || track->index0At >= 0) return fail("INDEX 00 comes once, before INDEX 01");
        track->index0At = at;
        fileUsed = true;
      } else {
        // Either index marks the file used, so after an INDEX 00 a new FILE line must come first;
        // the next check refuses one that repeats the same name.
        if (at != 0 || indexOne || fileUsed)
          return fail("only INDEX 01 00:00:00, one file per track, is read");
        if (track->index0At >= 0 && file == track->file) {
          return fail("only INDEX 01 00:00:00, one file per track, is read");
        }
        // The file INDEX 00 lay in: the hidden audio's, for track 1, or the previous track's.
        if (track->index0At >= 0 && sheet->tracks.size() == 1) track->hiddenFile = track->file;
        track->file = file;
        track->fileType = fileType;
        indexOne = true;
        fileUsed = true;
      }
    } else {
      return fail("unknown command " + command);
    }
  }
  if (sheet->tracks.empty()) {
    *error = "no track in the sheet";
    return false;
  }
  // Only the last track can get here without one, as a further TRACK line is refused until the
  // track before it has its INDEX 01.
  if (!indexOne) {
    *error = "track " + std::to_string(sheet->tracks.back().number) + " has no INDEX 01";
    return false;
  }
  return true;
}

}  // namespace ripvane
