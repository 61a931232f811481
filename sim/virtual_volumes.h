#pragma once
// Virtual CD volumes behind the platform's device seam: drive letters of type CD-ROM that open
// as devices, answer the SCSI address query and carry direct pass-through requests to the
// virtual drives. Tests set the failures the pass-through variant must cope with (refused
// opens, failing probes, media changes, handles gone stale) and read back every call made.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/device_io.h"
#include "sim/scsi_target.h"

namespace sim {

struct VolumeAddress {
  uint8_t port = 0;
  uint8_t path = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
};

class VirtualVolumes final : public platform::DeviceIo {
 public:
  // Error values as the Windows API has them, for what the volumes report themselves.
  static constexpr uint32_t kErrorInvalidFunction = 1;
  static constexpr uint32_t kErrorFileNotFound = 2;
  static constexpr uint32_t kErrorAccessDenied = 5;
  static constexpr uint32_t kErrorNotSupported = 50;
  static constexpr uint32_t kErrorInvalidParameter = 87;
  static constexpr uint32_t kErrorSemTimeout = 121;
  static constexpr unsigned kDriveNoRootDir = 1;

  enum class CallKind { Open, Close, Control };
  struct Call {
    CallKind kind;
    char letter;      // '?' for a handle the volumes do not know
    uint32_t access;  // Open: the access asked for
    uint32_t code;    // Control: the control code
    platform::DeviceHandle handle;
    bool succeeded;
  };

  // A CD-ROM letter ('A' to 'Z') carried by `device`, with the address the query reports.
  void AddVolume(char letter, std::shared_ptr<ScsiTarget> device, VolumeAddress address = {});
  // Another kind of drive (3 fixed, 4 remote...): GetDriveTypeA reports it, opening it fails.
  void SetDriveType(char letter, unsigned driveType);

  // Opens of `letter` fail with ERROR_ACCESS_DENIED: every open, or only those that ask for
  // exactly `access` (e.g. read-write refused while read-only is allowed).
  void RefuseOpen(char letter);
  void RefuseOpenAccess(char letter, uint32_t access);
  void AllowOpen(char letter);
  // The probe's requests for `letter` fail at the transport with `error`.
  void FailInquiry(char letter, bool fail, uint32_t error = kErrorNotSupported);
  void FailAddressQuery(char letter, bool fail, uint32_t error = kErrorNotSupported);
  // The next pass-through request on `letter` fails with ERROR_MEDIA_CHANGED, as one does when
  // the device itself reports a change (ScsiTarget::TakeMediaChanged).
  void SignalMediaChanged(char letter);
  // Requests on the handle (or on every open handle of `letter`) fail with
  // ERROR_INVALID_HANDLE from now on; closing it is still recorded.
  void InvalidateHandle(platform::DeviceHandle handle);
  void InvalidateHandles(char letter);

  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  int OpenHandleCount() const;  // handles still valid

  // platform::DeviceIo
  unsigned DriveType(char letter) override;
  platform::DeviceHandle Open(char letter, uint32_t access, uint32_t share) override;
  bool Control(platform::DeviceHandle device, uint32_t code, void* in, uint32_t inLength, void* out,
               uint32_t outLength, uint32_t* returned) override;
  uint32_t LastError() override { return lastError_; }
  void Close(platform::DeviceHandle device) override;

 private:
  struct Volume {
    unsigned driveType = platform::kDriveCdRom;
    std::shared_ptr<ScsiTarget> device;
    VolumeAddress address;
    bool refuseAll = false;
    std::set<uint32_t> refusedAccess;
    std::optional<uint32_t> inquiryError;
    std::optional<uint32_t> addressError;
    bool mediaChanged = false;
  };
  struct OpenDevice {
    char letter;
    bool valid = true;
  };

  Volume* Find(char letter);
  bool Fail(uint32_t error);
  bool AddressQuery(Volume& volume, void* out, uint32_t outLength, uint32_t* returned);
  bool PassThrough(Volume& volume, void* in, uint32_t inLength, void* out, uint32_t outLength,
                   uint32_t* returned);

  std::map<char, Volume> volumes_;
  std::map<platform::DeviceHandle, OpenDevice> handles_;
  platform::DeviceHandle nextHandle_ = 0x100;
  uint32_t lastError_ = 0;
  std::vector<Call> calls_;
};

// One CD-ROM volume per drive of the bus, in the bus's order, from D: on (letters beyond Z are
// left out); each reports its bus address as port (adapter), path 0, target and LUN.
std::unique_ptr<VirtualVolumes> VolumesFromBus(const VirtualBus& bus);
constexpr char kFirstVolumeLetter = 'D';

}  // namespace sim
