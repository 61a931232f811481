// The media-change monitor: an 800 ms timer on the host's thread asks the drive whether it is
// ready and compares the answer with the last known media state.
//
// Only a change between NoMedia and MediaIn counts: the first tick after a CdHandle exists just
// learns the state. A change sets mediaChangeLock, which makes every member but RefreshCD fail
// until RefreshCD runs, and starts HandleMediaChange, which blocks the host's thread while the
// drive settles:
//   - the drive became not ready: after 120 ms the drive access is reloaded and the TOC is read
//     up to 20 times, 120 ms apart. A readable TOC means the disc never left (a bus reset, a
//     re-read): the lock goes again and no event is fired. Otherwise the host hears "NoMedia"
//     (twice when the reload left no CdHandle) and then "Media In";
//   - the drive became ready: the TOC is read up to 500 times, 220 ms apart, and the host hears
//     "Media In" whether or not it could be read; RefreshCD finds out.
// The timer is killed while a tick works and re-armed before each event, so a handler that
// dispatches messages sees further ticks; RefreshCD called from a handler kills and re-arms it
// too. Arming always replaces the control's running timer, so one timer per control runs
// whatever order these come in.
//
// A platform timer procedure carries nothing but the timer's identifier. Each control binds the
// identifiers it is granted to itself in the process's monitor record, so every control of the
// process is watched by its own timer, and its destruction unbinds them before it is gone.
#include <algorithm>
#include <mutex>
#include <vector>

#include "contract/contract_constants.h"
#include "control/ripvane_control.h"

