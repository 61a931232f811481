#include "tools/ripvane/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "tools/ripvane/text_encoding.h"

namespace ripvane {
namespace {

std::string Escaped(const char* form, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, form, value);
  return text;
}

// Bytes of the UTF-8 sequence that starts with `lead`; 0 for a byte that starts none.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    const size_t length = SequenceLength(lead);
    if (length == 0 || i + length > text.size() || !IsUtf8(text.substr(i, length))) {
      out += Escaped("\\x%02X", lead);
      ++i;
      continue;
    }
    if (length == 1) {
      if (lead < 0x20 || lead == 0x7F) {
        out += Escaped("\\x%02X", lead);
      } else {
        out += static_cast<char>(lead);
      }
    } else if (lead == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
      // U+0080 to U+009F: CSI (U+009B) among them, which some terminals obey.
      out += Escaped("\\u%04X", static_cast<uint8_t>(text[i + 1]));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace ripvane
