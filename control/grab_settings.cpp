// The grab settings: presets, error action, retries, safe mode, and the engine's view of them.
#include "contract/contract_constants.h"
#include "control/ripvane_control.h"

namespace control {
namespace {

// Waited between closing the old CD handle and opening the new one; the calling thread sleeps for
// it.
constexpr uint32_t kPresetHandlePauseMs = 300;

const char* PresetName(int32_t preset) {
  switch (preset) {
    case PLAY:
      return "PLAY";
    case BURST:
      return "BURST";
    case SYNCH:
      return "SYNCH";
    case SECURE:
      return "SECURE";
    // Also catches any value outside the enumeration, so callers check the range first.
    default:
      return "PARANOID";
  }
}

}  // namespace

// Indexes the table directly, so preset must already lie in PLAY to PARANOID. It overwrites
// retries the host set earlier: a new control starts in BURST with 20 retries from
// SetGrabDefaults, but selecting BURST through here brings them to 5.
void RipvaneControl::ApplyPresetRow(int32_t preset) {
  struct Row {
    int16_t n;
    uint8_t k;
    uint8_t j;
    int16_t sync;
    int32_t retries;
    int32_t spinUp;
    int32_t speed;
  };
  // Row order must follow the preset enumeration, and each row is filled by position.
  static constexpr Row kRows[] = {
      {26, 0, 0, 0, 5, 100, 32},      // PLAY
      {26, 0, 0, 0, 5, 1000, 32},     // BURST
      {26, 3, 1, 1, 85, 3000, 24},    // SYNCH
      {26, 13, 13, 1, 85, 3000, 16},  // SECURE
      {6, 3, 3, 1, 85, 0, 1},         // PARANOID
  };
  const Row& row = kRows[preset];
  framesPerRead = row.n;
  overlapFrames = row.k;
  compareFrames = row.j;
  syncMode = row.sync;
  grabOnErrorRetries = row.retries;
  driveSpinUpTime = row.spinUp;
  driveSpeed = row.speed;
  // Only PLAY touches these; the other presets leave them as they are.
  if (preset == PLAY) {
    // These outlast the preset: PLAY followed by SECURE still has safe mode off and SILENCE as the
    // error action.
    grabSafeMode = 0;
    sfmdGrabTime = 0;
    sfmdCoolDownTime = 0;
    grabOnErrorAction = SILENCE;
  }
}

// Builds a fresh copy of the current fields, so a setter called later does not alter settings
// already handed out.
grab::ReadSettings RipvaneControl::CurrentReadSettings() const {
  grab::ReadSettings settings;
  // Every preset reads at least one sector a block.
  settings.framesPerRead = framesPerRead > 0 ? static_cast<uint32_t>(framesPerRead) : 1;
  settings.overlapFrames = overlapFrames;
  settings.compareFrames = compareFrames;
  settings.synchronised = syncMode == 1;
  // Taken from the preset itself, not from a table column, so the PARANOID row alone does not turn
  // flushing on.
  settings.flushBeforeEveryBlock = grabModePreset == PARANOID;
  settings.retries = grabOnErrorRetries;
  settings.safeMode = grabSafeMode == 1;
  // Clamped before the cast, as a negative time would wrap: -1 would become 4294967295 ms.
  settings.safeModeGrabMs = static_cast<uint32_t>(sfmdGrabTime < 0 ? 0 : sfmdGrabTime);
  settings.safeModeCoolDownMs = static_cast<uint32_t>(sfmdCoolDownTime < 0 ? 0 : sfmdCoolDownTime);
  settings.driveSpeed = driveSpeed;
  settings.spinUpMs = static_cast<uint32_t>(driveSpinUpTime < 0 ? 0 : driveSpinUpTime);
  return settings;
}

// Like the other getters here, it answers during a grab, but under mediaChangeLock it reports
// INVALIDOPERATION and leaves the caller's value untouched.
void RipvaneControl::get_grabModePreset(int32_t* value) {
  Member([&] {
    LogLine("GetGrabModePreset Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = grabModePreset;
    LogLine("GetGrabModePreset Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_grabModePreset(int32_t value) {
  Member([&] {
    LogLineNum("PutGrabModePreset Property. Parameter:", value);
    LogLine("Release CD Handle");
    // During a grab the call is dropped without an error, even if the media lock is set too.
    if (!PassGuards(GrabGuard::IgnoreFirst)) return;
    // Keeps the table index in range, and runs before the release so that a refused preset leaves
    // the open handle and all settings alone.
    if (value < PLAY || value > PARANOID) {
      LogLine("Wrong param!");
      ReportError(INVALIDPARAM);
      return;
    }
    // Must come before CreateCdHandle, which overwrites cdHandle without closing it.
    ReleaseCdHandle();
    ApplyPresetRow(value);
    LogLine(PresetName(value));
    grabModePreset = value;
    LogLine("Create CD Handle");
    platform_.clock.Sleep(kPresetHandlePauseMs);
    // The new handle carries the preset's overlap and compare frame counts.
    CreateCdHandle();
    LogLine("PutGrabModePreset Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_grabOnErrorAction(int32_t* value) {
  Member([&] {
    LogLine("GetGrabOnErrorAction Property.");
    if (!PassGuards(GrabGuard::None)) return;
    *value = grabOnErrorAction;
    LogLine("GetGrabOnErrorAction Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_grabOnErrorAction(int32_t value) {
  Member([&] {
    LogLineNum("PutGrabOnErrorAction Property. Parameter: ", value);
    // Taken at any time, also during a grab; values outside the enumeration are judged by the
    // read loop when a block fails.
    if (!PassGuards(GrabGuard::None)) return;
    grabOnErrorAction = value;
    LogLine("PutGrabOnErrorAction end.");
    LogLine("");
  });
}

void RipvaneControl::get_grabOnErrorRetries(int32_t* value) {
  Member([&] {
    LogLine("GetGrabOnErrorRetries Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = grabOnErrorRetries;
    LogLine("GetGrabOnErrorRetries Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_grabOnErrorRetries(int32_t value) {
  Member([&] {
    LogLineNum("PutGrabOnErrorRetries Property. Parameter: ", value);
    // Here the media lock is checked before the grab: a locked call reports INVALIDOPERATION,
    // while one made during a grab is silently ignored.
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    // 0 and 254 are both accepted; 255 reports INVALIDPARAM and the old count stays.
    if (value < 0 || value > 254) {
      LogLine("Parameter error!");
      ReportError(INVALIDPARAM);
      return;
    }
    grabOnErrorRetries = value;
    LogLineNum("Num Retries now:", grabOnErrorRetries);
    LogLine("PutGrabOnErrorRetries Property end.");
    LogLine("");
  });
}

// The safe-mode members write no log lines.

void RipvaneControl::get_grabSafeMode(int16_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = AsVariantBool(grabSafeMode);
  });
}

void RipvaneControl::put_grabSafeMode(int16_t value) {
  Member([&] {
    if (!PassGuards(GrabGuard::IgnoreFirst)) return;
    // Any value other than kVariantTrue switches safe mode off and clears both times.
    if (value == kVariantTrue) {
      // The times stay as they are (0 after a switch-off) until SetSafeModeParams.
      grabSafeMode = 1;
    } else {
      grabSafeMode = 0;
      sfmdGrabTime = 0;
      sfmdCoolDownTime = 0;
    }
  });
}

void RipvaneControl::get_sfmdGrabTime(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = sfmdGrabTime;
  });
}

void RipvaneControl::get_sfmdCoolDownTime(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = sfmdCoolDownTime;
  });
}

void RipvaneControl::SetSafeModeParams(int32_t timeGrab, int32_t timeCoolDown) {
  Member([&] {
    if (!PassGuards(GrabGuard::IgnoreFirst)) return;
    // The times are taken as a pair or not at all: 900000 with 0 changes neither and reports no
    // error. Safe mode itself is not switched on here.
    if (timeGrab > 0 && timeCoolDown > 0) {
      sfmdGrabTime = timeGrab;
      sfmdCoolDownTime = timeCoolDown;
    }
  });
}

}  // namespace control
