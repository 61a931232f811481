/*
 * Passes drive queries and control requests to Win32, building from a drive letter the path form
 * each call expects. LastError reads the calling thread's last error, so ask for it before another
 * system call replaces it.
 */
#include "platform/win32/windows_lean.h"

#include "platform/device_io.h"

namespace platform {
namespace {

class Win32DeviceIo final : public DeviceIo {
 public:
  unsigned DriveType(char letter) override {
    // GetDriveTypeA takes a root directory, trailing backslash included: 'D' becomes "D:\".
    const char root[] = {letter, ':', '\\', '\0'};
    return GetDriveTypeA(root);
  }

  DeviceHandle Open(char letter, uint32_t access, uint32_t share) override {
    // Names the volume itself, so no trailing backslash: 'D' becomes "\\.\D:".
    const char path[] = {'\\', '\\', '.', '\\', letter, ':', '\0'};
    HANDLE device = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    return reinterpret_cast<DeviceHandle>(device);  // INVALID_HANDLE_VALUE is kInvalidDevice
  }

  bool Control(DeviceHandle device, uint32_t code, void* in, uint32_t inLength, void* out,
               uint32_t outLength, uint32_t* returned) override {
    DWORD bytes = 0;
    const BOOL ok = DeviceIoControl(reinterpret_cast<HANDLE>(device), code, in, inLength, out,
                                    outLength, &bytes, nullptr);
    // Stored whether or not the request succeeded.
    if (returned != nullptr) *returned = bytes;
    return ok != 0;
  }

  uint32_t LastError() override { return GetLastError(); }

  void Close(DeviceHandle device) override {
    if (device != kInvalidDevice && device != 0) CloseHandle(reinterpret_cast<HANDLE>(device));
  }
};

}  // namespace

DeviceIo& SystemDeviceIo() {
  static Win32DeviceIo devices;
  return devices;
}

}  // namespace platform
