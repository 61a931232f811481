// Kept apart so that programs which always pass a clock need not link the system's.
#include "sim/drives_file.h"

namespace sim {

std::optional<VirtualBus> LoadDrivesFile(const std::string& path, std::string* error) {
  return LoadDrivesFile(path, error, platform::SystemClock());
}

}  // namespace sim
