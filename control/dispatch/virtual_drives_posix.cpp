// No driver library can be loaded here: the virtual drives of the environment stand in for it,
// behind the in-process "WNASPI32.DLL" provider that the platform's library registry answers
// from.
#include <mutex>

#include "control/dispatch/hosted_control.h"
#include "sim/virtual_drives_environment.h"

namespace control::dispatch {

bool InstallProcessVirtualDrives() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = sim::InstallVirtualDrivesFromEnvironment(); });
  return installed;
}

}  // namespace control::dispatch
