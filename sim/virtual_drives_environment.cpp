#include "sim/virtual_drives_environment.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/libraries.h"
#include "sim/aspi_provider.h"
#include "sim/drives_file.h"

namespace sim {

VirtualBus LoadVirtualBus(const std::string& path) {
  std::string error;
  auto bus = LoadDrivesFile(path, &error);
  if (bus) return std::move(*bus);
  std::fprintf(stderr, "%s=%s: %s; no virtual drives\n", kVirtualDrivesVariable, path.c_str(),
               error.c_str());
  return {};
}

std::optional<VirtualBus> VirtualBusFromEnvironment() {
  // Loaded once, so that the provider and the volumes share one set of drives (a tray opened
  // through one is open for the other).
  static std::once_flag once;
  static std::optional<VirtualBus> bus;
  std::call_once(once, [] {
    const char* path = std::getenv(kVirtualDrivesVariable);
    if (path == nullptr) return;
    bus = LoadVirtualBus(path);
  });
  return bus;
}

bool InstallVirtualDrivesFromEnvironment() {
  auto bus = VirtualBusFromEnvironment();
  if (!bus) return false;
  SetProcessAspiFrontEnd(std::make_shared<AspiFrontEnd>(std::move(*bus)));
  RegisterAspiProvider(platform::ProcessLibraryProviders());
  return true;
}

std::unique_ptr<VirtualVolumes> VirtualVolumesFromEnvironment() {
  auto bus = VirtualBusFromEnvironment();
  return bus ? VolumesFromBus(*bus) : nullptr;
}

}  // namespace sim
