#pragma once
// The operating system's CD audio device, asked for one thing only: how long a track plays.
// The answer comes in whole seconds, which is what makes it a check of the TOC's last track.
//   Windows: MCI (mciSendCommand): the cdaudio device opened shareable by drive letter, a status
//            query of the track's length, and the close.
//   POSIX:   there is no such device; every open fails, so the caller keeps what it knows.
#include <cstdint>
#include <optional>

namespace platform {

class CdAudio {
 public:
  virtual ~CdAudio() = default;
  // Opens the CD audio device of the drive letter ('A' to 'Z'); its identifier, or nothing.
  virtual std::optional<uint32_t> Open(char letter) = 0;
  // The length of TOC track `trackNumber` in the device's default time format: minutes in
  // bits 0 to 7, seconds in bits 8 to 15, frames in bits 16 to 23. Nothing when refused.
  virtual std::optional<uint32_t> TrackLength(uint32_t device, uint32_t trackNumber) = 0;
  virtual void Close(uint32_t device) = 0;
};

CdAudio& SystemCdAudio();

// A device that never opens: what a platform bundle has unless it is given another.
CdAudio& NoCdAudio();

}  // namespace platform
