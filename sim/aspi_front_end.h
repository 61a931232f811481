#pragma once
// The virtual drive behind the two ASPI entry points: host adapter inquiries, device types and
// command requests over a VirtualBus, answered the way an ASPI library answers them, completion
// events included.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/completion_event.h"
#include "sim/scsi_target.h"

namespace sim {

class AspiFrontEnd {
 public:
  // Targets an adapter reports (HA_Unique byte 3): 8, or 16 where a drive has a target above 7.
  static constexpr uint8_t kDefaultTargetsPerAdapter = 8;
  static constexpr uint8_t kWideTargetsPerAdapter = 16;
  static constexpr uint32_t kDefaultMaxTransfer = 0x10000;

  // `events` signals the SRB_PostProc of event-notified requests; nullptr means the platform's
  // own events (platform::SignalCompletionEvent). The front end does not own it.
  explicit AspiFrontEnd(VirtualBus bus, platform::CompletionEvents* events = nullptr);

  uint32_t GetASPI32SupportInfo();
  uint32_t SendASPI32Command(void* requestBlock);

  // Adapters offered: by default the bus's own count (highest adapter number in use + 1).
  // A larger count gives empty adapters; a smaller one hides the drives on the higher ones.
  void SetAdapterCount(int count);
  void UseBusAdapterCount();
  int AdapterCount() const;
  // HA_Unique byte 3 of an adapter's inquiry; 0 is passed on as it stands (the caller reads it
  // as 8), so that the rule can be tested.
  void SetTargetsPerAdapter(uint8_t adapter, uint8_t targets);
  // HA_Unique bytes 4 to 7: the largest transfer the adapter claims.
  void SetMaxTransfer(uint32_t bytes);
  // Replaces the support value, e.g. with a status byte that is neither SS_COMP nor
  // SS_NO_ADAPTERS; std::nullopt goes back to the computed one.
  void OverrideSupportInfo(std::optional<uint32_t> value);

  const VirtualBus& Bus() const { return bus_; }

 private:
  uint8_t HostAdapterInquiry(void* requestBlock);
  uint8_t GetDeviceType(void* requestBlock);
  uint32_t ExecuteScsiCommand(void* requestBlock);
  ScsiTarget* FindDevice(uint8_t adapter, uint8_t target, uint8_t lun) const;
  uint8_t DefaultTargets(uint8_t adapter) const;
  void Signal(platform::EventHandle event);

  VirtualBus bus_;
  platform::CompletionEvents* events_;
  std::optional<int> adapterCount_;
  std::map<uint8_t, uint8_t> targetsPerAdapter_;
  uint32_t maxTransfer_ = kDefaultMaxTransfer;
  std::optional<uint32_t> supportInfo_;
  // A library may be called from any thread; one request at a time reaches the drives.
  mutable std::recursive_mutex lock_;
};

}  // namespace sim
