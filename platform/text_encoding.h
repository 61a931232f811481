#pragma once
// Text in a double-byte character set the system knows how to read.
//   Windows: code page 932 through MultiByteToWideChar, then UTF-8.
//   POSIX:   iconv from CP932.
#include <string>

namespace platform {

// Shift-JIS (the Japanese character set of CD-Text) as UTF-8; what the system cannot convert
// becomes '?'.
std::string Utf8FromShiftJis(const std::string& bytes);

}  // namespace platform
