#pragma once
// Drive letters and devices of the platform seam: what the pass-through variant of the
// ScsiManager and the driveLetter property need.
//   Windows: GetDriveTypeA, CreateFileA("\\.\X:"), DeviceIoControl, GetLastError, CloseHandle.
//   POSIX:   the CD devices /dev/sr0, /dev/sr1, ... stand for the letters D:, E:, ... in that
//            order; DeviceIoControl's pass-through and address requests are carried by SG_IO and
//            the sg driver's SCSI address.
// The virtual drive offers volumes behind the same interface.
#include <cstdint>

namespace platform {

using DeviceHandle = intptr_t;
constexpr DeviceHandle kInvalidDevice = -1;

// Values as the Windows API has them.
constexpr unsigned kDriveCdRom = 5;            // DRIVE_CDROM
constexpr uint32_t kErrorInvalidHandle = 6;    // ERROR_INVALID_HANDLE
constexpr uint32_t kErrorMediaChanged = 1110;  // ERROR_MEDIA_CHANGED
constexpr uint32_t kIoctlScsiPassThroughDirect = 0x4D014;
constexpr uint32_t kIoctlScsiGetAddress = 0x41018;
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kFileShareRead = 0x1;

class DeviceIo {
 public:
  virtual ~DeviceIo() = default;
  // GetDriveTypeA on the root path "X:\" (letter 'A' to 'Z').
  virtual unsigned DriveType(char letter) = 0;
  // CreateFileA("\\.\X:", access, share, OPEN_EXISTING); kInvalidDevice on failure.
  virtual DeviceHandle Open(char letter, uint32_t access, uint32_t share) = 0;
  // DeviceIoControl; false on failure, with the reason in LastError().
  virtual bool Control(DeviceHandle device, uint32_t code, void* in, uint32_t inLength, void* out,
                       uint32_t outLength, uint32_t* returned) = 0;
  virtual uint32_t LastError() = 0;
  virtual void Close(DeviceHandle device) = 0;
};

DeviceIo& SystemDeviceIo();

}  // namespace platform
