#pragma once
// The seam between the virtual drive's MMC engine and its front ends (the ASPI entry points and
// the pass-through volumes): one command block in, status, sense and data out.
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

enum class DataDirection : uint8_t { None, In, Out };

struct ScsiCommand {
  const uint8_t* cdb = nullptr;
  uint8_t cdbLength = 0;
  uint8_t srbFlags = 0;  // as the request carried them, for the command log
  DataDirection direction = DataDirection::None;
  // In: filled by the target; Out: read by the target; None with a buffer: as the command says.
  uint8_t* data = nullptr;
  uint32_t dataLength = 0;
};

constexpr uint8_t kStatusGood = 0x00;
constexpr uint8_t kStatusCheckCondition = 0x02;

struct ScsiOutcome {
  uint8_t status = kStatusGood;
  uint8_t sense[18] = {};  // fixed-format sense data when status is CHECK CONDITION
  uint32_t transferred = 0;
  bool completes = true;  // false: the command never completes (a hung drive)
};

class ScsiTarget {
 public:
  virtual ~ScsiTarget() = default;
  virtual ScsiOutcome Execute(const ScsiCommand& command) = 0;
  // True once after the disc was removed, inserted or the bus was reset: the pass-through
  // volumes turn it into ERROR_MEDIA_CHANGED for the next request.
  virtual bool TakeMediaChanged() = 0;
};

// One addressed device of a virtual bus.
struct BusDevice {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  std::shared_ptr<ScsiTarget> device;
};

// All virtual drives of a process, in the order the drives file lists them.
struct VirtualBus {
  std::vector<BusDevice> devices;
  // Adapters 0 .. highest adapter number in use (at least 1 when there is a device).
  int AdapterCount() const {
    int n = 0;
    for (const auto& d : devices) n = d.adapter + 1 > n ? d.adapter + 1 : n;
    return n;
  }
};

}  // namespace sim
