// Text files on Windows: opened by their wide names (the ANSI code page cannot carry every name),
// and text that is not UTF-8 read in the ANSI code page, as programs of the system write it.
#include "platform/win32/windows_lean.h"

#include <algorithm>

#include "sim/text_files.h"
#include "sim/win32/wide_names.h"

namespace sim {

namespace {

constexpr size_t kChunk = 64 * 1024;

std::wstring Widen(UINT codePage, DWORD flags, const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

std::wstring WideFromUtf8(const std::string& utf8) {
  return IsUtf8(utf8) ? Widen(CP_UTF8, MB_ERR_INVALID_CHARS, utf8) : Widen(CP_ACP, 0, utf8);
}

std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

TextFileStatus ReadTextFile(const std::string& path, std::string* bytes, size_t limit) {
  const std::wstring name = WideFromUtf8(path);
  if (name.empty()) return TextFileStatus::CannotOpen;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TextFileStatus::CannotOpen;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TextFileStatus::Folder;
  Handle file(CreateFileW(name.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return TextFileStatus::CannotOpen;
  // Devices (NUL, CON, COM1...) and pipes open like files; only a file on a disk is read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return TextFileStatus::NotARegularFile;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return TextFileStatus::ReadFailed;
  if (static_cast<unsigned long long>(size.QuadPart) > limit) return TextFileStatus::TooLarge;
  // Read until the end or one byte past the bound, which tells a file that grew since its size
  // was taken.
  std::string text;
  size_t have = 0;
  while (have <= limit) {
    text.resize(std::min(limit + 1, have + kChunk));
    DWORD got = 0;
    if (!ReadFile(file.get(), text.data() + have, static_cast<DWORD>(text.size() - have), &got,
                  nullptr))
      return TextFileStatus::ReadFailed;
    if (got == 0) break;
    have += got;
  }
  if (have > limit) return TextFileStatus::TooLarge;
  text.resize(have);
  *bytes = std::move(text);
  return TextFileStatus::Ok;
}

std::string SystemCodePageToUtf8(const std::string& bytes) {
  return Utf8FromWide(Widen(CP_ACP, 0, bytes));
}

}  // namespace sim
