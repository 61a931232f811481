#include "control/dispatch/hosted_control.h"

#include "control/dispatch/held_timers.h"
#include "disc/disc_layer.h"
#include "platform/platform.h"

namespace control::dispatch {
// Shared between the host's handle and whatever call or timer procedure is running: the last
// of them to let go destroys it.
struct HostedControl::State {
  explicit State(const platform::Platform& system)
      : timers(system.timers), platform(WithTimers(system, timers)) {}
  ~State() {
    // The destruction sequence first, while the timers it kills and the sinks are still there.
    control.reset();
    dispatcher.reset();
  }

  HeldTimers timers;
  platform::Platform platform;
  EventSinkList sinks;
  std::unique_ptr<control::RipvaneControl> control;
  std::unique_ptr<Dispatcher> dispatcher;
};

HostedControl::HostedControl(const control::ControlServices& services)
    : state_(std::make_shared<State>(services.platform)) {
  state_->timers.SetOwner(state_);
  state_->control = std::make_unique<control::RipvaneControl>(
      control::ControlServices{state_->platform, services.disc, services.monitor}, &state_->sinks);
  state_->dispatcher = std::make_unique<Dispatcher>(*state_->control, state_);
}

HostedControl::~HostedControl() {
  // A host that lets go inside a handler is done with its sinks: the rest of the event, and
  // whatever the running member still fires, reaches none of them.
  state_->sinks.UnadviseAll();
  state_.reset();
}

control::RipvaneControl& HostedControl::Control() { return *state_->control; }
Dispatcher& HostedControl::Dispatch() { return *state_->dispatcher; }
EventSinkList& HostedControl::Sinks() { return state_->sinks; }

control::ControlServices ProcessControlServices() {
  return {platform::SystemPlatform(), disc::ProcessDiscLayer(), control::ProcessMediaMonitor()};
}

std::unique_ptr<HostedControl> CreateProcessControl() {
  InstallProcessVirtualDrives();
  return std::make_unique<HostedControl>(ProcessControlServices());
}

}  // namespace control::dispatch
