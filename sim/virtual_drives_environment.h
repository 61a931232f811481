#pragma once
// Where there is no driver to load (POSIX), the virtual drives come from the drives file that
// RIPVANE_VIRTUAL_DRIVES names: behind the in-process "WNASPI32.DLL" provider, and as volumes for
// the pass-through variant. Both see the same drives.
#include <memory>
#include <optional>
#include <string>

#include "sim/drives_file.h"
#include "sim/scsi_target.h"
#include "sim/virtual_volumes.h"

namespace sim {

// The drives of a drives file; a file that cannot be read gives an empty bus (no adapters, no
// volumes) and a message on stderr.
VirtualBus LoadVirtualBus(const std::string& path);

// The drives of the file the variable names, read once per process; std::nullopt when the
// variable is not set.
std::optional<VirtualBus> VirtualBusFromEnvironment();

// Installs the process ASPI front end over those drives and registers the provider in
// platform::ProcessLibraryProviders(). False (and nothing installed) without the variable.
bool InstallVirtualDrivesFromEnvironment();

// Volumes D:, E:, ... over the same drives; nullptr without the variable.
std::unique_ptr<VirtualVolumes> VirtualVolumesFromEnvironment();

}  // namespace sim
