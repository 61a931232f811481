// The media-check timer: arming and killing it, and the procedure the platform calls.
//
// A platform timer procedure carries no context, so it finds its control through the module's
// one media-monitor pointer. Each construction points it at the new control; a control's
// destruction withdraws it if it still names that control, and the procedure does nothing while
// it names none. Another control whose timer is still armed then ticks harmlessly.
#include "control/control_constants.h"
#include "control/ripvane_control.h"

namespace control {
namespace {

// SetTimer without a window is refused only when the system runs out of timers; trying every
// identifier forever would hang construction, so the control gives up and goes unwatched.
constexpr int kTimerRequestAttempts = 32;

}  // namespace

MediaMonitorPointer& ProcessMediaMonitor() {
  static MediaMonitorPointer pointer;
  return pointer;
}

void MediaCheckTimerProc(uint32_t /*timerId*/) {
  RipvaneControl* control = ProcessMediaMonitor().Current();
  if (control == nullptr) return;
  control->OnMediaCheckTimer();
}

void RipvaneControl::ArmMediaCheckTimer() {
  KillMediaCheckTimer();
  for (int attempt = 0; attempt < kTimerRequestAttempts; ++attempt) {
    const uint32_t granted =
        platform_.timers.SetTimer(nextTimerId, kMediaCheckPeriodMs, &MediaCheckTimerProc);
    ++nextTimerId;
    if (granted != 0) {
      timerId = granted;
      return;
    }
  }
}

void RipvaneControl::KillMediaCheckTimer() {
  if (timerId != 0) platform_.timers.KillTimer(timerId);
  timerId = 0;
}

void RipvaneControl::OnMediaCheckTimer() {
  Member([&] {
    // Nothing to watch while a track is read, or without a drive access of our own.
    if (grabActive != 0 || scsiManagerLoaded == 0 || cdHandle == disc::kNoCdHandle) return;
    // The readiness check and the media-change handler come with the monitor itself.
  });
}

}  // namespace control
