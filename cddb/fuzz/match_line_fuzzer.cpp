// libFuzzer target: answer text split into lines with buffers of every size, and every line
// read as a match line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cddb/cddb_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t lineSize = data[0];  // 0 to 255, the room of the line buffer
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* cursor = cddb::SkipHttpHeader(text.c_str());
  std::vector<char> line(lineSize + 16, '#');
  // The cursor moves on with every call until it reaches the end of the text.
  for (size_t calls = 0; calls <= text.size() + 1; ++calls) {
    const char* before = cursor;
    cddb::ReadResponseLine(cursor, line.data(), lineSize);
    for (size_t i = lineSize; i < line.size(); ++i) {
      if (line[i] != '#') __builtin_trap();
    }
    if (lineSize > 0) {
      if (std::strlen(line.data()) > (lineSize >= 2 ? lineSize - 2 : 0)) __builtin_trap();
      cddb::CddbMatch match;
      if (cddb::ParseMatchLine(line.data(), match)) {
        if (std::strlen(match.artist) > 80 || std::strlen(match.title) > 79) __builtin_trap();
      }
    }
    if (*cursor == '\0') break;
    if (cursor <= before) __builtin_trap();
  }
  // The match parser on the raw text too, which need not be a line at all.
  cddb::CddbMatch match;
  cddb::ParseMatchLine(text.c_str(), match);
  return 0;
}
