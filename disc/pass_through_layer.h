#pragma once
// The built-in variant of the ScsiManager: CD drives found by drive letter and driven through the
// system's SCSI pass-through requests, answering ASPI request blocks the way the ASPI library
// would. It always finishes a request before returning, so it never leaves one pending.
#include <array>
#include <cstdint>

#include "disc/aspi.h"
#include "platform/device_io.h"
#include "platform/system_info.h"

namespace disc {

struct DeviceSlot {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t letter = 0;  // 0 = A
  int32_t inUse = 0;
  platform::DeviceHandle device = platform::kInvalidDevice;  // opened lazily
  uint8_t inquiry[36] = {};
};

constexpr int kDriveLetters = 26;
constexpr int kFirstProbedLetter = 2;  // C: floppies are never probed

class PassThroughLayer {
 public:
  PassThroughLayer(platform::DeviceIo& devices, platform::SystemInfo& system)
      : devices_(devices), system_(system) {}
  ~PassThroughLayer();
  PassThroughLayer(const PassThroughLayer&) = delete;
  PassThroughLayer& operator=(const PassThroughLayer&) = delete;

  // Returns the number of CD drives that answered the probe.
  int PassThroughInit();
  void PassThroughShutdown();

  uint32_t GetASPI32SupportInfo() const;
  uint32_t SendASPI32Command(void* requestBlock);

  DeviceSlot* FindDeviceSlot(uint8_t adapter, uint8_t target, uint8_t lun);
  // Opens the slot's device if it has none yet; what OpenCdHandle does for the pass-through table.
  void EnsureDeviceOpen(DeviceSlot& slot);

  // What a load does before it decides on a variant.
  void ForgetInitialised() { initialised_ = false; }
  bool Initialised() const { return initialised_; }
  bool HasDrives() const { return hasDrives_; }
  uint8_t AdapterCount() const { return adapterCount_; }
  const std::array<DeviceSlot, kDriveLetters>& Slots() const { return slots_; }

 private:
  platform::DeviceHandle OpenDriveDevice(int letterIndex);
  void ProbeDriveLetter(int letterIndex, DeviceSlot& slot);
  uint8_t CountAdapters() const;
  void ExecutePassThrough(aspi::SRB_ExecSCSICmd& srb, bool retry);
  void CloseOpenDevices();

  platform::DeviceIo& devices_;
  platform::SystemInfo& system_;
  bool initialised_ = false;
  bool hasDrives_ = false;
  uint8_t adapterCount_ = 0;
  std::array<DeviceSlot, kDriveLetters> slots_{};
};

}  // namespace disc
