// The virtual drive as an ASPI library: WNASPI32.DLL for programs that load the driver by name.
// The drives come from the file that RIPVANE_VIRTUAL_DRIVES names. The file is read on the first
// call rather than in DllMain, where reading files and constructing the drives is not safe, and
// so that a program may set the variable after starting and before loading the library.
//
// A drive is hardware: what happened to it (an ejected disc, a removal that struck, counters,
// the jitter stream) outlives a program that unloads its driver and loads it again, as programs
// do to recover. The library therefore stays in memory from its first call to the end of the
// process, and keeps its drives for as long as the drives file is the one they were built from.
#include "platform/win32/windows_lean.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "disc/aspi.h"
#include "sim/aspi_provider.h"
#include "sim/drives_file.h"
#include "sim/win32/wide_names.h"

namespace {

// The C runtime's copy of the environment does not see SetEnvironmentVariable, the process's own
// block does. Read wide: the ANSI code page cannot carry every folder's name.
std::wstring Variable(bool* present) {
  const wchar_t* name = L"RIPVANE_VIRTUAL_DRIVES";
  wchar_t small[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(name, small, MAX_PATH);
  *present = n != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  if (n < MAX_PATH) return std::wstring(small, n);
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

// Which drives file a set of drives was built from. Two loads see the same file when its name
// resolves to the same path and the file there has kept its size, its modification time and its
// identity on the volume (a file deleted and written anew is another file). Any change, the
// variable unset or set, starts the drives afresh.
struct DrivesFileIdentity {
  bool present = false;
  std::wstring path;
  bool found = false;
  uint64_t size = 0;
  uint64_t modified = 0;
  DWORD volume = 0;
  uint64_t index = 0;

  bool operator==(const DrivesFileIdentity&) const = default;
};

std::wstring FullPath(const std::wstring& name) {
  DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return name;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return name;
  full.resize(n);
  return full;
}

// The path the system opened, links followed and letter case as stored.
std::wstring FinalPath(HANDLE file, const std::wstring& fallback) {
  wchar_t small[MAX_PATH];
  DWORD n = GetFinalPathNameByHandleW(file, small, MAX_PATH, FILE_NAME_NORMALIZED);
  if (n == 0) return fallback;
  if (n < MAX_PATH) return std::wstring(small, n);
  std::wstring path(n, L'\0');
  n = GetFinalPathNameByHandleW(file, path.data(), n, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= path.size()) return fallback;
  path.resize(n);
  return path;
}

DrivesFileIdentity Identify(bool present, const std::wstring& name) {
  DrivesFileIdentity id;
  id.present = present;
  if (!present || name.empty()) return id;
  id.path = FullPath(name);
  // Attributes only, sharing everything: a program may be writing the file just now.
  HANDLE file = CreateFileW(id.path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return id;
  id.path = FinalPath(file, id.path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info)) {
    id.found = true;
    id.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    id.modified =
        (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  }
  CloseHandle(file);
  return id;
}

sim::VirtualBus LoadBus(bool present, const std::wstring& name) {
  try {
    if (!present) {
      std::fprintf(stderr, "WNASPI32: %s is not set; no adapters\n", sim::kVirtualDrivesVariable);
      return {};
    }
    const std::string path = sim::Utf8FromWide(name);
    std::string error;
    auto bus = sim::LoadDrivesFile(path, &error);
    if (!bus) {
      std::fprintf(stderr, "WNASPI32: %s=%s: %s; no adapters\n", sim::kVirtualDrivesVariable,
                   path.c_str(), error.c_str());
      return {};
    }
    return std::move(*bus);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "WNASPI32: %s: %s; no adapters\n", sim::kVirtualDrivesVariable, e.what());
    return {};
  }
}

// Pinned, the module outlives every FreeLibrary, and with it the drives. DllMain's detach then
// runs at the process's end at the earliest, so nothing may wait for it: the command log is
// flushed line by line.
void PinModule() {
  HMODULE self = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&PinModule), &self)) {
    return;
  }
  std::fprintf(
      stderr,
      "WNASPI32: cannot stay loaded (error %lu); the drives start afresh when it is unloaded\n",
      GetLastError());
}

// How much a call looks at before using the drives it has. Enumeration starts with
// GetASPI32SupportInfo, so that is where the file itself is looked at again; commands compare
// the variable only, which costs no trip to the file system.
enum class Check { Variable, File };

void EnsureCurrent(Check check) {
  bool present = false;
  const std::wstring name = Variable(&present);
  static std::mutex lock;
  static bool pinned = false;
  static bool built = false;
  static bool builtPresent = false;
  static std::wstring builtName;
  static DrivesFileIdentity builtFrom;
  std::lock_guard guard(lock);
  if (!pinned) {
    PinModule();
    pinned = true;
  }
  if (built && check == Check::Variable && present == builtPresent && name == builtName) return;
  DrivesFileIdentity now = Identify(present, name);
  if (!built || now != builtFrom) {
    sim::SetProcessAspiFrontEnd(std::make_shared<sim::AspiFrontEnd>(LoadBus(present, name)));
    builtFrom = std::move(now);
    built = true;
  }
  builtPresent = present;
  builtName = name;
}

}  // namespace

// Nothing thrown may leave an entry point; a drive set that could not be made is tried again on
// the next call.
extern "C" {

uint32_t GetASPI32SupportInfo(void) {
  try {
    EnsureCurrent(Check::File);
  } catch (...) {
    return uint32_t{disc::aspi::SS_NO_ADAPTERS} << 8;
  }
  return sim::ProcessGetASPI32SupportInfo();
}

uint32_t SendASPI32Command(void* requestBlock) {
  try {
    EnsureCurrent(Check::Variable);
  } catch (...) {
    if (requestBlock != nullptr)
      static_cast<disc::aspi::SRB_Header*>(requestBlock)->SRB_Status = disc::aspi::SS_ERR;
    return disc::aspi::SS_ERR;
  }
  return sim::ProcessSendASPI32Command(requestBlock);
}

}  // extern "C"
