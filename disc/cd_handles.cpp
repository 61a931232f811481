/*
 * Finds CD-ROM drives on the ASPI adapters and hands out handles to them. EnumerateDrives walks
 * adapters, targets and LUNs, and has InquireDrive fill in the texts of each CD-ROM it lists.
 * OpenCdHandle takes its address from the request, not from that list, and checks it with a device
 * type request of its own. It writes to the handle table only after its checks have passed, so a
 * refused request leaves the table as it was.
 */
#include "disc/cd_handles.h"

#include <cstdio>
#include <cstring>

#include "mmc/mmc.h"

namespace disc {
namespace {

// Must stay equal to the 0x64 in InquireDrive's command block, which tells the drive how many
// bytes it may send.
constexpr uint32_t kInquiryLength = 100;
constexpr uint8_t kDefaultTargets = 8;
constexpr uint8_t kLunsPerTarget = 8;

// The texts keep the drive's bytes, blanks and all; only the terminator is ours.
template <size_t N>
void CopyText(char (&field)[N], const uint8_t* bytes) {
  // The field's size decides how much is read: a 9-byte field takes 8 bytes, so at least N - 1
  // must be readable at the pointer.
  std::memcpy(field, bytes, N - 1);
  field[N - 1] = '\0';
}

// The device type request for one address, ready to send.
aspi::SRB_GDEVBlock DeviceTypeRequest(uint8_t adapter, uint8_t target, uint8_t lun) {
  aspi::SRB_GDEVBlock device;
  std::memset(&device, 0, sizeof device);
  device.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  device.SRB_HaId = adapter;
  device.SRB_Target = target;
  device.SRB_Lun = lun;
  return device;
}

}  // namespace

ReadCommand ReadCommandFor(uint8_t readType) {
  switch (readType) {
    case CDRT_ATAPI1:
    case CDRT_ATAPI2:
      return ReadCommand::Atapi;
    case CDRT_READ6:
    case CDRT_READ10:
    case CDRT_READ10_2:
      return ReadCommand::Read10;
    case CDRT_READ_D8:
      return ReadCommand::D8;
    case CDRT_READ_D4:
    case CDRT_READ_D4_1:
      return ReadCommand::D4;
    default:
      return ReadCommand::Any;
  }
}

int InquireDrive(ScsiManager& manager, uint8_t adapter, uint8_t target, uint8_t lun,
                 DriveRecord& record) {
  // Zeroed first, so a drive that sends a short reply leaves empty texts, not leftover stack
  // bytes.
  uint8_t reply[kInquiryLength] = {};
  const uint8_t cdb[6] = {mmc::kInquiry, 0x00, 0x00, 0x00, 0x64, 0x00};
  const uint8_t status =
      manager.IssueCommand({adapter, target, lun}, 0x48, cdb, sizeof cdb, reply, sizeof reply);
  // On failure the record keeps whatever the caller had put in it.
  if (status != aspi::SS_COMP) return aspi::SS_ERR;
  CopyText(record.vendor, reply + 8);
  CopyText(record.product, reply + 16);
  CopyText(record.revision, reply + 32);
  CopyText(record.vendorInfo, reply + 36);
  std::snprintf(record.name, sizeof record.name, "%s, %s v%s (%d:%d:%d)", record.vendor,
                record.product, record.revision, adapter, target, lun);
  return aspi::SS_COMP;
}

int EnumerateDrives(ScsiManager& manager, DriveList& list) {
  list = DriveList{};
  const uint32_t support = manager.GetASPI32SupportInfo();
  // The low byte counts the adapters and the next one is the status: 0x0102 means two adapters and
  // status 1, SS_COMP. Having no adapters is not recorded as a failure.
  const uint8_t supportStatus = static_cast<uint8_t>(support >> 8);
  if (supportStatus != aspi::SS_COMP && supportStatus != aspi::SS_NO_ADAPTERS) {
    manager.RecordRequestFailure(supportStatus);
    return 1;
  }
  const int adapters = static_cast<uint8_t>(support);
  for (int a = 0; a < adapters; ++a) {
    aspi::SRB_HAInquiry inquiry;
    std::memset(&inquiry, 0, sizeof inquiry);
    inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
    inquiry.SRB_HaId = static_cast<uint8_t>(a);
    manager.SendASPI32Command(&inquiry);
    if (inquiry.SRB_Status != aspi::SS_COMP) continue;
    // An adapter that gives 0 as its number of targets is still searched, over targets 0 to 7.
    const int targets = inquiry.HA_Unique[3] == 0 ? kDefaultTargets : inquiry.HA_Unique[3];
    for (int t = 0; t < targets; ++t) {
      for (int l = 0; l < kLunsPerTarget; ++l) {
        aspi::SRB_GDEVBlock device = DeviceTypeRequest(
            static_cast<uint8_t>(a), static_cast<uint8_t>(t), static_cast<uint8_t>(l));
        manager.SendASPI32Command(&device);
        // Once kMaxDrives records are filled, further drives are passed over, which keeps the
        // index below within the array.
        if (device.SRB_Status != aspi::SS_COMP || device.SRB_DeviceType != aspi::DTYPE_CDROM ||
            list.count >= kMaxDrives) {
          continue;
        }
        DriveRecord& record = list.drives[list.count];
        record.adapter = static_cast<uint8_t>(a);
        record.target = static_cast<uint8_t>(t);
        record.lun = static_cast<uint8_t>(l);
        record.name[0] = '\0';
        // The result is not looked at: a drive that fails the inquiry is still listed, with the
        // empty name set above.
        InquireDrive(manager, record.adapter, record.target, record.lun, record);
        ++list.count;
      }
    }
  }
  return 1;
}

CdHandle OpenCdHandle(ScsiManager& manager, HandleTable& table, const CdHandleRequest* request) {
  if (request == nullptr) {
    manager.SetLayerLastError(kErrNoRequest);
    return kNoCdHandle;
  }
  if (request->version != 1 || request->size < 12) {
    manager.SetLayerLastError(kErrBadRequest);
    return kNoCdHandle;
  }
  // An address can have only one open handle. This is checked before anything is sent to the
  // drive.
  for (const CdHandleRecord& record : table.Records()) {
    if (record.inUse && record.adapter == request->adapter && record.target == request->target &&
        record.lun == request->lun) {
      manager.SetLayerLastError(kErrAlreadyOpen);
      return kNoCdHandle;
    }
  }
  aspi::SRB_GDEVBlock device = DeviceTypeRequest(request->adapter, request->target, request->lun);
  if ((manager.SendASPI32Command(&device) & 0xFF) != aspi::SS_COMP ||
      device.SRB_DeviceType != aspi::DTYPE_CDROM) {
    // An earlier reason is the more telling one.
    if (manager.LayerLastError() == 0) manager.SetLayerLastError(kErrNotCdRom);
    return kNoCdHandle;
  }
  CdHandle handle = kNoCdHandle;
  // The lowest free number is taken, so a number given back by a close can soon stand for another
  // drive.
  for (CdHandle h = 1; h <= kHandleCount; ++h) {
    if (!table.InRange(h)->inUse) {
      handle = h;
      break;
    }
  }
  if (handle == kNoCdHandle) {
    manager.SetLayerLastError(kErrNoFreeHandle);
    return kNoCdHandle;
  }
  CdHandleRecord& record = *table.InRange(handle);
  // Starting from the defaults clears readModeReady, restoreCommand and tocMsf, so nothing done
  // for an earlier handle is taken as done for this one.
  record = CdHandleRecord{};
  record.adapter = request->adapter;
  record.target = request->target;
  record.lun = request->lun;
  record.inUse = 1;
  record.readType = request->readType;
  record.compareFrames = request->compareFrames;
  record.overlapFrames = request->overlapFrames;
  record.readCommand = ReadCommandFor(record.readType);
  // A read type that ReadCommandFor has no case for is accepted, and stored as CDRT_ANY so that
  // the two fields agree.
  if (record.readCommand == ReadCommand::Any) record.readType = CDRT_ANY;

  PassThroughLayer& passThrough = manager.PassThrough();
  if (passThrough.HasDrives()) {
    // Opening the device here is an extra: without a slot for the address, or whatever
    // EnsureDeviceOpen answers, the handle is still returned.
    if (DeviceSlot* slot = passThrough.FindDeviceSlot(record.adapter, record.target, record.lun)) {
      passThrough.EnsureDeviceOpen(*slot);
    }
  }
  return handle;
}

}  // namespace disc
