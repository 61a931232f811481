// The virtual drive as an ASPI library: WNASPI32.DLL for programs that load the driver by name.
// The drives come from the file that RIPVANE_VIRTUAL_DRIVES names. The file is read on the first
// call rather than in DllMain, where reading files and constructing the drives is not safe, and
// so that a program may set the variable after starting and before loading the library.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "disc/aspi.h"
#include "platform/win32/windows_lean.h"
#include "sim/aspi_provider.h"
#include "sim/drives_file.h"
#include "sim/win32/wide_names.h"

namespace {

// The C runtime's copy of the environment does not see SetEnvironmentVariable, the process's own
// block does. Read wide: the ANSI code page cannot carry every folder's name.
std::string Variable(bool* present) {
  const wchar_t* name = L"RIPVANE_VIRTUAL_DRIVES";
  wchar_t small[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(name, small, MAX_PATH);
  *present = n != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  if (n < MAX_PATH) return sim::Utf8FromWide(std::wstring(small, n));
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return sim::Utf8FromWide(value);
}

sim::VirtualBus LoadBus() {
  try {
    bool present = false;
    const std::string path = Variable(&present);
    if (!present) {
      std::fprintf(stderr, "WNASPI32: %s is not set; no adapters\n", sim::kVirtualDrivesVariable);
      return {};
    }
    std::string error;
    auto bus = sim::LoadDrivesFile(path, &error);
    if (!bus) {
      std::fprintf(stderr, "WNASPI32: %s=%s: %s; no adapters\n", sim::kVirtualDrivesVariable, path.c_str(),
                   error.c_str());
      return {};
    }
    return std::move(*bus);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "WNASPI32: %s: %s; no adapters\n", sim::kVirtualDrivesVariable, e.what());
    return {};
  }
}

void EnsureLoaded() {
  // Function-local statics are initialised once, under the compiler's own guard.
  static const bool loaded = [] {
    sim::SetProcessAspiFrontEnd(std::make_shared<sim::AspiFrontEnd>(LoadBus()));
    return true;
  }();
  (void)loaded;
}

}  // namespace

// Nothing thrown may leave an entry point; a drive set that could not be made is tried again on
// the next call.
extern "C" {

uint32_t GetASPI32SupportInfo(void) {
  try {
    EnsureLoaded();
  } catch (...) {
    return uint32_t{aspi::SS_NO_ADAPTERS} << 8;
  }
  return sim::ProcessGetASPI32SupportInfo();
}

uint32_t SendASPI32Command(void* requestBlock) {
  try {
    EnsureLoaded();
  } catch (...) {
    if (requestBlock != nullptr) static_cast<aspi::SRB_Header*>(requestBlock)->SRB_Status = aspi::SS_ERR;
    return aspi::SS_ERR;
  }
  return sim::ProcessSendASPI32Command(requestBlock);
}

}  // extern "C"
