// libFuzzer target: any cdplayer.ini text through our own INI reader and writer and through
// the store that reads a disc's section as entry text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cddb/player_ini.h"
#include "platform/ini_text.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A section may claim any number of tracks; the reads stop at the room of the text.
  platform::MemoryProfile profile;
  profile.SetContents(cddb::kPlayerIniFile, text);
  for (const char* section : {"30200", "1600", ""}) {
    cddb::CddbMatch match;
    std::strcpy(match.category, cddb::kPlayerIniCategory);
    std::strcpy(match.discId, section);
    char out[600];
    std::memset(out, '#', sizeof out);
    if (cddb::PlayerIniRead(profile, match, out, 512) && std::strlen(out) >= 512) __builtin_trap();
    for (size_t i = 512; i < sizeof out; ++i) {
      if (out[i] != '#') __builtin_trap();
    }
  }

  // A write is read back as written, and a second write of the same key changes nothing else.
  const std::string once = platform::ini::Write(text, "30200", "artist", "Some Artist");
  const auto read = platform::ini::Find(once, "30200", "ARTIST");
  if (!read || *read != "Some Artist") __builtin_trap();
  if (platform::ini::Write(once, "30200", "Artist", "Some Artist") != once) __builtin_trap();
  return 0;
}
