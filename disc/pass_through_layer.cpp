/*
 * Finds CD drives by letter and carries out ASPI requests on them with the system's SCSI
 * pass-through calls. PassThroughInit probes the letters and fills the slot table, which the
 * requests then search by adapter, target and lun, so it has to run first. A slot owns its device,
 * which is opened at the first command that needs it and closed at shutdown, at the next init or
 * on destruction. When a command fails because the disc was changed or the device handle went bad,
 * the letter is probed again and the command repeated once.
 */
#include "disc/pass_through_layer.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/pass_through.h"

namespace disc {
namespace {

// One block serves as input and output: the request, then room for sense data.
struct PassThroughBlock {
  // Must come first, with the rest directly behind it, because the system finds the sense area by
  // an offset from the start of the block. The command's data lie outside, where DataBuffer
  // points.
  platform::ScsiPassThroughDirect request;
  uint8_t rest[platform::kPassThroughBlockSize - sizeof(platform::ScsiPassThroughDirect)];
};
static_assert(sizeof(PassThroughBlock) == platform::kPassThroughBlockSize);

constexpr uint32_t kProbeTimeoutSeconds = 2;
constexpr uint32_t kCommandTimeoutSeconds = 5;
constexpr uint8_t kProbeSenseLength = 24;
// Equals the 0x64 in the probe's INQUIRY block; the two have to change together.
constexpr uint32_t kProbeInquiryLength = 100;
constexpr uint8_t kScsiStatusGood = 0;

PassThroughBlock ZeroedBlock() {
  PassThroughBlock block;
  std::memset(&block, 0, sizeof block);
  block.request.Length = platform::kPassThroughLength;
  block.request.SenseInfoOffset = platform::kPassThroughSenseOffset;
  return block;
}

}  // namespace

PassThroughLayer::~PassThroughLayer() { CloseOpenDevices(); }

// May be called repeatedly: a closed slot is marked kInvalidDevice and is skipped next time. The
// other fields of the slot stay as they are.
void PassThroughLayer::CloseOpenDevices() {
  for (DeviceSlot& slot : slots_) {
    if (slot.device != platform::kInvalidDevice) devices_.Close(slot.device);
    slot.device = platform::kInvalidDevice;
  }
}

int PassThroughLayer::PassThroughInit() {
  // A table left behind by a load that bypassed the shutdown may still hold open devices;
  // clearing it without closing them would lose them for good.
  CloseOpenDevices();
  slots_ = {};
  adapterCount_ = 0;
  int found = 0;
  for (int index = kFirstProbedLetter; index < kDriveLetters; ++index) {
    if (devices_.DriveType(static_cast<char>('A' + index)) != platform::kDriveCdRom) continue;
    ProbeDriveLetter(index, slots_[index]);
    if (slots_[index].inUse) ++found;
  }
  adapterCount_ = CountAdapters();
  initialised_ = true;
  // Stays true once set: neither a shutdown nor a later init that finds no drive clears it.
  if (found >= 1) hasDrives_ = true;
  return found;
}

void PassThroughLayer::PassThroughShutdown() {
  // Devices are closed even when the table was not marked initialised: a load that skipped the
  // pass-through variant clears that mark while the table of an earlier one may still be open.
  CloseOpenDevices();
  slots_ = {};
  adapterCount_ = 0;
  initialised_ = false;
}

platform::DeviceHandle PassThroughLayer::OpenDriveDevice(int letterIndex) {
  uint32_t access = platform::kGenericRead;
  // Windows NT systems after version 4 want write access for pass-through requests, so it is added
  // there.
  if (auto version = system_.Version(false);
      version && version->platformId == platform::kPlatformWin32Nt && version->major > 4) {
    access |= platform::kGenericWrite;
  }
  const char letter = static_cast<char>('A' + letterIndex);
  platform::DeviceHandle device = devices_.Open(letter, access, platform::kFileShareRead);
  if (device == platform::kInvalidDevice) {
    // The exclusive or flips the write bit, so the second attempt is the opposite of the first:
    // read and write falls back to read alone, and read alone to read and write.
    device = devices_.Open(letter, access ^ platform::kGenericWrite, platform::kFileShareRead);
  }
  return device;
}

void PassThroughLayer::ProbeDriveLetter(int letterIndex, DeviceSlot& slot) {
  platform::DeviceHandle device = OpenDriveDevice(letterIndex);
  if (device == platform::kInvalidDevice) return;

  uint8_t reply[kProbeInquiryLength] = {};
  PassThroughBlock block = ZeroedBlock();
  block.request.CdbLength = 6;
  block.request.SenseInfoLength = kProbeSenseLength;
  block.request.DataIn = platform::kScsiIoctlDataIn;
  block.request.DataTransferLength = kProbeInquiryLength;
  block.request.DataBuffer = reply;
  block.request.TimeOutValue = kProbeTimeoutSeconds;
  const uint8_t inquiry[6] = {0x12, 0x00, 0x00, 0x00, 0x64, 0x00};
  std::memcpy(block.request.Cdb, inquiry, sizeof inquiry);
  uint32_t returned = 0;
  if (!devices_.Control(device, platform::kIoctlScsiPassThroughDirect, &block, sizeof block, &block,
                        sizeof block, &returned)) {
    devices_.Close(device);
    return;
  }
  std::memcpy(slot.inquiry, reply, sizeof slot.inquiry);

  platform::ScsiAddress address{};
  address.Length = sizeof address;
  if (!devices_.Control(device, platform::kIoctlScsiGetAddress, nullptr, 0, &address,
                        sizeof address, &returned)) {
    // Matters when a filled slot is probed again: FindDeviceSlot then passes it over, and the
    // repeated command ends with SS_ERR.
    slot.inUse = 0;
    devices_.Close(device);
    return;
  }
  slot.adapter = address.PortNumber;
  slot.target = address.TargetId;
  slot.lun = address.Lun;
  slot.letter = static_cast<uint8_t>(letterIndex);
  slot.inUse = 1;
  slot.device = platform::kInvalidDevice;
  // Opened again at first use, so that probing holds no drive open.
  devices_.Close(device);
}

uint8_t PassThroughLayer::CountAdapters() const {
  // Starting with 0 keeps the count at 1 or more after an init. A single drive on adapter 1 gives
  // {0, 1}, so the count is 2 and the adapter inquiry, which wants ids below the count, accepts id
  // 1.
  std::set<uint8_t> adapters{0};
  for (int index = kFirstProbedLetter; index < kDriveLetters; ++index) {
    if (slots_[index].inUse) adapters.insert(slots_[index].adapter);
  }
  return static_cast<uint8_t>(adapters.size());
}

// The pointer leads into the slot table, whose contents are reset by init and shutdown. If two
// letters share an address, the lower letter is returned.
DeviceSlot* PassThroughLayer::FindDeviceSlot(uint8_t adapter, uint8_t target, uint8_t lun) {
  for (int index = kFirstProbedLetter; index < kDriveLetters; ++index) {
    DeviceSlot& slot = slots_[index];
    if (slot.inUse && slot.adapter == adapter && slot.target == target && slot.lun == lun) {
      return &slot;
    }
  }
  return nullptr;
}

// A failed open leaves kInvalidDevice in the slot, so the next call tries again.
void PassThroughLayer::EnsureDeviceOpen(DeviceSlot& slot) {
  if (slot.device == platform::kInvalidDevice) slot.device = OpenDriveDevice(slot.letter);
}

// The status is in the second byte and the adapter count in the lowest, so one adapter gives
// 0x0101. The count is 0 only before an init or after a shutdown.
uint32_t PassThroughLayer::GetASPI32SupportInfo() const {
  if (adapterCount_ == 0) return uint32_t{aspi::SS_NO_ADAPTERS} << 8;
  return (uint32_t{aspi::SS_COMP} << 8) + adapterCount_;
}

// All request types begin with the same header, so the command code can be read before the block
// is cast to its own type. The result is both stored in the block and returned.
uint32_t PassThroughLayer::SendASPI32Command(void* requestBlock) {
  if (requestBlock == nullptr) return aspi::SS_ERR;
  auto* header = static_cast<aspi::SRB_Header*>(requestBlock);
  switch (header->SRB_Cmd) {
    case aspi::SC_HA_INQUIRY: {
      auto* srb = static_cast<aspi::SRB_HAInquiry*>(requestBlock);
      // Filled in before the id is checked, so a caller with an invalid id still learns the count.
      srb->HA_Count = adapterCount_;
      if (srb->SRB_HaId >= adapterCount_) {
        srb->SRB_Status = aspi::SS_INVALID_HA;
        break;
      }
      srb->HA_SCSI_ID = 7;
      std::memcpy(srb->HA_ManagerId, "ZORVEX v0.000001", 16);
      std::memcpy(srb->HA_Identifier, "SCSI Adapter    ", 16);
      // Position 13 lies in the blanks after the 12 letters and a space: adapter 0 reads "SCSI
      // Adapter 0". The text fields are 16 bytes, padded and without a terminator.
      srb->HA_Identifier[13] = static_cast<uint8_t>('0' + srb->SRB_HaId);
      std::memset(srb->HA_Unique, 0, sizeof srb->HA_Unique);
      srb->HA_Unique[3] = 8;  // targets per adapter
      const uint32_t largestTransfer = 65536;
      // Written low byte first: 65536 becomes 00 00 01 00 in bytes 4 to 7.
      for (int i = 0; i < 4; ++i) {
        srb->HA_Unique[4 + i] = static_cast<uint8_t>(largestTransfer >> (8 * i));
      }
      srb->SRB_Status = aspi::SS_COMP;
      break;
    }
    case aspi::SC_GET_DEV_TYPE: {
      auto* srb = static_cast<aspi::SRB_GDEVBlock*>(requestBlock);
      if (FindDeviceSlot(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun) != nullptr) {
        srb->SRB_Status = aspi::SS_COMP;
        srb->SRB_DeviceType = aspi::DTYPE_CDROM;
      } else {
        srb->SRB_Status = aspi::SS_NO_DEVICE;
        srb->SRB_DeviceType = aspi::DTYPE_UNKNOWN;
      }
      break;
    }
    case aspi::SC_EXEC_SCSI_CMD:
      ExecutePassThrough(*static_cast<aspi::SRB_ExecSCSICmd*>(requestBlock), false);
      break;
    default:
      header->SRB_Status = aspi::SS_ERR;
      break;
  }
  return header->SRB_Status;
}

void PassThroughLayer::ExecutePassThrough(aspi::SRB_ExecSCSICmd& srb, bool retry) {
  DeviceSlot* slot = FindDeviceSlot(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
  if (slot == nullptr) {
    srb.SRB_Status = aspi::SS_ERR;
    return;
  }
  if (srb.CDBByte[0] == 0x12) {
    // Answered from the probe's copy: asking the drive again gains nothing.
    const uint32_t count = std::min<uint32_t>(sizeof slot->inquiry, srb.SRB_BufLen);
    if (count > 0 && srb.SRB_BufPointer != nullptr) {
      std::memcpy(srb.SRB_BufPointer, slot->inquiry, count);
    }
    srb.SRB_Status = aspi::SS_COMP;
    return;
  }
  EnsureDeviceOpen(*slot);

  PassThroughBlock block = ZeroedBlock();
  const uint8_t cdbLength = std::min<uint8_t>(srb.SRB_CDBLen, sizeof block.request.Cdb);
  block.request.CdbLength = srb.SRB_CDBLen;
  std::memcpy(block.request.Cdb, srb.CDBByte, cdbLength);
  // No sense data are requested, so the SCSI status is what tells the caller of a refusal: a check
  // condition arrives as SRB_TargStat 2 with SS_ERR.
  block.request.SenseInfoLength = 0;
  if (srb.SRB_Flags & aspi::SRB_DIR_IN) {
    block.request.DataIn = platform::kScsiIoctlDataIn;
  } else if (srb.SRB_Flags & aspi::SRB_DIR_OUT) {
    block.request.DataIn = platform::kScsiIoctlDataOut;
  } else {
    block.request.DataIn = platform::kScsiIoctlDataUnspecified;
  }
  block.request.DataTransferLength = srb.SRB_BufLen;
  block.request.DataBuffer = srb.SRB_BufPointer;
  block.request.TimeOutValue = kCommandTimeoutSeconds;

  uint32_t returned = 0;
  // Success here means only that the request reached the drive and came back; the SCSI status
  // decides whether the command worked.
  if (devices_.Control(slot->device, platform::kIoctlScsiPassThroughDirect, &block, sizeof block,
                       &block, sizeof block, &returned)) {
    srb.SRB_TargStat = block.request.ScsiStatus;
    srb.SRB_Status = block.request.ScsiStatus == kScsiStatusGood ? aspi::SS_COMP : aspi::SS_ERR;
    return;
  }
  srb.SRB_Status = aspi::SS_ERR;
  srb.SRB_TargStat = 4;
  // Fetched before any further device call can replace it.
  const uint32_t error = devices_.LastError();
  // Limits the recursion to one repeat, whose failure stands as the result.
  if (retry) return;
  if (error == platform::kErrorMediaChanged) {
    devices_.Close(slot->device);
    slot->device = platform::kInvalidDevice;
  } else if (error == platform::kErrorInvalidHandle) {
    // The system no longer knows this handle, so it is forgotten without a close.
    slot->device = platform::kInvalidDevice;
  } else {
    return;
  }
  ProbeDriveLetter(slot->letter, *slot);
  // Starts over with the slot lookup, since the probe may have changed the address or dropped the
  // slot, and opens the device anew.
  ExecutePassThrough(srb, true);
}

}  // namespace disc
