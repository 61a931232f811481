#include "sim/aspi_front_end.h"

#include <algorithm>
#include <cstring>

#include "disc/aspi.h"

namespace sim {
namespace {

// Our own texts; 16 characters each, no terminator, as the request block has room for.
constexpr char kManagerId[17] = "RIPVANE VIRTUAL ";
constexpr char kIdentifier[17] = "VIRTUAL BUS     ";
constexpr size_t kAdapterDigitIndex = 12;

// Both direction bits together mean "no data phase" in the ASPI convention.
constexpr uint8_t kDirectionBits = disc::aspi::SRB_DIR_IN | disc::aspi::SRB_DIR_OUT;

using PostingRoutine = void (*)(void*);

}  // namespace

AspiFrontEnd::AspiFrontEnd(VirtualBus bus, platform::CompletionEvents* events)
    : bus_(std::move(bus)), events_(events) {}

void AspiFrontEnd::SetAdapterCount(int count) {
  std::lock_guard guard(lock_);
  adapterCount_ = std::clamp(count, 0, 255);
}

void AspiFrontEnd::UseBusAdapterCount() {
  std::lock_guard guard(lock_);
  adapterCount_.reset();
}

int AspiFrontEnd::AdapterCount() const {
  std::lock_guard guard(lock_);
  return adapterCount_ ? *adapterCount_ : std::min(bus_.AdapterCount(), 255);
}

void AspiFrontEnd::SetTargetsPerAdapter(uint8_t adapter, uint8_t targets) {
  std::lock_guard guard(lock_);
  targetsPerAdapter_[adapter] = targets;
}

void AspiFrontEnd::SetMaxTransfer(uint32_t bytes) {
  std::lock_guard guard(lock_);
  maxTransfer_ = bytes;
}

void AspiFrontEnd::OverrideSupportInfo(std::optional<uint32_t> value) {
  std::lock_guard guard(lock_);
  supportInfo_ = value;
}

uint32_t AspiFrontEnd::GetASPI32SupportInfo() {
  std::lock_guard guard(lock_);
  if (supportInfo_) return *supportInfo_;
  const auto count = static_cast<uint32_t>(AdapterCount());
  const uint32_t status = count == 0 ? disc::aspi::SS_NO_ADAPTERS : disc::aspi::SS_COMP;
  return (status << 8) | count;
}

uint32_t AspiFrontEnd::SendASPI32Command(void* requestBlock) {
  if (requestBlock == nullptr) return disc::aspi::SS_ERR;
  std::lock_guard guard(lock_);
  auto* header = static_cast<disc::aspi::SRB_Header*>(requestBlock);
  switch (header->SRB_Cmd) {
    case disc::aspi::SC_HA_INQUIRY:
      return HostAdapterInquiry(requestBlock);
    case disc::aspi::SC_GET_DEV_TYPE:
      return GetDeviceType(requestBlock);
    case disc::aspi::SC_EXEC_SCSI_CMD:
      return ExecuteScsiCommand(requestBlock);
    default:
      // Abort and reset have nothing to act on: every request has finished (or hangs for good)
      // before SendASPI32Command returns.
      header->SRB_Status = disc::aspi::SS_INVALID_CMD;
      return disc::aspi::SS_INVALID_CMD;
  }
}

uint8_t AspiFrontEnd::HostAdapterInquiry(void* requestBlock) {
  auto* srb = static_cast<disc::aspi::SRB_HAInquiry*>(requestBlock);
  const int count = AdapterCount();
  // The count is filled in even for a bad adapter: callers read it from any inquiry.
  srb->HA_Count = static_cast<uint8_t>(count);
  if (srb->SRB_HaId >= count) {
    srb->SRB_Status = disc::aspi::SS_INVALID_HA;
    return srb->SRB_Status;
  }
  srb->HA_SCSI_ID = 7;
  std::memcpy(srb->HA_ManagerId, kManagerId, sizeof srb->HA_ManagerId);
  std::memcpy(srb->HA_Identifier, kIdentifier, sizeof srb->HA_Identifier);
  const uint8_t id = srb->SRB_HaId;
  if (id >= 100) srb->HA_Identifier[kAdapterDigitIndex] = static_cast<uint8_t>('0' + id / 100);
  if (id >= 10)
    srb->HA_Identifier[kAdapterDigitIndex + 1] = static_cast<uint8_t>('0' + id / 10 % 10);
  srb->HA_Identifier[kAdapterDigitIndex + 2] = static_cast<uint8_t>('0' + id % 10);
  std::memset(srb->HA_Unique, 0, sizeof srb->HA_Unique);
  srb->HA_Unique[2] = 1;  // residual byte counts are supported
  const auto targets = targetsPerAdapter_.find(id);
  srb->HA_Unique[3] = targets == targetsPerAdapter_.end() ? DefaultTargets(id) : targets->second;
  for (int i = 0; i < 4; ++i) srb->HA_Unique[4 + i] = static_cast<uint8_t>(maxTransfer_ >> (8 * i));
  srb->SRB_Status = disc::aspi::SS_COMP;
  return srb->SRB_Status;
}

uint8_t AspiFrontEnd::GetDeviceType(void* requestBlock) {
  auto* srb = static_cast<disc::aspi::SRB_GDEVBlock*>(requestBlock);
  if (srb->SRB_HaId < AdapterCount() && FindDevice(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun)) {
    srb->SRB_DeviceType = disc::aspi::DTYPE_CDROM;
    srb->SRB_Status = disc::aspi::SS_COMP;
  } else {
    srb->SRB_DeviceType = disc::aspi::DTYPE_UNKNOWN;
    srb->SRB_Status = disc::aspi::SS_NO_DEVICE;
  }
  return srb->SRB_Status;
}

uint32_t AspiFrontEnd::ExecuteScsiCommand(void* requestBlock) {
  auto* srb = static_cast<disc::aspi::SRB_ExecSCSICmd*>(requestBlock);
  ScsiTarget* device = srb->SRB_HaId < AdapterCount()
                           ? FindDevice(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun)
                           : nullptr;
  if (device == nullptr) {
    srb->SRB_Status = disc::aspi::SS_NO_DEVICE;
    return srb->SRB_Status;
  }
  const uint8_t flags = srb->SRB_Flags;
  if (srb->SRB_CDBLen == 0 || srb->SRB_CDBLen > sizeof srb->CDBByte ||
      (srb->SRB_BufLen > 0 && srb->SRB_BufPointer == nullptr &&
       (flags & kDirectionBits) != kDirectionBits)) {
    srb->SRB_Status = disc::aspi::SS_ERR;
    return srb->SRB_Status;
  }

  ScsiCommand command;
  command.cdb = srb->CDBByte;
  command.cdbLength = srb->SRB_CDBLen;
  command.srbFlags = flags;
  switch (flags & kDirectionBits) {
    case disc::aspi::SRB_DIR_IN:
      command.direction = DataDirection::In;
      break;
    case disc::aspi::SRB_DIR_OUT:
      command.direction = DataDirection::Out;
      break;
    case kDirectionBits:
      command.direction = DataDirection::None;
      break;
    default:
      // No direction bit: the command itself decides (MODE SELECT is sent this way), so the
      // buffer goes along and the target reads or fills it as its command says.
      command.direction = DataDirection::None;
      break;
  }
  if ((flags & kDirectionBits) != kDirectionBits) {
    command.data = srb->SRB_BufPointer;
    command.dataLength = srb->SRB_BufLen;
  }

  // From here on the request is in progress, as a caller polling SRB_Status would see it.
  srb->SRB_Status = disc::aspi::SS_PENDING;
  const ScsiOutcome outcome = device->Execute(command);
  if (!outcome.completes) {
    // A hung drive: the request stays pending for good and the block is not touched again.
    return disc::aspi::SS_PENDING;
  }

  srb->SRB_HaStat = 0;
  srb->SRB_TargStat = outcome.status;
  if (outcome.status == kStatusCheckCondition && srb->SRB_SenseLen > 0) {
    // Never past the block's own sense area, whatever length the caller claims.
    const size_t length =
        std::min<size_t>({srb->SRB_SenseLen, sizeof srb->SenseArea, sizeof outcome.sense});
    std::memcpy(srb->SenseArea, outcome.sense, length);
  }
  if ((flags & disc::aspi::SRB_ENABLE_RESIDUAL_COUNT) != 0) {
    srb->SRB_BufLen =
        outcome.transferred < command.dataLength ? command.dataLength - outcome.transferred : 0;
  }
  srb->SRB_Status = outcome.status == kStatusGood ? disc::aspi::SS_COMP : disc::aspi::SS_ERR;
  const uint8_t status = srb->SRB_Status;

  if ((flags & disc::aspi::SRB_EVENT_NOTIFY) != 0 && srb->SRB_PostProc != nullptr) {
    // A library finishes the request later and signals its event; the caller waits on it.
    Signal(srb->SRB_PostProc);
    return disc::aspi::SS_PENDING;
  }
  if ((flags & disc::aspi::SRB_POSTING) != 0 && srb->SRB_PostProc != nullptr) {
    auto routine = reinterpret_cast<PostingRoutine>(srb->SRB_PostProc);
    routine(srb);
    return disc::aspi::SS_PENDING;
  }
  return status;
}

uint8_t AspiFrontEnd::DefaultTargets(uint8_t adapter) const {
  // A wide bus where a drive sits at target 8 or above, so that enumeration reaches it.
  for (const auto& d : bus_.devices)
    if (d.adapter == adapter && d.target >= kDefaultTargetsPerAdapter)
      return kWideTargetsPerAdapter;
  return kDefaultTargetsPerAdapter;
}

ScsiTarget* AspiFrontEnd::FindDevice(uint8_t adapter, uint8_t target, uint8_t lun) const {
  for (const auto& d : bus_.devices) {
    if (d.adapter == adapter && d.target == target && d.lun == lun && d.device)
      return d.device.get();
  }
  return nullptr;
}

void AspiFrontEnd::Signal(platform::EventHandle event) {
  if (events_ != nullptr) {
    events_->Signal(event);
  } else {
    platform::SignalCompletionEvent(event);
  }
}

}  // namespace sim
