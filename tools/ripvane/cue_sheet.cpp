#include "tools/ripvane/cue_sheet.h"

#include <cstdio>
#include <cstdlib>

namespace ripvane {
namespace {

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
  if (!sheet.performer.empty()) text += "PERFORMER " + Quoted(sheet.performer) + "\n";
  if (!sheet.title.empty()) text += "TITLE " + Quoted(sheet.title) + "\n";
  for (const CueTrack& track : sheet.tracks) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", track.number);
    text += "FILE " + Quoted(track.file) + " " + track.fileType + "\n";
    text += std::string("  TRACK ") + number + " AUDIO\n";
    if (!track.title.empty()) text += "    TITLE " + Quoted(track.title) + "\n";
    if (track.pregapSectors > 0) text += "    PREGAP " + Msf(track.pregapSectors) + "\n";
    text += "    INDEX 01 00:00:00\n";
  }
  return text;
}

bool ParseCueSheet(std::string_view text, CueSheet* sheet, std::string* error) {
  *sheet = CueSheet();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string file, fileType;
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
    CueTrack* track = sheet->tracks.empty() ? nullptr : &sheet->tracks.back();
    if (command == "REM") {
      if (words.size() >= 3 && words[1] == "DISCID") sheet->discId = words[2];
      if (words.size() >= 3 && words[1] == "ACCURATERIPID") sheet->accurateRipId = words[2];
    } else if (command == "PERFORMER" || command == "TITLE") {
      if (words.size() != 2) return fail(command + " takes one text");
      std::string& field = command == "TITLE" ? (track ? track->title : sheet->title)
                                              : sheet->performer;
      field = words[1];
    } else if (command == "FILE") {
      if (words.size() != 3 || (words[2] != "WAVE" && words[2] != "BINARY")) {
        return fail("FILE takes a name and WAVE or BINARY");
      }
      file = words[1];
      fileType = words[2];
    } else if (command == "TRACK") {
      if (words.size() != 3 || words[2] != "AUDIO") return fail("only AUDIO tracks are ripped");
      if (file.empty()) return fail("a TRACK before any FILE");
      CueTrack next;
      next.number = std::atoi(words[1].c_str());
      if (next.number < 1 || next.number > 99) return fail("track number " + words[1]);
      next.file = file;
      next.fileType = fileType;
      file.clear();  // one file per track
      sheet->tracks.push_back(std::move(next));
    } else if (command == "PREGAP") {
      if (!track || words.size() != 2 || !ParseMsf(words[1], &track->pregapSectors)) {
        return fail("PREGAP takes a time after a TRACK");
      }
    } else if (command == "INDEX") {
      int64_t at = 0;
      if (!track || words.size() != 3 || words[1] != "01" || !ParseMsf(words[2], &at) || at != 0) {
        return fail("only INDEX 01 00:00:00, one file per track, is read");
      }
    } else {
      return fail("unknown command " + command);
    }
  }
  if (sheet->tracks.empty()) {
    *error = "no track in the sheet";
    return false;
  }
  return true;
}

}  // namespace ripvane
