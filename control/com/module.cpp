/*
 * Holds the single module object and derives the DLL's path and directory from its instance
 * handle.
 */
#include "control/com/module.h"

namespace control::com {

Module& TheModule() {
  static Module module;
  return module;
}

std::wstring Module::Path() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(instance_, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A length equal to the buffer size means a truncated path, so the buffer doubles, 260 to 520,
    // and retries.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring Module::Directory() const {
  std::wstring path = Path();
  std::wstring::size_type slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::wstring();
  return path.substr(0, slash + 1);
}

}  // namespace control::com
