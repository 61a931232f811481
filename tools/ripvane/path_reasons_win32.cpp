/*
 * Checks a folder path by its text and the drives present, and words the first objection found.
 * FolderProblem converts the path to UTF-16, takes off a drive or the leading double separator,
 * splits the rest at both kinds of slash and tests the names one after another. The UTF-8
 * conversion back serves the messages.
 */
#include "platform/win32/windows_lean.h"

#include <cwctype>
#include <string>
#include <vector>

#include "tools/ripvane/path_reasons.h"

namespace ripvane {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures. As the length is passed explicitly, no terminating zero is
  // counted; a failed conversion gives 0 units and so an empty string.
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
  }
  return out;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes,
                        nullptr, nullptr);
  }
  return out;
}

// The stem ends at the first dot and loses its trailing blanks, so "nul.txt" and "con .log" both
// count as devices, while "COM10" and "COM0" do not.
bool IsDeviceName(const std::wstring& name) {
  // Windows keeps these names for devices whatever the extension.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

}  // namespace

std::string FolderProblem(const std::string& folder) {
  const std::wstring path = Wide(folder);
  size_t start = 0;
  const bool unc = path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
                   (path[1] == L'\\' || path[1] == L'/');
  if (path.size() >= 2 && path[1] == L':' && std::iswalpha(path[0])) {
    const wchar_t letter = static_cast<wchar_t>(std::towupper(path[0]));
    // Bit 0 of the mask stands for A, so D is tested with bit 3.
    if ((GetLogicalDrives() & (1u << (letter - L'A'))) == 0) {
      return "there is no drive " + Utf8(std::wstring(1, letter)) + ":";
    }
    start = 2;
  }
  if (unc) start = 2;
  std::vector<std::wstring> parts;
  std::wstring part;
  // Runs one step past the end so that the last name is stored too; doubled or trailing separators
  // yield no empty names.
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  for (const std::wstring& name : parts) {
    // These two end in a dot and would otherwise be refused by the last test below.
    if (name == L"." || name == L"..") continue;
    const std::string shown = "'" + Utf8(name) + "'";
    for (wchar_t c : name) {
      if (c == L':') return shown + ": a colon follows only a drive letter in a Windows path";
      if (c < 0x20 || std::wstring(L"<>\"|?*").find(c) != std::wstring::npos) {
        return shown +
               " holds a character that Windows refuses in names (<>\"|?* or a control character)";
      }
    }
    if (IsDeviceName(name)) return shown + " is the name of a device on Windows";
    // back() is valid here because empty names never enter `parts`.
    if (name.back() == L'.' || name.back() == L' ') {
      return shown + " ends in a dot or a blank, which Windows drops from names";
    }
  }
  return {};
}

}  // namespace ripvane
