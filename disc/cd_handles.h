#pragma once
// Drive enumeration and the process-wide table of CD handles.
#include <array>
#include <cstdint>

#include "disc/disc_types.h"
#include "disc/scsi_manager.h"

namespace disc {

// The audio read command a handle uses, chosen from its read type when it is opened.
enum class ReadCommand : uint8_t { None, Atapi, Read10, D8, D4, Any };
// What closing a handle runs: set once a READ(10) read has switched the block size.
enum class RestoreCommand : uint8_t { None, RestoreBlockMode };

struct CdHandleRecord {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t readType = 0;
  int32_t inUse = 0;
  int32_t tocMsf = 0;
  int32_t readModeReady = 0;
  ReadCommand readCommand = ReadCommand::None;
  RestoreCommand restoreCommand = RestoreCommand::None;
  int32_t compareFrames = 0;
  int32_t overlapFrames = 0;

  DeviceAddress Address() const { return {adapter, target, lun}; }
};

ReadCommand ReadCommandFor(uint8_t readType);

class HandleTable {
 public:
  // The record of an open handle, or nullptr when the handle fails the handle check.
  CdHandleRecord* Open(CdHandle handle) {
    CdHandleRecord* record = InRange(handle);
    return record != nullptr && record->inUse ? record : nullptr;
  }
  CdHandleRecord* InRange(CdHandle handle) {
    if (handle < 1 || handle > kHandleCount) return nullptr;
    return &records_[static_cast<size_t>(handle - 1)];
  }
  std::array<CdHandleRecord, kHandleCount>& Records() { return records_; }

 private:
  std::array<CdHandleRecord, kHandleCount> records_{};
};

// Always 1; the list's count says what was found.
int EnumerateDrives(ScsiManager& manager, DriveList& list);
// 1 (SS_COMP) or 4 (SS_ERR).
int InquireDrive(ScsiManager& manager, uint8_t adapter, uint8_t target, uint8_t lun,
                 DriveRecord& record);
// A handle from 1 to 16, or 0 with the reason in the manager's layerLastError.
CdHandle OpenCdHandle(ScsiManager& manager, HandleTable& table, const CdHandleRequest* request);

}  // namespace disc
