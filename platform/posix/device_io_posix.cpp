// CD devices stand for drive letters: the /dev/srN that exist, in ascending N, are D:, E:, ...
// (A: to C: are never CD drives). Pass-through requests travel as SG_IO; the address request is
// answered from the SCSI midlayer's id/lun query, with the host given as its rank among the
// hosts that carry CD devices (cd_devices.h says why).
#include "platform/posix/device_io_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/pass_through.h"
#include "platform/posix/cd_devices.h"

namespace platform {
namespace {

constexpr unsigned kDriveNoRootDir = 1;    // DRIVE_NO_ROOT_DIR
constexpr uint32_t kErrorGenFailure = 31;  // ERROR_GEN_FAILURE

thread_local int lastErrno = 0;

// The numbers N of the /dev/srN that exist, ascending.
std::vector<int> CdDeviceNumbers() {
  std::vector<int> numbers;
  DIR* dev = opendir("/dev");
  if (dev == nullptr) return numbers;
  while (dirent* entry = readdir(dev)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, "sr", 2) != 0 || name[2] == '\0') continue;
    char* end = nullptr;
    const long n = std::strtol(name + 2, &end, 10);
    if (*end == '\0' && n >= 0 && n < 1000) numbers.push_back(static_cast<int>(n));
  }
  closedir(dev);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The device path for a letter, or "" when the letter names no CD device.
std::string DevicePath(char letter) { return posix::CdDevicePathFor(letter, CdDeviceNumbers()); }

// The SCSI hosts of the CD devices, as far as sysfs tells them.
std::vector<int> CdHosts() {
  std::vector<int> hosts;
  for (int number : CdDeviceNumbers()) {
    const std::string link = "/sys/class/block/sr" + std::to_string(number) + "/device";
    char target[PATH_MAX] = {};
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    if (auto host = posix::HostFromDeviceLink(std::string(target, static_cast<size_t>(length)))) {
      hosts.push_back(*host & 0xFF);  // as the id/lun query gives it
    }
  }
  return hosts;
}

bool Fail(int error) {
  lastErrno = error;
  return false;
}

bool PassThrough(int fd, void* in, uint32_t inLength, void* out, uint32_t outLength,
                 uint32_t* returned) {
  if (in == nullptr || inLength < sizeof(ScsiPassThroughDirect)) return Fail(EINVAL);
  ScsiPassThroughDirect request;
  std::memcpy(&request, in, sizeof request);
  if (request.CdbLength == 0 || request.CdbLength > sizeof request.Cdb) return Fail(EINVAL);

  unsigned char sense[SG_MAX_SENSE] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = request.CdbLength;
  io.cmdp = request.Cdb;
  io.dxfer_len = request.DataTransferLength;
  io.dxferp = request.DataBuffer;
  switch (posix::SgDirectionFor(request.DataIn, request.DataTransferLength, request.Cdb,
                                request.CdbLength)) {
    case posix::TransferDirection::None:
      io.dxfer_direction = SG_DXFER_NONE;
      break;
    case posix::TransferDirection::FromDevice:
      io.dxfer_direction = SG_DXFER_FROM_DEV;
      break;
    case posix::TransferDirection::ToDevice:
      io.dxfer_direction = SG_DXFER_TO_DEV;
      break;
  }
  io.sbp = sense;
  io.mx_sb_len = sizeof sense;
  io.timeout = (request.TimeOutValue > 0 ? request.TimeOutValue : 1) * 1000u;
  if (ioctl(fd, SG_IO, &io) != 0) return Fail(errno);
  if (io.host_status != 0) return Fail(EIO);  // the command never reached the device

  // The reply goes to the output block when there is one, as the platform's call does it.
  uint8_t* block = static_cast<uint8_t*>(in);
  uint32_t blockLength = inLength;
  if (out != nullptr && outLength >= sizeof(ScsiPassThroughDirect)) {
    block = static_cast<uint8_t*>(out);
    blockLength = outLength;
    if (block != in) std::memmove(block, in, std::min(inLength, outLength));
  }
  request.ScsiStatus = io.status;
  request.DataTransferLength =
      io.resid > 0 && static_cast<uint32_t>(io.resid) <= request.DataTransferLength
          ? request.DataTransferLength - static_cast<uint32_t>(io.resid)
          : request.DataTransferLength;
  // Sense data go only where the block has room for them.
  const uint32_t senseLength =
      std::min<uint32_t>(request.SenseInfoLength, std::min<uint32_t>(io.sb_len_wr, sizeof sense));
  if (request.SenseInfoLength > 0 && request.SenseInfoOffset >= sizeof(ScsiPassThroughDirect) &&
      request.SenseInfoOffset <= blockLength &&
      request.SenseInfoLength <= blockLength - request.SenseInfoOffset) {
    std::memset(block + request.SenseInfoOffset, 0, request.SenseInfoLength);
    std::memcpy(block + request.SenseInfoOffset, sense, senseLength);
  }
  std::memcpy(block, &request, sizeof request);
  if (returned != nullptr) *returned = blockLength;
  return true;
}

bool ScsiAddressOf(int fd, void* out, uint32_t outLength, uint32_t* returned) {
  if (out == nullptr || outLength < sizeof(ScsiAddress)) return Fail(EINVAL);
  struct {
    int fourInOne;  // id | lun << 8 | channel << 16 | host << 24
    int hostUniqueId;
  } idLun{};
  if (ioctl(fd, SCSI_IOCTL_GET_IDLUN, &idLun) != 0) return Fail(errno);
  ScsiAddress address{};
  address.Length = sizeof address;
  address.TargetId = static_cast<uint8_t>(idLun.fourInOne & 0xFF);
  address.Lun = static_cast<uint8_t>((idLun.fourInOne >> 8) & 0xFF);
  address.PathId = static_cast<uint8_t>((idLun.fourInOne >> 16) & 0xFF);
  address.PortNumber = posix::PortNumberFor((idLun.fourInOne >> 24) & 0xFF, CdHosts());
  std::memcpy(out, &address, sizeof address);
  if (returned != nullptr) *returned = sizeof address;
  return true;
}

class PosixDeviceIo final : public DeviceIo {
 public:
  unsigned DriveType(char letter) override {
    return DevicePath(letter).empty() ? kDriveNoRootDir : kDriveCdRom;
  }

