#include "control/dispatch/hosted_control.h"

#include "disc/disc_layer.h"
#include "platform/platform.h"

namespace dispatch {

HostedControl::HostedControl(const control::ControlServices& services)
    : control_(std::make_unique<control::RipvaneControl>(services, &sinks_)),
      dispatcher_(std::make_unique<Dispatcher>(*control_)) {}

HostedControl::~HostedControl() {
  dispatcher_.reset();
  control_.reset();
}

control::ControlServices ProcessControlServices() {
  return {platform::SystemPlatform(), disc::ProcessDiscLayer(), control::ProcessMediaMonitor()};
}

std::unique_ptr<HostedControl> CreateProcessControl() {
  InstallProcessVirtualDrives();
  return std::make_unique<HostedControl>(ProcessControlServices());
}

}  // namespace dispatch
