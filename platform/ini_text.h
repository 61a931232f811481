#pragma once
// INI text as the profile calls see it, for the systems whose profile calls are our own.
//   - Lines end in LF or CR LF; what is written ends in CR LF.
//   - "[name]" opens a section; lines before the first section belong to none.
//   - "key=value" is an entry: blanks around the key and the value do not count, and a value in
//     matching double or single quotes loses them. Lines without "=" and lines starting with
//     ";" are not entries.
//   - Section and key names match without regard to case (ASCII); the first section and the
//     first key of a name win.
// Writing keeps every other line of the text as it was. CR and LF in a name or value would
// break the file's lines, so they are written as blanks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::ini {

// The value of `key` in `section`, or nothing when either is missing.
std::optional<std::string> Find(const std::string& text, const std::string& section,
                                const std::string& key);

// `text` with `key` in `section` set to `value`: the key's line replaced (keeping the key's
// spelling in the file), or a new line after the section's last entry, or a new section at the
// end.
std::string Write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value);

// A value read as an integer the way the profile calls read one; `fallback` for an empty value.
int32_t ParseInt(const std::string& value, int32_t fallback);

// The two reads of the profile calls over `text`: the key's value as an integer, or `fallback`
// when the key is missing or empty; the key's value or `fallback`, cut to at most `capacity` - 1
// characters.
int32_t GetInt(const std::string& text, const std::string& section, const std::string& key,
               int32_t fallback);
std::string GetString(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& fallback, size_t capacity);

}  // namespace platform::ini
