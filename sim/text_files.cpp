/*
 * Turns file statuses into messages, tests and converts text to UTF-8, and carries paths in and
 * out of std::filesystem. IsUtf8 is the shared test: DecodeText and PathFromUtf8 both use it to
 * choose between taking the bytes as UTF-8 and falling back to the system's own encoding.
 */
#include "sim/text_files.h"

namespace sim {

namespace fs = std::filesystem;

std::string TextFileProblem(TextFileStatus status, const std::string& path, const std::string& what,
                            size_t limit) {
  switch (status) {
    case TextFileStatus::Ok:
      break;
    case TextFileStatus::CannotOpen:
      return "cannot open " + what + " " + path;
    case TextFileStatus::Folder:
      return path + " is a folder, not a " + what;
    case TextFileStatus::NotARegularFile:
      return path + " is not a regular file (a device or a pipe), not a " + what;
    case TextFileStatus::TooLarge: {
      // A limit that is a whole number of MiB is given as such: 1048576 prints as 1 MiB, 1000 as
      // 1000 bytes.
      const std::string size = limit % (size_t{1} << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                                              : std::to_string(limit) + " bytes";
      return path + " is larger than " + size + ": not a " + what;
    }
    case TextFileStatus::ReadFailed:
      return "cannot read " + what + " " + path;
  }
  return {};
}

bool IsUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t more;
    uint32_t lowest;
    uint32_t v;
    if ((c & 0xE0) == 0xC0)
      more = 1, lowest = 0x80, v = c & 0x1Fu;
    else if ((c & 0xF0) == 0xE0)
      more = 2, lowest = 0x800, v = c & 0x0Fu;
    else if ((c & 0xF8) == 0xF0)
      more = 3, lowest = 0x10000, v = c & 0x07u;
    else
      return false;
    // n - i counts the lead byte too, so a sequence with more = 2 needs at least 3 bytes left.
    // This keeps p[i + k] inside the string.
    if (n - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      v = (v << 6) | (p[i + k] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (v < lowest || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return false;
    i += more + 1;
  }
  return true;
}

std::string DecodeText(std::string bytes) {
  // The mark goes before the test, so the fallback conversion does not see it either.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return IsUtf8(bytes) ? bytes : SystemCodePageToUtf8(bytes);
}

fs::path PathFromUtf8(const std::string& utf8) {
  if (!IsUtf8(utf8)) return fs::path(utf8);
  // The char8_t string is what makes the path constructor read the bytes as UTF-8.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace sim
