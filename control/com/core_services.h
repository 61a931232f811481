#pragma once
// The process-wide objects every control of this module is built on.
#include "control/ripvane_control.h"

namespace control::com {

control::ControlServices ProcessControlServices();

// What DllCanUnloadNow shuts down at zero locks.
disc::DiscAccess& ProcessDisc();

}  // namespace control::com
