#pragma once
// The drives file: which virtual drives a process has, their addresses, personalities, discs
// and faults. One [drive] section per drive, in bus order.
#include <optional>
#include <string>

#include "platform/clock.h"
#include "sim/scsi_target.h"

namespace sim {

// The variable that names the drives file of a process's virtual drives.
constexpr const char* kVirtualDrivesVariable = "RIPVANE_VIRTUAL_DRIVES";

// Reads the file; relative paths in it are relative to the file's folder. On failure returns
// nothing and puts a message naming the line into *error.
std::optional<VirtualBus> LoadDrivesFile(const std::string& path, std::string* error);
std::optional<VirtualBus> LoadDrivesFile(const std::string& path, std::string* error,
                                         platform::Clock& clock);

// The same from text, for tests; `baseDir` anchors relative paths.
std::optional<VirtualBus> ParseDrivesText(const std::string& text, const std::string& baseDir,
                                          std::string* error, platform::Clock& clock);

}  // namespace sim
