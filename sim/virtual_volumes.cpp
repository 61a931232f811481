#include "sim/virtual_volumes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "mmc/mmc.h"
#include "platform/pass_through.h"

namespace sim {
namespace {

char Upper(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

}  // namespace

void VirtualVolumes::AddVolume(char letter, std::shared_ptr<ScsiTarget> device,
                               VolumeAddress address) {
  Volume& volume = volumes_[Upper(letter)];
  volume.driveType = platform::kDriveCdRom;
  volume.device = std::move(device);
  volume.address = address;
}

void VirtualVolumes::SetDriveType(char letter, unsigned driveType) {
  volumes_[Upper(letter)].driveType = driveType;
}

void VirtualVolumes::RefuseOpen(char letter) { volumes_[Upper(letter)].refuseAll = true; }

void VirtualVolumes::RefuseOpenAccess(char letter, uint32_t access) {
  volumes_[Upper(letter)].refusedAccess.insert(access);
}

void VirtualVolumes::AllowOpen(char letter) {
  Volume& volume = volumes_[Upper(letter)];
  volume.refuseAll = false;
  volume.refusedAccess.clear();
}

void VirtualVolumes::FailInquiry(char letter, bool fail, uint32_t error) {
  volumes_[Upper(letter)].inquiryError = fail ? std::optional<uint32_t>(error) : std::nullopt;
}

void VirtualVolumes::FailAddressQuery(char letter, bool fail, uint32_t error) {
  volumes_[Upper(letter)].addressError = fail ? std::optional<uint32_t>(error) : std::nullopt;
}

void VirtualVolumes::SignalMediaChanged(char letter) {
  volumes_[Upper(letter)].mediaChanged = true;
}

// The entry stays in the table, so requests find it and fail while Close still knows its letter.
void VirtualVolumes::InvalidateHandle(platform::DeviceHandle handle) {
  auto it = handles_.find(handle);
  if (it != handles_.end()) it->second.valid = false;
}

void VirtualVolumes::InvalidateHandles(char letter) {
  for (auto& [handle, open] : handles_) {
    if (open.letter == Upper(letter)) open.valid = false;
  }
}

int VirtualVolumes::OpenHandleCount() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                        [](const auto& entry) { return entry.second.valid; }));
}

VirtualVolumes::Volume* VirtualVolumes::Find(char letter) {
  auto it = volumes_.find(Upper(letter));
  return it == volumes_.end() ? nullptr : &it->second;
}

bool VirtualVolumes::Fail(uint32_t error) {
  lastError_ = error;
  return false;
}

unsigned VirtualVolumes::DriveType(char letter) {
  const Volume* volume = Find(letter);
  return volume == nullptr ? kDriveNoRootDir : volume->driveType;
}

platform::DeviceHandle VirtualVolumes::Open(char letter, uint32_t access, uint32_t /*share*/) {
  const char upper = Upper(letter);
  Volume* volume = Find(upper);
  platform::DeviceHandle handle = platform::kInvalidDevice;
  if (volume == nullptr || volume->driveType != platform::kDriveCdRom || !volume->device) {
    lastError_ = kErrorFileNotFound;
  } else if (volume->refuseAll || volume->refusedAccess.count(access) != 0) {
    lastError_ = kErrorAccessDenied;
  } else {
    handle = nextHandle_++;
    handles_[handle] = OpenDevice{upper};
  }
  calls_.push_back(
      Call{CallKind::Open, upper, access, 0, handle, handle != platform::kInvalidDevice});
  return handle;
}

void VirtualVolumes::Close(platform::DeviceHandle device) {
  auto it = handles_.find(device);
  const char letter = it == handles_.end() ? '?' : it->second.letter;
  // Recorded before the erase, which would invalidate the iterator tested here. An invalidated
  // handle is still in the table, so closing it counts as a success.
  calls_.push_back(Call{CallKind::Close, letter, 0, 0, device, it != handles_.end()});
  if (it != handles_.end()) handles_.erase(it);
}

bool VirtualVolumes::Control(platform::DeviceHandle device, uint32_t code, void* in,
                             uint32_t inLength, void* out, uint32_t outLength, uint32_t* returned) {
  auto it = handles_.find(device);
  const char letter = it == handles_.end() ? '?' : it->second.letter;
  calls_.push_back(Call{CallKind::Control, letter, 0, code, device, false});
  if (returned != nullptr) *returned = 0;

  bool ok = false;
  if (it == handles_.end() || !it->second.valid) {
    ok = Fail(platform::kErrorInvalidHandle);
  } else {
    Volume& volume = *Find(letter);
    if (code == platform::kIoctlScsiGetAddress) {
      ok = AddressQuery(volume, out, outLength, returned);
    } else if (code == platform::kIoctlScsiPassThroughDirect) {
      ok = PassThrough(volume, in, inLength, out, outLength, returned);
    } else {
      ok = Fail(kErrorInvalidFunction);
    }
  }
  calls_.back().succeeded = ok;
  return ok;
}

