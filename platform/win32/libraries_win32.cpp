// Libraries load from the application's directory and the system directories only: a library
// planted in the current directory (a document folder, a share) must never be picked up.
#include "platform/win32/windows_lean.h"

#include <string>

#include "platform/libraries.h"
#include "platform/win32/library_search.h"

namespace platform {
namespace {

// A drive prefix counts as well, so "C:x.dll" is taken as having a directory.
bool HasDirectory(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

// "C:\app\x.exe" gives "C:\app", without the trailing separator; a bare name gives an empty
// string.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ApplicationDirectory() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length equal to the buffer size means the path was cut short, so it is dropped like a
  // failure.
  if (length == 0 || length >= MAX_PATH) return "";
  return DirectoryOf(std::string(path, length));
}

std::string SystemDirectory() {
  char path[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, which this check also
  // catches.
  if (length == 0 || length >= MAX_PATH) return "";
  return std::string(path, length);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// Full paths, so that the current directory never takes part.
HMODULE win32::LoadFromApplicationOrSystemDirectory(const std::string& name) {
  // The altered search path makes the library's own dependencies resolve from its directory rather
  // than the application's.
  if (HasDirectory(name))
    return LoadLibraryExA(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  std::string file = name;
  // FileExists needs the exact file name, so the default extension is added before the search:
  // "foo" becomes "foo.dll", while "foo.bar" stays as it is.
  if (file.find('.') == std::string::npos) file += ".dll";
  for (const std::string& directory : {ApplicationDirectory(), SystemDirectory()}) {
    // An empty directory would turn the path into "\foo.dll", the root of the current drive.
    if (directory.empty()) continue;
    const std::string path = directory + "\\" + file;
    if (!FileExists(path)) continue;
    // A file that exists but does not load does not end the search; the system directory still
    // gets its turn.
    if (HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
      return module;
    }
  }
  return nullptr;
}

namespace {

class Win32Libraries final : public Libraries {
 public:
  LibraryModule Load(const std::string& name) override {
    HMODULE module = LoadLibraryExA(
        name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Loaders that do not know the search flags refuse them with this error. Other failures, such
    // as a library not found, are final and return null.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
      module = win32::LoadFromApplicationOrSystemDirectory(name);
    }
    return module;
  }

  void* Symbol(LibraryModule module, const char* name) override {
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
  }

  void Free(LibraryModule module) override {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
  }
};

}  // namespace

Libraries& SystemLibraries() {
  static Win32Libraries libraries;
  return libraries;
}

}  // namespace platform