  DeviceHandle Open(char letter, uint32_t access, uint32_t) override {
    const std::string path = DevicePath(letter);
    if (path.empty()) {
      lastErrno = ENOENT;
      return kInvalidDevice;
    }
    const int mode = (access & kGenericWrite) != 0 ? O_RDWR : O_RDONLY;
    const int fd = open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      lastErrno = errno;
      return kInvalidDevice;
    }
    return fd;
  }

  bool Control(DeviceHandle device, uint32_t code, void* in, uint32_t inLength, void* out,
               uint32_t outLength, uint32_t* returned) override {
    if (returned != nullptr) *returned = 0;
    if (device < 0) return Fail(EBADF);
    const int fd = static_cast<int>(device);
    switch (code) {
      case kIoctlScsiPassThroughDirect:
        return PassThrough(fd, in, inLength, out, outLength, returned);
      case kIoctlScsiGetAddress:
        return ScsiAddressOf(fd, out, outLength, returned);
      default:
        return Fail(EINVAL);
    }
  }

  uint32_t LastError() override {
    if (lastErrno == 0) return 0;
    return lastErrno == EBADF ? kErrorInvalidHandle : kErrorGenFailure;
  }

  void Close(DeviceHandle device) override {
    if (device >= 0) close(static_cast<int>(device));
  }
};

}  // namespace

posix::TransferDirection posix::SgDirectionFor(uint8_t dataIn, uint32_t transferLength,
                                               const uint8_t* cdb, uint8_t cdbLength) {
  if (transferLength == 0) return TransferDirection::None;
  if (dataIn == kScsiIoctlDataIn) return TransferDirection::FromDevice;
  if (dataIn == kScsiIoctlDataOut) return TransferDirection::ToDevice;
  // Commands whose data go to the drive; everything else the drive answers with data.
  const uint8_t opcode = cdb != nullptr && cdbLength > 0 ? cdb[0] : 0;
  switch (opcode) {
    case 0x0A:  // WRITE(6)
    case 0x15:  // MODE SELECT(6)
    case 0x2A:  // WRITE(10)
    case 0x2E:  // WRITE AND VERIFY(10)
    case 0x3B:  // WRITE BUFFER
    case 0x55:  // MODE SELECT(10)
    case 0x5D:  // SEND CUE SHEET
    case 0xAA:  // WRITE(12)
      return TransferDirection::ToDevice;
    default:
      return TransferDirection::FromDevice;
  }
}

DeviceIo& SystemDeviceIo() {
  static PosixDeviceIo devices;
  return devices;
}

}  // namespace platform
