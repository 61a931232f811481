#pragma once
// The requests of the pass-through interface as DeviceIo::Control carries them: the direct
// pass-through request (followed by room for sense data in one block) and the SCSI address.
// Layouts follow the platform's published ones; on 32-bit Windows the request is 44 bytes and
// sense data start at offset 48 of the 80-byte block.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint8_t kScsiIoctlDataOut = 0;
constexpr uint8_t kScsiIoctlDataIn = 1;
constexpr uint8_t kScsiIoctlDataUnspecified = 2;

struct ScsiPassThroughDirect {
  uint16_t Length;
  uint8_t ScsiStatus;
  uint8_t PathId;
  uint8_t TargetId;
  uint8_t Lun;
  uint8_t CdbLength;
  uint8_t SenseInfoLength;
  uint8_t DataIn;
  uint32_t DataTransferLength;
  uint32_t TimeOutValue;
  void* DataBuffer;
  uint32_t SenseInfoOffset;
  uint8_t Cdb[16];
};

// The request as Length reports it, and where the sense data follow it in the block.
constexpr uint16_t kPassThroughLength = sizeof(ScsiPassThroughDirect);
constexpr uint32_t kPassThroughSenseOffset = (sizeof(ScsiPassThroughDirect) + 7) & ~size_t{7};
constexpr uint32_t kPassThroughBlockSize = 80;
static_assert(kPassThroughSenseOffset + 24 <= kPassThroughBlockSize);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(kPassThroughLength == 44 && kPassThroughSenseOffset == 48);
#endif

struct ScsiAddress {
  uint32_t Length;  // 8
  uint8_t PortNumber;
  uint8_t PathId;
  uint8_t TargetId;
  uint8_t Lun;
};
static_assert(sizeof(ScsiAddress) == 8);

}  // namespace platform
