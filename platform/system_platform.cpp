#include "platform/platform.h"

namespace platform {

Platform& SystemPlatform() {
  static Platform platform{
      SystemClock(),    SystemFiles(),      SystemLogSetting(),       SystemLibraries(),
      SystemDeviceIo(), SystemSystemInfo(), SystemCompletionEvents(), SystemTimers()};
  return platform;
}

}  // namespace platform
