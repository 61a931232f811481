#include "cddb/player_ini.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cddb/cddb_protocol.h"
#include "cddb/disc_identity.h"

namespace cddb {
namespace {

// What the profile reads of a text key: 255 characters.
constexpr size_t kValueRoom = 256;
// Lines of an entry as the write-back reads them: 126 characters.
constexpr size_t kWriteLineRoom = 128;

void CopyText(char* to, size_t room, const std::string& text) {
  const size_t length = text.size() < room - 1 ? text.size() : room - 1;
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}

// A CR or LF in a value would end its line in the file and start a line of its own there.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

int PlayerIniFind(disc::DiscAccess& disc, platform::Profile& profile, disc::CdHandle handle,
                  CddbMatchList& list) {
  const std::string section = PlayerKeySection(ComputePlayerKey(disc, handle));
  if (profile.GetInt(kPlayerIniFile, section, "NUMTRACKS", 0) == 0) return 0;
  CddbMatch& match = list.matches[0];
  CopyText(match.category, sizeof match.category, kPlayerIniCategory);
  CopyText(match.discId, sizeof match.discId, section);
  return 1;
}

bool PlayerIniRead(platform::Profile& profile, CddbMatch& match, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  const std::string section = match.discId;
  const int32_t tracks = profile.GetInt(kPlayerIniFile, section, "NUMTRACKS", 0);
  if (tracks == 0) return false;

  CopyText(match.category, sizeof match.category, "rock");
  // The match keeps 79 characters of each, whatever room its fields have.
  const std::string artist = profile.GetString(kPlayerIniFile, section, "ARTIST", "", kValueRoom);
  const std::string title = profile.GetString(kPlayerIniFile, section, "TITLE", "", kValueRoom);
  CopyText(match.artist, 80, artist);
  CopyText(match.title, 80, title);

  size_t used = 0;
  auto append = [&](const std::string& line) {
    std::memcpy(out + used, line.data(), line.size());
    used += line.size();
    out[used] = '\0';
  };
  const std::string dtitle = std::string("DTITLE=") + match.artist + " / " + match.title + "\r\n";
  if (dtitle.size() < capacity - used) append(dtitle);
  for (int32_t i = 0; i < tracks; ++i) {
    const std::string value = profile.GetString(kPlayerIniFile, section, std::to_string(i),
                                                "Track " + std::to_string(i + 1), kValueRoom);
    if (capacity - used <= value.size() + 12) break;
    // The room above holds a two-digit index; a section claiming a thousand tracks or more
    // has longer ones.
    const std::string ttitle = "TTITLE" + std::to_string(i) + "=" + value + "\r\n";
    if (ttitle.size() >= capacity - used) break;
    append(ttitle);
  }
  return true;
}

void PlayerIniWrite(platform::Profile& profile, const DiscIdMap& discIds, const CddbMatch& match,
                    const char* entryText) {
  const auto found = discIds.Lookup(match.discId);
  if (!found) return;
  const std::string section = PlayerKeySection(found->playerKey);
  profile.WriteString(kPlayerIniFile, section, "artist", OneLine(match.artist));
  profile.WriteString(kPlayerIniFile, section, "title", OneLine(match.title));
  profile.WriteString(kPlayerIniFile, section, "numtracks", std::to_string(found->trackCount));

  // Built without a limit: an entry of 89 titles or more would not fit 255 characters.
  std::string order;
  char line[kWriteLineRoom];
  const char* cursor = entryText;
  while (*cursor != '\0') {
    ReadResponseLine(cursor, line, sizeof line);
    if (std::strncmp(line, "TTITLE", 6) != 0 || line[6] == '\0') continue;
    char* equals = std::strchr(line + 6, '=');
    if (equals == nullptr) continue;
    *equals = '\0';
    const std::string key = OneLine(line + 6);
    profile.WriteString(kPlayerIniFile, section, key, OneLine(equals + 1));
    order += key + " ";
  }
  profile.WriteString(kPlayerIniFile, section, "order", order);
}

}  // namespace cddb
