/*
 * Gathers the system services into one shared Platform, built on the first call, and offers a CD
 * audio object whose opens and track lengths yield nothing.
 */
#include "platform/platform.h"

namespace platform {

Platform& SystemPlatform() {
  // The initialisers are positional, so their order must match what Platform declares.
  static Platform platform{
      SystemClock(),    SystemFiles(),      SystemLogSetting(),       SystemLibraries(),
      SystemDeviceIo(), SystemSystemInfo(), SystemCompletionEvents(), SystemTimers(),
      SystemCdAudio()};
  return platform;
}

namespace {

class SilentCdAudio final : public CdAudio {
 public:
  std::optional<uint32_t> Open(char) override { return std::nullopt; }
  std::optional<uint32_t> TrackLength(uint32_t, uint32_t) override { return std::nullopt; }
  void Close(uint32_t) override {}
};

}  // namespace

CdAudio& NoCdAudio() {
  static SilentCdAudio audio;
  return audio;
}

}  // namespace platform
