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

const std::string kSeparator(64, '_');

constexpr uint32_t kReloadPauseMs = 500;
constexpr uint32_t kTocRetryPauseMs = 120;

}  // namespace

// ---- disc refresh ----

void RipvaneControl::RefreshCD() {
  Member([&] {
    // A refresh would pull the drive from under an open track or a running grab.
    FlushLog();
    LogLine(kSeparator);
    LogLine("Method RefreshCD:");
    LogLine("");
    if (grabActive != 0) return;

    KillMediaCheckTimer();
    UnloadScsiManager();
    platform_.clock.Sleep(kReloadPauseMs);
    LoadScsiManager();
    lastErrorNum = NOERRORS;

    // The single attempt comes after the event, so that it replaces whatever timer a
    // handler may have armed.
    if (scsiManagerLoaded == 0) {
      ReportError(ASPIDRIVER);
      LogLine("No SCSI Manager Activated (ASPI or NTSPTI)!");
      ArmMediaCheckTimerOnce();
      return;
    }

    // The entries stay, so that every track number up to trackCount still names one.
    for (AudioTrack& track : audioTracks) track.length = 0;
    ForgetDiscIds();
    mediaChangeLock = 0;

    LogLine("Refresh CD Handle");
    ReleaseCdHandle();
    CreateCdHandle();

    // The released handle's number is not put back: the handle table gives it to the next
    // handle opened in the process, and a control holding it would test, read and at its end
    // close a drive access that is no longer its own. Without a handle the monitor stays idle
    // until a later refresh opens one, as after a removal that left none.
    if (cdHandle == disc::kNoCdHandle) {
      cddbResultsValid = 0;
      mediaState = NoMedia;
      FireError(INVALIDOPERATION);
      LogLine("Error! Null CD Handle -- probably no disk. Current State: NOMEDIA.");
      ArmMediaCheckTimer();
      return;
    }

    // Each read starts from zeros: bytes the drive does not send must not be an earlier
    // reply's.
    LogLine("Read CD TOC Structure");
    toc.fill(0);
    disc_.SetCdParameter(cdHandle, disc::kParamTocMsf, 0);
    CheckScsiManager();
    int read = disc_.ReadToc(cdHandle, toc.data());
    if (read != disc::kCommandComplete) {
      LogLine("Try Read TOC once again");
      platform_.clock.Sleep(kTocRetryPauseMs);
      CheckScsiManager();
      toc.fill(0);
      read = disc_.ReadToc(cdHandle, toc.data());
    }

    if (read != disc::kCommandComplete) {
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
      return;
    }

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
    ArmMediaCheckTimer();
    CheckScsiManager();
    LogLine("");
    LogLine("\tMethod RefreshCD complete. Current State: MEDIA IN");
    LogLine(kSeparator);
    FlushLog();
  });
}

void RipvaneControl::CheckLastTrackLength() {
  AudioTrack& last = audioTracks.back();
  const int32_t tocLength = last.length;
  const disc::TocEntry entry = disc::TocEntryAt(toc, last.tocIndex);
  LogLineNum("Last Track Byte:", tocLength);
  LogLine("Check for last track size, if there No or wrong Lead-out.");

  OpenMciDevice();
  bool answered = false;
  if (mciOpen != 0) {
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
  if (mciOpen != 0) return;
  if (const auto device = platform_.cdAudio.Open(DriveLetter())) {
    mciDeviceId = *device;
    mciOpen = 1;
  }
}

void RipvaneControl::CloseMciDevice() {
  LogLine("Unload MCI");
  if (mciOpen != 0) platform_.cdAudio.Close(mciDeviceId);
  mciOpen = 0;
}

}  // namespace control
