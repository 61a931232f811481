// RefreshCD: examines the disc and builds the audio track table.
//
// The refresh reopens the drive access from scratch (manager and handle), reads the TOC with
// LBA addresses, keeps the audio entries as the table the track properties, the reader and the
// grabs work from, and checks the last audio track's length against a source in whole seconds:
// the CD audio device where the platform has one, and on an enhanced disc without its answer the
// drive's own size of that track, which leaves out the gap to the data session. The timer is
// stopped for the whole call and armed again on every way out, after any event the call fires,
// so that a handler which refreshes in its turn leaves one timer behind, not two.
#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "grab/track_table.h"

namespace control {
namespace {

constexpr uint32_t kReloadPauseMs = 500;
constexpr uint32_t kTocRetryPauseMs = 120;

}  // namespace

// ---- disc refresh ----

void RipvaneControl::RefreshCD() {
  Member([&] {
    // A refresh would pull the drive from under an open track or a running grab.
    FlushLog();
    LogMemberStart("Method RefreshCD:");
    if (grabActive) return;
    if (!ReloadManagerForRefresh()) return;
    if (!RenewCdHandle()) return;
    if (!ReadTocWithOneRetry()) {
      ForgetDiscWithoutToc();
      return;
    }
    BuildTrackTable();
    ArmMediaCheckTimer();
    CheckScsiManager();
    LogMemberEnd("\tMethod RefreshCD complete. Current State: MEDIA IN");
  });
}

bool RipvaneControl::ReloadManagerForRefresh() {
  KillMediaCheckTimer();
  UnloadScsiManager();
  platform_.clock.Sleep(kReloadPauseMs);
  LoadScsiManager();
  lastErrorNum = NOERRORS;
  if (scsiManagerLoaded) return true;
  // The single attempt comes after the event, so that it replaces whatever timer a handler may
  // have armed.
  ReportError(ASPIDRIVER);
  LogLine("No SCSI Manager Activated (ASPI or NTSPTI)!");
  ArmMediaCheckTimerOnce();
  return false;
}

bool RipvaneControl::RenewCdHandle() {
  // The entries stay, so that every track number up to trackCount still names one.
  for (AudioTrack& track : audioTracks) track.length = 0;
  ForgetDiscIds();
  mediaChangeLock = false;

  LogLine("Refresh CD Handle");
  ReleaseCdHandle();
  CreateCdHandle();
  if (cdHandle != disc::kNoCdHandle) return true;
  // The released handle's number is not put back: the handle table gives it to the next handle
  // opened in the process, and a control holding it would test, read and at its end close a
  // drive access that is no longer its own. Without a handle the monitor stays idle until a
  // later refresh opens one, as after a removal that left none.
  cddbResultsValid = 0;
  mediaState = NoMedia;
  FireError(INVALIDOPERATION);
  LogLine("Error! Null CD Handle -- probably no disk. Current State: NOMEDIA.");
  ArmMediaCheckTimer();
  return false;
}

bool RipvaneControl::ReadTocWithOneRetry() {
  // Each read starts from zeros: bytes the drive does not send must not be an earlier reply's.
  LogLine("Read CD TOC Structure");
  toc.fill(0);
  disc_.SetCdParameter(cdHandle, disc::kParamTocMsf, 0);
  CheckScsiManager();
  if (disc_.ReadToc(cdHandle, toc.data()) == disc::kCommandComplete) return true;
  LogLine("Try Read TOC once again");
  platform_.clock.Sleep(kTocRetryPauseMs);
  CheckScsiManager();
  toc.fill(0);
  return disc_.ReadToc(cdHandle, toc.data()) == disc::kCommandComplete;
}

void RipvaneControl::ForgetDiscWithoutToc() {
  ReleaseCdHandle();
  trackIndex = 0;
  trackCount = 0;
  cddbResultsValid = 0;
  mediaState = NoMedia;
  UnloadScsiManager();
  platform_.clock.Sleep(kReloadPauseMs);
  LoadScsiManager();
  LogLine("Error! Can't read TOC -- probably no disk. Current State: NOMEDIA.");
  ArmMediaCheckTimer();
}

void RipvaneControl::BuildTrackTable() {
  trackIndex = 0;
  const int entries = disc::TocTrackEntries(toc);
  LogLineNum("Read TOC Successfull. Track Count:", entries);
  if (entries != 0) mediaState = MediaIn;
  discLayoutCode = disc_.ClassifyDisc(cdHandle, entries);

  LogLine("Check for data tracks interleaved with audio tracks");
  audioTracks = grab::BuildAudioTrackTable(toc);
  trackCount = static_cast<int32_t>(audioTracks.size());
  LogLineNum("Result Track Count:", trackCount);
  ComputeDiscIds();
  if (trackCount >= 1) CheckLastTrackLength();
}

void RipvaneControl::CheckLastTrackLength() {
  AudioTrack& last = audioTracks.back();
  const int32_t tocLength = last.length;
  const disc::TocEntry entry = disc::TocEntryAt(toc, last.tocIndex);
  LogLineNum("Last Track Byte:", tocLength);
  LogLine("Check for last track size, if there No or wrong Lead-out.");

  OpenMciDevice();
  bool answered = false;
  if (mciOpen) {
    if (const auto packed = platform_.cdAudio.TrackLength(mciDeviceId, entry.trackNumber)) {
      last.length = grab::PackedMsfToSectors(*packed);
      answered = true;
    }
  }
  CloseMciDevice();

  // Without the device's answer only an enhanced disc needs the check: the gap to its data
  // session is part of the TOC length. The drive knows the track's own size.
  const int nextIndex = last.tocIndex + 1;
  if (!answered && nextIndex < disc::TocTrackEntries(toc)) {
    const int next = disc::TocEntryAt(toc, nextIndex).trackNumber;
    uint8_t lastReply[disc::kTrackInfoBytes] = {};
    uint8_t nextReply[disc::kTrackInfoBytes] = {};
    if (disc_.ReadTrackInformation(cdHandle, entry.trackNumber, lastReply) ==
            disc::kCommandComplete &&
        disc_.ReadTrackInformation(cdHandle, next, nextReply) == disc::kCommandComplete) {
      if (const auto length = grab::LengthBeforeNextSession(
              entry.trackNumber, grab::ParseTrackInformation(lastReply), next,
              grab::ParseTrackInformation(nextReply), tocLength)) {
        last.length = *length;
      }
    }
  }

  LogLineNum("Last Track Byte(MCI):", last.length);
  if (last.length < grab::kMinCheckedLastTrackSectors) {
    LogLine("Return to real last Track Byte");
    last.length = tocLength;
  }
}

void RipvaneControl::OpenMciDevice() {
  LogLine("Load MCI");
  if (mciOpen) return;
  if (const auto device = platform_.cdAudio.Open(DriveLetter())) {
    mciDeviceId = *device;
    mciOpen = true;
  }
}

void RipvaneControl::CloseMciDevice() {
  LogLine("Unload MCI");
  if (mciOpen) platform_.cdAudio.Close(mciDeviceId);
  mciOpen = false;
}

}  // namespace control
