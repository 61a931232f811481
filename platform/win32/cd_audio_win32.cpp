/*
 * Asks MCI for audio CD track lengths: Open turns a drive letter into a device number, TrackLength
 * queries with that number, and Close gives it up. The object keeps no state, so the caller
 * carries the number between calls and owes one Close for each successful Open.
 */
#include "platform/win32/windows_lean.h"

#include "platform/cd_audio.h"

// After <windows.h>: the lean form leaves the multimedia declarations out.
#include <mmsystem.h>

namespace platform {
namespace {

class MciCdAudio final : public CdAudio {
 public:
  std::optional<uint32_t> Open(char letter) override {
    char element[] = "?:";
    element[0] = letter;
    MCI_OPEN_PARMSA open{};
    // With MCI_OPEN_TYPE_ID the type field carries the device type's number, not a name.
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(MCI_DEVTYPE_CD_AUDIO));
    open.lpstrElementName = element;
    // MCI_OPEN_ELEMENT makes MCI read the element name, so letter 'D' selects the drive "D:".
    const DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE;
    if (mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open)) != 0) {
      return std::nullopt;
    }
    return static_cast<uint32_t>(open.wDeviceID);
  }

  std::optional<uint32_t> TrackLength(uint32_t device, uint32_t trackNumber) override {
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_LENGTH;
    status.dwTrack = trackNumber;
    if (mciSendCommandA(static_cast<MCIDEVICEID>(device), MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK,
                        reinterpret_cast<DWORD_PTR>(&status)) != 0) {
      return std::nullopt;
    }
    // No time format is set on the device, so the value comes in whichever format the device
    // currently uses.
    return static_cast<uint32_t>(status.dwReturn);
  }

  void Close(uint32_t device) override {
    mciSendCommandA(static_cast<MCIDEVICEID>(device), MCI_CLOSE, 0, 0);
  }
};

}  // namespace

CdAudio& SystemCdAudio() {
  static MciCdAudio audio;
  return audio;
}

}  // namespace platform
