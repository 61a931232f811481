/*
 * Converts Shift-JIS text (code page 932) to UTF-8 by way of UTF-16, asking for the length of each
 * result before filling it.
 */
#include "platform/win32/windows_lean.h"

#include <string>

#include "platform/text_encoding.h"

namespace platform {

std::string Utf8FromShiftJis(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int wide = MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0);
  if (wide <= 0) return std::string(bytes.size(), '?');
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(932, 0, bytes.data(), size, text.data(), wide);
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace platform
