/*
 * Looks up and rewrites entries in INI text held wholly in a string; no state is kept between
 * calls. Find and Write both split the text into line offsets, locate the section as a range of
 * line indices, then parse the lines inside that range until a key matches. The helpers pass
 * string_views into the caller's text, so the results are copied into strings before they leave.
 * Write returns a new text and leaves its input alone, so the caller has to store the result.
 * GetInt and GetString are Find plus a conversion.
 */
#include "platform/ini_text.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII only and independent of the locale: bytes above 127 must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// One line of the text: where it starts, where its content ends (before CR LF or LF) and where
// the next line starts.
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
};

// Offsets, not copies, so Write can splice the text around a line. "a\r\nb" gives {0, 1, 3} and
// {3, 4, 4}. A line feed at the very end adds no empty line after it.
std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lf = text.find('\n', at);
    Line line;
    line.begin = at;
    line.next = lf == std::string::npos ? text.size() : lf + 1;
    line.end = lf == std::string::npos ? text.size() : lf;
    // The first test keeps an empty line from looking at the character before its own start.
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    lines.push_back(line);
    at = line.next;
  }
  return lines;
}

// The section a line opens, if it opens one.
std::optional<std::string_view> SectionOf(std::string_view content) {
  content = Trim(content);
  if (content.empty() || content.front() != '[') return std::nullopt;
  content.remove_prefix(1);
  const size_t close = content.find(']');
  // Text after the bracket is ignored, and without a closing bracket the rest of the line is the
  // name.
  if (close != std::string_view::npos) content = content.substr(0, close);
  return Trim(content);
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

std::optional<Entry> EntryOf(std::string_view content) {
  const std::string_view trimmed = Trim(content);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  // The first equals sign splits, so "a=b=c" is key "a" with value "b=c".
  const size_t equals = content.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  Entry entry{Trim(content.substr(0, equals)), Trim(content.substr(equals + 1))};
  const std::string_view v = entry.value;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    // Trimming came before this, so blanks inside the quotes survive. A single quote character on
    // its own stays, as the size test needs two.
    entry.value = v.substr(1, v.size() - 2);
  }
  return entry;
}

std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// Where a section's lines are: the index of its header and one past its last line.
struct SectionSpan {
  size_t header = 0;
  size_t end = 0;
};

std::optional<SectionSpan> FindSection(const std::string& text, const std::vector<Line>& lines,
                                       std::string_view section) {
  const std::string_view wanted = Trim(section);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name =
        SectionOf(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (!name || !SameName(*name, wanted)) continue;
    // The section runs to the next header of whatever name, or to the end of the text. Entries
    // under a later header of the same name are therefore not reached.
    size_t end = i + 1;
    while (end < lines.size() && !SectionOf(std::string_view(text).substr(
                                     lines[end].begin, lines[end].end - lines[end].begin))) {
      ++end;
    }
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::string_view Content(const std::string& text, const Line& line) {
  return std::string_view(text).substr(line.begin, line.end - line.begin);
}

// Gives a last line without its line feed one, so that a line can follow it. A lone CR at the
// end of the text was not part of that line's content, and becomes its CR LF.
void EndLastLine(std::string& text) {
  if (text.empty() || text.back() == '\n') return;
  if (text.back() == '\r') text.pop_back();
  text += "\r\n";
}

}  // namespace

std::optional<std::string> Find(const std::string& text, const std::string& section,
                                const std::string& key) {
  const std::vector<Line> lines = SplitLines(text);
  const auto span = FindSection(text, lines, section);
  if (!span) return std::nullopt;
  const std::string_view wanted = Trim(key);
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const auto entry = EntryOf(Content(text, lines[i]));
    if (entry && SameName(entry->key, wanted)) return std::string(entry->value);
  }
  return std::nullopt;
}

std::string Write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value) {
  // Line breaks turn into blanks before the trim, so those at either end of the key disappear
  // instead of becoming part of the name.
  const std::string name = OneLine(std::string(Trim(OneLine(key))));
  const std::string line = name + "=" + OneLine(value) + "\r\n";
  const std::vector<Line> lines = SplitLines(text);
  const auto span = FindSection(text, lines, OneLine(section));
  if (!span) {
    std::string out = text;
    EndLastLine(out);
    out += "[" + std::string(Trim(OneLine(section))) + "]\r\n" + line;
    return out;
  }
  // Starting at the header puts the first entry of an empty section directly below it.
  size_t lastEntry = span->header;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const auto entry = EntryOf(Content(text, lines[i]));
    if (!entry) continue;
    if (SameName(entry->key, name)) {
      // Only the key's spelling survives: writing "8" to "speed" turns "  Speed = '4'" into
      // "Speed=8", without indentation, blanks or quotes.
      const std::string kept(entry->key);
      return text.substr(0, lines[i].begin) + kept + "=" + OneLine(value) + "\r\n" +
             text.substr(lines[i].next);
    }
    lastEntry = i;
  }
  // After the section's last entry, so that blank lines and comments between sections stay
  // where they are. A last line without its line end gets one first.
  const Line& after = lines[lastEntry];
  std::string out = text.substr(0, after.next);
  EndLastLine(out);
  return out + line + text.substr(after.next);
}

// The fallback covers only blank text. "12abc" gives 12, "abc" gives 0, "-0x10" gives -16, and
// "010" is decimal 10.
int32_t ParseInt(const std::string& value, int32_t fallback) {
  std::string_view s = Trim(value);
  if (s.empty()) return fallback;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  uint32_t base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint32_t result = 0;  // wraps like the 32-bit conversion of the profile calls
  for (char c : s) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f') {
      digit = static_cast<uint32_t>(Lower(c) - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    result = result * base + digit;
  }
  // Negating while unsigned avoids signed overflow, so "-2147483648" comes out exactly;
  // "4294967295" wraps to -1.
  return static_cast<int32_t>(negative ? 0u - result : result);
}

int32_t GetInt(const std::string& text, const std::string& section, const std::string& key,
               int32_t fallback) {
  const auto value = Find(text, section, key);
  return value ? ParseInt(*value, fallback) : fallback;
}

std::string GetString(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& fallback, size_t capacity) {
  const auto value = Find(text, section, key);
  std::string result = value ? *value : fallback;
  // Zero is handled apart because subtracting one from it would wrap to a huge limit. A capacity
  // of 5 cuts "abcdef" to "abcd", and the fallback is cut the same way.
  const size_t most = capacity == 0 ? 0 : capacity - 1;
  if (result.size() > most) result.resize(most);
  return result;
}

}  // namespace platform::ini
