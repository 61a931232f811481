// The virtual drive as an ASPI library: WNASPI32.DLL for programs that load the driver by name.
// The drives come from the file that RIPVANE_VIRTUAL_DRIVES names. The file is read on the first
// call rather than in DllMain, where reading files and constructing the drives is not safe, and
// so that a program may set the variable after starting and before loading the library.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/win32/windows_lean.h"
#include "sim/aspi_provider.h"
#include "sim/drives_file.h"

namespace {

// The C runtime's copy of the environment does not see SetEnvironmentVariableA, the process's
// own block does.
std::string Variable(bool* present) {
  char small[MAX_PATH];
  DWORD n = GetEnvironmentVariableA(sim::kVirtualDrivesVariable, small, sizeof small);
  *present = n != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  if (n < sizeof small) return std::string(small, n);
  std::string value(n, '\0');
  n = GetEnvironmentVariableA(sim::kVirtualDrivesVariable, value.data(), n);
  value.resize(n);
  return value;
}

sim::VirtualBus LoadBus() {
  bool present = false;
  const std::string path = Variable(&present);
  if (!present) {
    std::fprintf(stderr, "WNASPI32: %s is not set; no adapters\n", sim::kVirtualDrivesVariable);
    return {};
  }
  std::string error;
  auto bus = sim::LoadDrivesFile(path, &error);
  if (!bus) {
    std::fprintf(stderr, "WNASPI32: %s=%s: %s; no adapters\n", sim::kVirtualDrivesVariable, path.c_str(), error.c_str());
    return {};
  }
  return std::move(*bus);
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

extern "C" {

uint32_t GetASPI32SupportInfo(void) {
  EnsureLoaded();
  return sim::ProcessGetASPI32SupportInfo();
}

uint32_t SendASPI32Command(void* requestBlock) {
  EnsureLoaded();
  return sim::ProcessSendASPI32Command(requestBlock);
}

}  // extern "C"
