#pragma once
// Virtual drives on an ASPI bus behind the in-process "WNASPI32.DLL", as the tests of the disc
// layer, the grab engine and the control use them: a drive with its disc and personality put
// on the bus, and the bus installed as the process's front end and the library's provider, in
// one call each. The front end is withdrawn when the rig goes (or at Withdraw).
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/clock.h"
#include "platform/completion_event.h"
#include "platform/libraries.h"
#include "sim/aspi_front_end.h"
#include "sim/aspi_provider.h"
#include "sim/disc.h"
#include "sim/scsi_target.h"
#include "sim/virtual_drive.h"

namespace sim::testing {

struct BusAddress {
  uint8_t adapter = 0;
  uint8_t target = 1;
  uint8_t lun = 0;
};

class VirtualBusRig {
 public:
  // `events` signals event-notified requests (null: the platform's own events); `libraries` is
  // where the in-process library is registered.
  VirtualBusRig(platform::CompletionEvents* events, platform::InProcessLibraries& libraries)
      : events_(events), libraries_(libraries) {}
  ~VirtualBusRig() { Withdraw(); }
  VirtualBusRig(const VirtualBusRig&) = delete;
  VirtualBusRig& operator=(const VirtualBusRig&) = delete;

  // A new drive of `personality` on `clock`, with `disc` in it at power on (none: an empty
  // tray). It is not on the bus yet.
  static std::shared_ptr<VirtualDrive> NewDrive(platform::Clock& clock,
                                                std::shared_ptr<const Disc> disc,
                                                Personality personality = {}) {
    auto drive = std::make_shared<VirtualDrive>(std::move(personality), clock);
    if (disc) drive->LoadAtPowerOn(std::move(disc));
    return drive;
  }
  // Puts a device (a drive, or a target standing in front of one) on the bus.
  void Add(std::shared_ptr<ScsiTarget> device, BusAddress at = {}) {
    bus.devices.push_back({at.adapter, at.target, at.lun, std::move(device)});
  }
  // The bus so far behind the in-process library.
  AspiFrontEnd& Install() {
    frontEnd = std::make_shared<AspiFrontEnd>(bus, events_);
    SetProcessAspiFrontEnd(frontEnd);
    RegisterAspiProvider(libraries_);
    return *frontEnd;
  }
  // One drive with its disc and personality at `at`, installed as the only device.
  std::shared_ptr<VirtualDrive> InstallDrive(platform::Clock& clock,
                                             std::shared_ptr<const Disc> disc,
                                             Personality personality = {}, BusAddress at = {}) {
    auto drive = NewDrive(clock, std::move(disc), std::move(personality));
    bus = {};
    Add(drive, at);
    Install();
    return drive;
  }
  void Withdraw() {
    if (frontEnd) SetProcessAspiFrontEnd(nullptr);
    frontEnd.reset();
  }

  VirtualBus bus;
  std::shared_ptr<AspiFrontEnd> frontEnd;

 private:
  platform::CompletionEvents* events_;
  platform::InProcessLibraries& libraries_;
};

}  // namespace sim::testing
