/*
 * Builds controls' services and the unload path's disc access on the same process-wide disc layer,
 * with the platform and media monitor alongside.
 */
#include "control/com/core_services.h"

#include "disc/disc_layer.h"
#include "platform/platform.h"

namespace control::com {

control::ControlServices ProcessControlServices() {
  return control::ControlServices{platform::SystemPlatform(), disc::ProcessDiscLayer(),
                                  control::ProcessMediaMonitor()};
}

disc::DiscAccess& ProcessDisc() { return disc::ProcessDiscLayer(); }

}  // namespace control::com
