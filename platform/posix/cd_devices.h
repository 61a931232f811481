#pragma once
// How the CD devices of a POSIX system stand for the drive letters and SCSI addresses the
// pass-through variant works with. Kept apart from the system calls so that the rules can be
// checked without a drive.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::posix {

// The /dev/srN that exist, ascending N, stand for D:, E:, ... Z: (A: to C: are never CD drives);
// "" when the letter names none.
std::string CdDevicePathFor(char letter, const std::vector<int>& srNumbers);

// The SCSI host of a device, from the target of its sysfs "device" link, whose last part is
// "host:channel:target:lun" (for example "../../../2:0:0:0").
std::optional<int> HostFromDeviceLink(const std::string& linkTarget);

// The port number reported for a drive on `host`: the rank of its host among the hosts that
// carry CD devices, lowest first. Enumeration asks only as many adapters as there are different
// ports, counting port 0, so the raw host numbers (a USB drive's is often 6 or more) would hide
// drives; ranks keep every drive within reach and keep drives of one host together.
uint8_t PortNumberFor(int host, std::vector<int> cdHosts);

}  // namespace platform::posix
