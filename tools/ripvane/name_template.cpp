/*
 * Checks a name template and expands it for one track, each in one scan from left to right in
 * which a '%' takes the character after it. CheckNameTemplate has to come first, since
 * ExpandNameTemplate silently drops an unknown field and copies a lone '%' at the end.
 */
#include "tools/ripvane/name_template.h"

#include <cstdio>

#include "tools/ripvane/text.h"

namespace ripvane {
namespace {

std::string Number(int n, bool padded) {
  char text[16];
  std::snprintf(text, sizeof text, padded ? "%02d" : "%d", n);
  return text;
}

}  // namespace

bool CheckNameTemplate(std::string_view pattern, std::string* error) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 == pattern.size()) {
      *error = "a '%' ends the name template (%% gives a percent sign)";
      return false;
    }
    // Stepping over the field here makes "%%N" a percent sign and a plain N, not a second field.
    const char field = pattern[++i];
    if (std::string_view("NntaA%").find(field) == std::string_view::npos) {
      *error = std::string("%") + field + " is not a field (%N %n %t %a %A %%)";
      return false;
    }
  }
  return true;
}

std::string ExpandNameTemplate(std::string_view pattern, const TrackNameFields& fields) {
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      name += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'N':
        name += Number(fields.number, true);
        break;
      case 'n':
        name += Number(fields.number, false);
        break;
      case 't':
        name += SafeFileComponent(fields.title);
        break;
      case 'a':
        name += SafeFileComponent(fields.artist);
        break;
      case 'A':
        name += SafeFileComponent(fields.album);
        break;
      case '%':
        name += '%';
        break;
      default:
        break;
    }
  }
  // Cleaned once more as a whole, because the pattern's own characters have not been through the
  // rules yet.
  const std::string safe = SafeFileComponent(name);
  return safe.empty() ? Number(fields.number, true) : safe;
}

}  // namespace ripvane
