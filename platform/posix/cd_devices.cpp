/*
 * Turns drive letters into /dev/srN paths, sysfs link targets into SCSI host numbers, and host
 * numbers into port ranks. The functions work on their arguments alone and touch no device.
 */
#include "platform/posix/cd_devices.h"

#include <algorithm>
#include <cstdio>

namespace platform::posix {

std::string CdDevicePathFor(char letter, const std::vector<int>& srNumbers) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'D' || letter > 'Z') return "";
  // The letter picks a position in the list, not N itself: with srNumbers {0, 2}, E: is index 1
  // and gives /dev/sr2.
  const size_t index = static_cast<size_t>(letter - 'D');
  if (index >= srNumbers.size()) return "";
  return "/dev/sr" + std::to_string(srNumbers[index]);
}

std::optional<int> HostFromDeviceLink(const std::string& linkTarget) {
  const size_t slash = linkTarget.find_last_of('/');
  const std::string last = slash == std::string::npos ? linkTarget : linkTarget.substr(slash + 1);
  int host = 0, channel = 0, target = 0, lun = 0;
  char tail = 0;
  // The final %c catches trailing text: "2:0:0:0" converts four fields and passes, "2:0:0:0x"
  // converts five and is refused.
  if (std::sscanf(last.c_str(), "%d:%d:%d:%d%c", &host, &channel, &target, &lun, &tail) != 4 ||
      host < 0) {
    return std::nullopt;
  }
  return host;
}

uint8_t PortNumberFor(int host, std::vector<int> cdHosts) {
  // Adding the host itself makes sure the search finds it: host 6 with cdHosts {6, 2} ends as {2,
  // 6}, rank 1.
  cdHosts.push_back(host);
  std::sort(cdHosts.begin(), cdHosts.end());
  cdHosts.erase(std::unique(cdHosts.begin(), cdHosts.end()), cdHosts.end());
  const auto rank = std::lower_bound(cdHosts.begin(), cdHosts.end(), host) - cdHosts.begin();
  return static_cast<uint8_t>(std::min<std::ptrdiff_t>(rank, 255));
}

}  // namespace platform::posix
