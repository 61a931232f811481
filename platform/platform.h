#pragma once
// The whole platform seam in one bundle. The module hands SystemPlatform() to what it creates;
// tests build their own bundle from doubles.
#include "platform/cd_audio.h"
#include "platform/clock.h"
#include "platform/completion_event.h"
#include "platform/device_io.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "platform/log_setting.h"
#include "platform/profile.h"
#include "platform/sockets.h"
#include "platform/system_info.h"
#include "platform/timers.h"

namespace platform {

struct Platform {
  Clock& clock;
  Files& files;
  LogSetting& logSetting;
  Libraries& libraries;
  DeviceIo& devices;
  SystemInfo& system;
  CompletionEvents& events;
  Timers& timers;
  // Bundles that do not name one get a device that never answers.
  CdAudio& cdAudio = NoCdAudio();
  // The CDDB exchange and the cdplayer.ini store. Bundles that leave them out get the system's;
  // tests that reach a lookup give their own profile.
  Sockets& sockets = SystemSockets();
  Profile& profile = SystemProfile();
};

Platform& SystemPlatform();

}  // namespace platform