namespace control {
namespace {

// SetTimer without a window is refused only when the system runs out of timers; trying every
// identifier forever would hang construction, so the control gives up and goes unwatched.
constexpr int kTimerRequestAttempts = 32;

constexpr uint32_t kRemovalSettleMs = 120;
constexpr int kRemovalTocAttempts = 20;
constexpr uint32_t kRemovalTocPauseMs = 120;
constexpr int kInsertionTocAttempts = 500;
constexpr uint32_t kInsertionTocPauseMs = 220;
constexpr int32_t kTocInLogicalBlocks = 0;

// Every monitor record of the process, for the timer procedure to search. Controls of
// different apartments share the records, so they are only touched under the lock; never
// destroyed, as a record may outlive the statics of the module.
struct MonitorRecords {
  std::mutex mutex;
  std::vector<MediaMonitorPointer*> records;
};

MonitorRecords& Records() {
  static auto* records = new MonitorRecords;
  return *records;
}

}  // namespace

// ---- the process's monitor record ----

MediaMonitorPointer::MediaMonitorPointer() {
  MonitorRecords& all = Records();
  std::lock_guard lock(all.mutex);
  all.records.push_back(this);
}

MediaMonitorPointer::~MediaMonitorPointer() {
  MonitorRecords& all = Records();
  std::lock_guard lock(all.mutex);
  std::erase(all.records, this);
}

void MediaMonitorPointer::Point(RipvaneControl* control) {
  std::lock_guard lock(Records().mutex);
  current_ = control;
}

void MediaMonitorPointer::Withdraw(RipvaneControl* control) {
  std::lock_guard lock(Records().mutex);
  if (current_ == control) current_ = nullptr;
  std::erase_if(timers_, [control](const auto& entry) { return entry.second == control; });
}

RipvaneControl* MediaMonitorPointer::Current() const {
  std::lock_guard lock(Records().mutex);
  return current_;
}

void MediaMonitorPointer::Bind(uint32_t timerId, RipvaneControl* control) {
  std::lock_guard lock(Records().mutex);
  timers_[timerId] = control;
}

void MediaMonitorPointer::Unbind(uint32_t timerId) {
  std::lock_guard lock(Records().mutex);
  timers_.erase(timerId);
}

RipvaneControl* MediaMonitorPointer::ControlOfTimer(uint32_t timerId) {
  MonitorRecords& all = Records();
  std::lock_guard lock(all.mutex);
  for (const MediaMonitorPointer* record : all.records) {
    auto it = record->timers_.find(timerId);
    if (it != record->timers_.end()) return it->second;
  }
  return nullptr;
}

MediaMonitorPointer& ProcessMediaMonitor() {
  static MediaMonitorPointer pointer;
  return pointer;
}

void MediaCheckTimerProc(uint32_t timerId) {
  // The platform calls this from its own dispatch: nothing may leave it.
  try {
    // Looked up on every tick: a message for a timer killed meanwhile finds nothing.
    RipvaneControl* control = MediaMonitorPointer::ControlOfTimer(timerId);
    if (control != nullptr) control->OnMediaCheckTimer();
  } catch (...) {
  }
}

// ---- arming and killing ----

void RipvaneControl::ArmMediaCheckTimer() { RequestMediaCheckTimer(kTimerRequestAttempts); }

void RipvaneControl::ArmMediaCheckTimerOnce() { RequestMediaCheckTimer(1); }

void RipvaneControl::RequestMediaCheckTimer(int attempts) {
  KillMediaCheckTimer();
  for (int requests = 0; requests < attempts;) {
    const uint32_t offered = nextTimerId++;
    // A window-less request that names a running timer replaces it: never offer the
    // identifier another control's timer was granted.
    if (offered != 0 && MediaMonitorPointer::ControlOfTimer(offered) != nullptr) continue;
    ++requests;
    const uint32_t granted =
        platform_.timers.SetTimer(offered, kMediaCheckPeriodMs, &MediaCheckTimerProc);
    if (granted != 0) {
      timerId = granted;
      monitor_.Bind(granted, this);
      return;
    }
  }
}

void RipvaneControl::KillMediaCheckTimer() {
  if (timerId == 0) return;
  const uint32_t running = timerId;
  timerId = 0;
  monitor_.Unbind(running);
  platform_.timers.KillTimer(running);
}

// ---- the timer procedure and the media-change handler ----

void RipvaneControl::OnMediaCheckTimer() {
  Member([&] {
    // Nothing to watch while a track is read, or without a drive access of our own.
    if (grabActive != 0 || scsiManagerLoaded == 0 || cdHandle == disc::kNoCdHandle) return;
    KillMediaCheckTimer();
    const bool ready = TestDriveReady();
    // The readiness test may have reloaded the manager and lost the handle on the way.
    if (scsiManagerLoaded != 0 && cdHandle != disc::kNoCdHandle) {
      if (ready) {
        if (mediaState == NoMedia) {
          mediaState = MediaIn;
          mediaChangeLock = 1;
          HandleMediaChange(0);
          return;
        }
        mediaState = MediaIn;
      } else {
        if (mediaState == MediaIn) {
          mediaState = NoMedia;
          mediaChangeLock = 1;
          HandleMediaChange(1);
          return;
        }
        mediaState = NoMedia;
      }
    }
    ArmMediaCheckTimer();
  });
  // A tick cut short by a failure it could not handle (out of memory for a log line) must not
  // leave the control unwatched for good.
  Member([&] {
    if (timerId == 0 && grabActive == 0) ArmMediaCheckTimer();
  });
}

void RipvaneControl::HandleMediaChange(int32_t direction) {
  KillMediaCheckTimer();
  LogLineNum("Media Change! Parameter:", direction);
  if (direction == 1) {
    platform_.clock.Sleep(kRemovalSettleMs);
    ReloadScsiManager();
    if (cdHandle == disc::kNoCdHandle) {
      lastErrorNum = NOERRORS;
      ArmMediaCheckTimer();
      LogLine("Send Event: NoMedia");
      FireMediaChange();
    }
    LogLine("Read CD TOC Structure");
    toc.fill(0);
    disc_.SetCdParameter(cdHandle, disc::kParamTocMsf, kTocInLogicalBlocks);
    for (int attempt = 0; attempt < kRemovalTocAttempts; ++attempt) {
      CheckScsiManager();
      if (disc_.ReadToc(cdHandle, toc.data()) == disc::kCommandComplete) {
        // The disc is still in: a bus reset or a re-read made it look gone for a moment.
        mediaChangeLock = 0;
        mediaState = MediaIn;
        LogLine("No Event: ReRead or Bus Reset!");
        ArmMediaCheckTimer();
        return;
      }
      platform_.clock.Sleep(kRemovalTocPauseMs);
    }
    lastErrorNum = NOERRORS;
    ArmMediaCheckTimer();
    LogLine("Send Event: NoMedia");
    FireMediaChange();
  } else {
    for (int attempt = 0; attempt < kInsertionTocAttempts; ++attempt) {
      CheckScsiManager();
      if (disc_.ReadToc(cdHandle, toc.data()) == disc::kCommandComplete) {
        LogLine("Read TOC Success!");
        break;
      }
      platform_.clock.Sleep(kInsertionTocPauseMs);
    }
  }
  lastErrorNum = NOERRORS;
  LogLine("Send Event: Media In");
  FireMediaChange();
  ArmMediaCheckTimer();
}

}  // namespace control
