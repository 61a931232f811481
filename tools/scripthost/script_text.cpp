#include "platform/win32/windows_lean.h"

#include "tools/scripthost/script_text.h"

#include <cwchar>

namespace scripthost {
namespace {

// The first conversion only measures and the second fills the string. Empty input returns early
// because MultiByteToWideChar treats a zero length as an error.
std::wstring Widen(UINT codePage, const char* data, size_t size) {
  if (size == 0) return {};
  int length = MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), text.data(), length);
  return text;
}

}  // namespace

std::wstring EngineForFile(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  const size_t slash = path.find_last_of(L"\\/");
  // A dot before the last separator belongs to a folder: in "folder.vbs\script" the dot is at 6
  // and the slash at 10, so there is no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  const std::wstring extension = path.substr(dot);
  if (_wcsicmp(extension.c_str(), L".vbs") == 0) return L"VBScript";
  if (_wcsicmp(extension.c_str(), L".js") == 0) return L"JScript";
  return {};
}

std::wstring DecodeScriptBytes(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // An odd trailing byte cannot be half a character of the text: it is dropped.
    const size_t units = (bytes.size() - 2) / 2;
    std::wstring text(units, L'\0');
    for (size_t i = 0; i < units; ++i) {
      text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                     (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
    }
    return text;
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    return Widen(CP_UTF8, bytes.data() + 3, bytes.size() - 3);
  }
  return Widen(CP_ACP, bytes.data(), bytes.size());
}

bool ReadScriptFile(const std::wstring& path, std::wstring* text, std::wstring* error) {
  text->clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = L"cannot open the script file (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  std::string bytes;
  char buffer[16384];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes is the end of the file; a short read is not.
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  if (!ok) {
    *error = L"cannot read the script file (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  *text = DecodeScriptBytes(bytes);
  return true;
}

}  // namespace scripthost