bool VirtualVolumes::AddressQuery(Volume& volume, void* out, uint32_t outLength,
                                  uint32_t* returned) {
  if (volume.addressError) return Fail(*volume.addressError);
  if (out == nullptr || outLength < sizeof(platform::ScsiAddress))
    return Fail(kErrorInvalidParameter);
  platform::ScsiAddress address{};
  address.Length = sizeof address;
  address.PortNumber = volume.address.port;
  address.PathId = volume.address.path;
  address.TargetId = volume.address.target;
  address.Lun = volume.address.lun;
  std::memcpy(out, &address, sizeof address);
  if (returned != nullptr) *returned = sizeof address;
  return true;
}

bool VirtualVolumes::PassThrough(Volume& volume, void* in, uint32_t inLength, void* out,
                                 uint32_t outLength, uint32_t* returned) {
  using platform::ScsiPassThroughDirect;
  // The request is checked as the platform checks it: a block of the wrong size or with a
  // command length out of range is refused before anything reaches the drive.
  if (in == nullptr || out == nullptr || inLength < sizeof(ScsiPassThroughDirect) ||
      outLength < sizeof(ScsiPassThroughDirect)) {
    return Fail(kErrorInvalidParameter);
  }
  ScsiPassThroughDirect request;
  std::memcpy(&request, in, sizeof request);
  if (request.Length != platform::kPassThroughLength || request.CdbLength == 0 ||
      request.CdbLength > sizeof request.Cdb ||
      request.DataIn > platform::kScsiIoctlDataUnspecified ||
      (request.DataTransferLength > 0 && request.DataBuffer == nullptr) ||
      (request.SenseInfoLength > 0 &&
       uint64_t{request.SenseInfoOffset} + request.SenseInfoLength > outLength)) {
    return Fail(kErrorInvalidParameter);
  }

  // A media change is reported once, to the first request after it, and that request is not
  // carried out.
  const bool changed = volume.mediaChanged || volume.device->TakeMediaChanged();
  volume.mediaChanged = false;
  if (changed) return Fail(platform::kErrorMediaChanged);
  if (request.Cdb[0] == mmc::kInquiry && volume.inquiryError) return Fail(*volume.inquiryError);

  ScsiCommand command;
  command.cdb = request.Cdb;
  command.cdbLength = request.CdbLength;
  command.direction = request.DataIn == platform::kScsiIoctlDataIn    ? DataDirection::In
                      : request.DataIn == platform::kScsiIoctlDataOut ? DataDirection::Out
                                                                      : DataDirection::None;
  command.data = static_cast<uint8_t*>(request.DataBuffer);
  command.dataLength = request.DataTransferLength;
  const ScsiOutcome outcome = volume.device->Execute(command);
  // A hung drive: the platform gives up after the request's time-out.
  if (!outcome.completes) return Fail(kErrorSemTimeout);

  uint32_t senseLength = 0;
  if (outcome.status == kStatusCheckCondition && request.SenseInfoLength > 0) {
    senseLength = std::min<uint32_t>(request.SenseInfoLength, sizeof outcome.sense);
  }
  if (out != in) std::memmove(out, in, std::min(inLength, outLength));
  request.ScsiStatus = outcome.status;
  request.SenseInfoLength = static_cast<uint8_t>(senseLength);
  request.DataTransferLength = std::min(outcome.transferred, request.DataTransferLength);
  std::memcpy(out, &request, sizeof request);
  if (senseLength > 0)
    std::memcpy(static_cast<uint8_t*>(out) + request.SenseInfoOffset, outcome.sense, senseLength);
  if (returned != nullptr) {
    *returned = senseLength > 0 ? request.SenseInfoOffset + senseLength : uint32_t{request.Length};
  }
  return true;
}

std::unique_ptr<VirtualVolumes> VolumesFromBus(const VirtualBus& bus) {
  auto volumes = std::make_unique<VirtualVolumes>();
  char letter = kFirstVolumeLetter;
  for (const auto& d : bus.devices) {
    // D to Z gives 23 volumes; a 24th drive would get the character after Z, so the loop stops
    // there.
    if (letter > 'Z') break;
    volumes->AddVolume(letter++, d.device, VolumeAddress{d.adapter, 0, d.target, d.lun});
  }
  return volumes;
}

}  // namespace sim
