// The system's loader finds the driver library, the virtual drive's WNASPI32.DLL included:
// nothing is installed in process.
#include "control/dispatch/hosted_control.h"

namespace control::dispatch {

bool InstallProcessVirtualDrives() { return false; }

}  // namespace control::dispatch
