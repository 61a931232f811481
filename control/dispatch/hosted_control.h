#pragma once
// A control for a native host, as the class factory makes one for a COM host: bound to the
// process's platform, disc layer and media-monitor pointer, with a sink list for its events and
// a dispatcher for late-bound calls.
//
// On POSIX the platform's timers run only when the host pumps them (platform::PumpTimers)
// between calls, as a Windows host dispatches its messages. There, a drives file named by
// RIPVANE_VIRTUAL_DRIVES brings virtual drives into the process before the first control is made.
#include <memory>

#include "control/dispatch/dispatcher.h"
#include "control/ripvane_control.h"

namespace control::dispatch {

//
// A host may let go of its control from inside an event handler, as a COM host may release its
// last reference there. Calls through Dispatch() and the control's timer procedures hold the
// control while they run, so the member that fired finishes on a live control; the destruction
// sequence runs when the outermost of them returns. Direct calls through Control() hold
// nothing: a host that lets go inside their events must make them through Dispatch().
class HostedControl {
 public:
  // Runs the control's construction sequence over the given services.
  explicit HostedControl(const control::ControlServices& services);
  // Runs its destruction sequence, or, from inside a call or timer procedure of the control,
  // leaves it to the end of that call. Either way the sinks hear nothing from here on.
  ~HostedControl();
  HostedControl(const HostedControl&) = delete;
  HostedControl& operator=(const HostedControl&) = delete;

  control::RipvaneControl& Control();
  Dispatcher& Dispatch();
  EventSinkList& Sinks();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The services of the process: the system's platform, the process's disc layer and the
// module's media-monitor pointer.
control::ControlServices ProcessControlServices();

// A control over the process services. Virtual drives from the environment are installed on the
// first call where the platform has no driver library to load.
std::unique_ptr<HostedControl> CreateProcessControl();

// Where the platform has no driver library to load: installs the drives of
// RIPVANE_VIRTUAL_DRIVES once per process. True when virtual drives are in place.
bool InstallProcessVirtualDrives();

}  // namespace control::dispatch
