// The track reader (OpenTrack, ReadTrack, SeekTrack, CloseTrack) and the grabs to file, over the
// grab engine of grab/. The members keep their guards, their own log lines and the events; the
// engine keeps the buffers and the block procedure.
//
// What a grab takes (grabActive, the tray lock, the stopped media-check timer, the open file,
// the buffers) is held by one GrabSession, which gives each back once: in the order of the
// member's own end, or, when the member is left by an exception, quietly as the session goes.
// An open track is a TrackSession shared between the control and every ReadTrack that runs on
// it, so that a CloseTrack arriving while a ReadTrack runs (from another thread, or from a
// handler of an event that ReadTrack fired) frees the buffers only once that ReadTrack is done.
#include <atomic>
#include <memory>

#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "disc/toc.h"
#include "grab/file_grab.h"
#include "grab/track_reader.h"
#include "log/diagnostic_log.h"
#include "platform/critical_section.h"
#include "platform/wave_files.h"

namespace control {
namespace {

constexpr uint32_t kCloseTrackPauseMs = 100;  // for a running ReadTrack to see the close
constexpr uint32_t kGrabReloadPauseMs = 100;  // between unloading and loading the manager
constexpr int kReadyTests = 300;              // then the drive is taken as it is
constexpr uint32_t kCloseTrackReadyPauseMs = 120;
constexpr uint32_t kGrabReadyPauseMs = 200;
// The pause after GrabRetry in a synchronised grab: none for a WAV file, 50 ms for a raw one.
constexpr uint32_t kWavSynchronisedRetryPauseMs = 0;
constexpr uint32_t kRawSynchronisedRetryPauseMs = 50;

// grabOnErrorAction in the engine's words. CORRECT corrects nothing: the block is silenced as
// under SILENCE.
grab::ErrorResponse ResponseToAction(int32_t action) {
  switch (action) {
    case STOPGRAB:
      return grab::ErrorResponse::Stop;
    case SILENCE:
    case CORRECT:
      return grab::ErrorResponse::Zeros;
    case CUT:
      return grab::ErrorResponse::Skip;
    default:
      return grab::ErrorResponse::Unknown;
  }
}

// The contract's code for what the engine tells.
int32_t CodeOf(grab::GrabFailure failure) {
  switch (failure) {
    case grab::GrabFailure::None:
      return NOERRORS;
    case grab::GrabFailure::Stopped:
      return INVALIDOPERATION;
    case grab::GrabFailure::UnknownResponse:
      return INPDRIVER;
    case grab::GrabFailure::WriteFailed:
      return FILEACCESS;
  }
  return INVALIDOPERATION;
}

// SeekTrack's origin in the engine's words; false for a value the contract does not name.
bool SeekOriginOf(int32_t origin, grab::SeekOrigin* seekOrigin) {
  switch (origin) {
    case BEGIN_POS:
      *seekOrigin = grab::SeekOrigin::Begin;
      return true;
    case END_POS:
      *seekOrigin = grab::SeekOrigin::End;
      return true;
    case CURRENT_POS:
      *seekOrigin = grab::SeekOrigin::Current;
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- the engine's view of the control ----

class RipvaneControl::EngineHost final : public grab::GrabHost {
 public:
  explicit EngineHost(RipvaneControl& control) : c_(control) {}

  disc::CdHandle Handle() override { return c_.cdHandle; }
  void CheckScsiManager() override { c_.CheckScsiManager(); }
  void ReloadScsiManager() override { c_.ReloadScsiManager(); }
  bool CancelRequested() override { return c_.cancelRequested; }
  bool TrackClosed() override { return closed_ != nullptr && closed_->load(); }
  grab::ErrorResponse ResponseToUnreadable() override {
    return ResponseToAction(c_.grabOnErrorAction);
  }
  void GrabRetry() override { c_.FireGrabRetry(); }
  void GrabBlock(int32_t percent) override { c_.FireGrabBlock(percent); }
  void ReportFailure(grab::GrabFailure failure) override { c_.ReportError(CodeOf(failure)); }
  void SetLastFailure(grab::GrabFailure failure) override { c_.lastErrorNum = CodeOf(failure); }

  // The track reader's host watches its track being closed.
  void WatchClosing(const std::atomic<bool>* closed) { closed_ = closed; }

 private:
  RipvaneControl& c_;
  const std::atomic<bool>* closed_ = nullptr;
};

// ---- what a grab holds ----

class RipvaneControl::GrabSession {
 public:
  explicit GrabSession(RipvaneControl& control) : c_(control) {}
  ~GrabSession() { GiveBackQuietly(); }
  GrabSession(const GrabSession&) = delete;
  GrabSession& operator=(const GrabSession&) = delete;

  void LockTray() {
    c_.disc_.LockMedium(c_.cdHandle, 1);
    trayLocked_ = true;
  }
  void StopMonitor() {
    c_.KillMediaCheckTimer();
    monitorStopped_ = true;
  }
  void SetGrabActive() {
    c_.grabActive = true;
    grabActive_ = true;
  }
  void HoldFile(std::unique_ptr<grab::GrabFile> file) { file_ = std::move(file); }
  grab::GrabFile* File() { return file_.get(); }
  bool TrayLocked() const { return trayLocked_; }

  // The ways of giving back; each happens once.
  void UnlockTray() {
    if (!trayLocked_) return;
    trayLocked_ = false;
    c_.disc_.LockMedium(c_.cdHandle, 0);
  }
  // Every closing call that fails reports FILEACCESS.
  void CloseFile() {
    if (!file_) return;
    std::unique_ptr<grab::GrabFile> file = std::move(file_);
    for (int failures = file->Close(); failures > 0; --failures) c_.ReportError(FILEACCESS);
  }
  void ClearGrabActive() {
    if (!grabActive_) return;
    grabActive_ = false;
    c_.grabActive = false;
  }
  void RestartMonitor() {
    if (!monitorStopped_) return;
    monitorStopped_ = false;
    c_.ArmMediaCheckTimer();
  }
  // Destruction of the control gives all of it back its own way.
  void Abandon() {
    trayLocked_ = false;
    grabActive_ = false;
    monitorStopped_ = false;
    if (file_) file_->Close();
    file_.reset();
  }

 private:
  // Left by an exception: nothing is reported or fired, everything is given back.
  void GiveBackQuietly() noexcept {
    const auto attempt = [](auto&& step) {
      try {
        step();
      } catch (...) {
      }
    };
    attempt([&] { UnlockTray(); });
    attempt([&] {
      if (file_) file_->Close();
      file_.reset();
    });
    attempt([&] { ClearGrabActive(); });
    attempt([&] { RestartMonitor(); });
  }

  RipvaneControl& c_;
  std::unique_ptr<grab::GrabFile> file_;
  bool trayLocked_ = false;
  bool grabActive_ = false;
  bool monitorStopped_ = false;
};

// ---- an open track ----

class RipvaneControl::TrackSession {
 public:
  explicit TrackSession(RipvaneControl& control) : resources(control), host(control) {
    host.WatchClosing(&closed);
  }

  platform::CriticalSection readLock;
  // Set once, by the CloseTrack that closes the track.
  std::atomic<bool> closed{false};
  // ReadTrack calls running on the track (one, unless a handler calls it again).
  int reading = 0;
  GrabSession resources;
  EngineHost host;
  // The reader's block reads go through it; it goes after the reader.
  std::unique_ptr<grab::OffsetReads> offsetReads;
  std::unique_ptr<grab::TrackReader> reader;
};

namespace {

// Counts a running ReadTrack on its track.
class ReadingScope {
 public:
  explicit ReadingScope(int& reading) : reading_(reading) { ++reading_; }
  ~ReadingScope() { --reading_; }
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  int& reading_;
};

}  // namespace

uint32_t RipvaneControl::AudioEndSector() const {
  uint32_t first = 0;
  uint32_t end = 0;
  if (audioTracks.empty()) return 0;
  TrackRange(static_cast<int32_t>(audioTracks.size()) - 1, &first, &end);
  return end;
}

std::unique_ptr<grab::OffsetReads> RipvaneControl::OffsetCorrection(
    const grab::GrabLog& log) const {
  if (readOffset == 0) return nullptr;
  return std::make_unique<grab::OffsetReads>(disc_, readOffset, AudioEndSector(), overread != 0,
                                             log);
}

grab::TrackChecksums RipvaneControl::ChecksumsFor(int32_t index) const {
  uint32_t first = 0;
  uint32_t end = 0;
  TrackRange(index, &first, &end);
  // The table holds the audio tracks alone, in disc order: AccurateRip's first and last.
  const bool firstAudio = index == 0;
  const bool lastAudio = index + 1 == static_cast<int32_t>(audioTracks.size());
  return grab::TrackChecksums(uint64_t{end - first} * disc::kSamplesPerSector, firstAudio,
                              lastAudio);
}

void RipvaneControl::RecordGrabChecksums(int32_t index, const grab::TrackChecksums& sums,
                                         bool complete) {
  lastGrabCRC32 = sums.Crc32();
  lastGrabAccurateRipV1 = sums.AccurateRipV1();
  lastGrabAccurateRipV2 = sums.AccurateRipV2();
  lastGrabAccurateRip450 = sums.Sum450();
  if (!complete || index < 0 || static_cast<size_t>(index) >= trackGrabSums.size()) return;
  trackGrabSums[static_cast<size_t>(index)] = {true, sums.AccurateRipV1(), sums.AccurateRipV2()};
}

bool RipvaneControl::TrackRange(int32_t index, uint32_t* firstSector, uint32_t* endSector) const {
  // Before the first track ("track 0"): the audio a disc may hide in track 1's pregap.
  if (index == -1 && HiddenTrackSectors() > 0) {
    *firstSector = 0;
    *endSector = HiddenTrackSectors();
    return true;
  }
  if (index < 0 || static_cast<size_t>(index) >= audioTracks.size()) return false;
  const AudioTrack& track = audioTracks[static_cast<size_t>(index)];
  *firstSector = disc::TocEntryAt(toc, track.tocIndex).address;
  *endSector = *firstSector + static_cast<uint32_t>(track.length < 0 ? 0 : track.length);
  return true;
}

void RipvaneControl::WaitUntilDriveReady(int tests, uint32_t pauseMs) {
  for (int test = 1; test <= tests; ++test) {
    if (TestDriveReady()) return;
    if (test < tests) platform_.clock.Sleep(pauseMs);
  }
}

void RipvaneControl::AbandonOpenTrack() noexcept {
  try {
    std::shared_ptr<TrackSession> session = openTrack.exchange(nullptr);
    if (session) session->resources.Abandon();
  } catch (...) {
  }
}

// ---- track reader ----

void RipvaneControl::OpenTrack(int32_t trackNum) {
  Member([&] {
    LogMemberStart("\tMethod OpenTrack:");
    lastErrorNum = NOERRORS;
    LogLine("Media State");
    if (!PassGuards(GrabGuard::None)) return;
    LogLine("Status");
    if (grabActive) {
      ReportError(INVALIDOPERATION);
      return;
    }
    LogLine("SCSI Manager");
    LogLine("trackNum");
    uint32_t firstSector = 0;
    uint32_t endSector = 0;
    const bool known =
        (trackNum >= 1 && trackNum <= trackCount) || (trackNum == 0 && HiddenTrackSectors() > 0);
    if (!known || !TrackRange(trackNum - 1, &firstSector, &endSector)) {
      ReportError(INVALIDPARAM);
      return;
    }

    LogLine("Test");
    trackIndex = trackNum - 1;
    auto session = std::make_shared<TrackSession>(*this);
    cancelRequested = false;
    if (!ReopenDriveAccess(0, ASPIDRIVER, INVALIDOPERATION)) return;

    LogLineNum("Track: ", trackNum);
    if (driveLockCDTrayDuringGrab != 0) {
      LogLine("Lock Drive");
      session->resources.LockTray();
    }
    session->resources.StopMonitor();

    LogLineNum("First Track Block:", static_cast<int32_t>(firstSector));
    LogLineNum("Last  Track Block:", static_cast<int32_t>(endSector));

    LogLine("Allocate Internal Buffer Memory");
    const grab::ReadSettings settings = CurrentReadSettings();
    const grab::GrabLog engineLog(log_.get());
    session->reader = std::make_unique<grab::TrackReader>(
        disc_, platform_.clock, engineLog, session->host, settings, firstSector, endSector);
    session->offsetReads = OffsetCorrection(engineLog);
    if (session->offsetReads) session->reader->Blocks().ReadBlocksThrough(*session->offsetReads);
    if (wholeTrack != 0) session->reader->ReadWholeTrack();
    session->reader->KeepChecksums(trackIndex == 0,
                                   trackIndex + 1 == static_cast<int32_t>(audioTracks.size()));
    // A new track's reading starts from no sums.
    RecordGrabChecksums(trackIndex, ChecksumsFor(trackIndex), false);
    session->resources.SetGrabActive();
    // The track is open from here on: a handler of an event the prebuffering fires may close it.
    openTrack.store(session);
    struct Unpublish {
      RipvaneControl& control;
      const std::shared_ptr<TrackSession>& session;
      bool keep = false;
      ~Unpublish() {
        if (keep) return;
        std::shared_ptr<TrackSession> expected = session;
        control.openTrack.compare_exchange_strong(expected, nullptr);
      }
    } unpublish{*this, session};

    grab::BlockReader& blocks = session->reader->Blocks();
    // The track reader keeps a flush block for the cache-defeating presets at both ends.
    blocks.PrepareBuffers(grabModePreset == PLAY || grabModePreset == PARANOID,
                          "Kill Drive Cache data");

    LogLineNum("Set CD Speed in:", driveSpeed);
    disc_.SetCdSpeed(cdHandle, SpeedInKilobytes(driveSpeed));

    session->reader->Open("Spin Up Drive", "Prebuffering Track Data for Read");
    unpublish.keep = true;

    LogMemberEnd("\tMethod OpenTrack complete.", false);
  });
}

void RipvaneControl::ReadTrack(int32_t nSamples, std::vector<int16_t>* wavArray) {
  Member([&] {
    LogMemberStart("\tMethod ReadTrack:");
    // Every early exit hands out a new empty array.
    wavArray->clear();
    if (cancelRequested) {
      lastErrorNum = NOERRORS;
      return;
    }
    if (!PassGuards(GrabGuard::None)) return;
    std::shared_ptr<TrackSession> session = openTrack.load();
    if (!session || session->closed || nSamples < 1) {
      lastErrorNum = NOERRORS;
      return;
    }

    platform::CriticalSectionScope lock(session->readLock);
    // Closed by another thread while this call waited for the lock.
    if (session->closed) {
      lastErrorNum = NOERRORS;
      return;
    }
    // A handler of an event fired by this track's running ReadTrack: the buffers are that
    // call's until it returns.
    if (session->reading != 0) {
      ReportError(INVALIDOPERATION);
      return;
    }
    ReadingScope reading(session->reading);

    if (!scsiManagerLoaded || cdHandle == disc::kNoCdHandle) {
      LoadScsiManager();
      if (!scsiManagerLoaded) {
        ReportError(ASPIDRIVER);
        return;
      }
      // A handle is always released before it is created again.
      ReleaseCdHandle();
      CreateCdHandle();
      if (cdHandle == disc::kNoCdHandle) {
        ReportError(ASPIDRIVER);
        return;
      }
    }

    lastErrorNum = NOERRORS;
    grab::TrackReader& reader = *session->reader;
    const grab::TrackReadOutcome outcome = reader.Read(nSamples, *wavArray);
    if (outcome == grab::TrackReadOutcome::OutOfMemory) {
      LogLine("Not enough memory for the samples!");
      ReportError(MEMORY);
      return;
    }
    if (outcome != grab::TrackReadOutcome::Delivered) return;
    if (const grab::TrackChecksums* sums = reader.Checksums()) {
      const uint64_t trackFrames =
          uint64_t{reader.EndSector() - reader.FirstSector()} * disc::kSamplesPerSector;
      RecordGrabChecksums(trackIndex, *sums, sums->FramesSeen() == trackFrames);
    }

    if (reader.ErrorFrames() != 0) {
      LogLine("There was an error frames!");
      FireEndReadTrack(1);
    } else {
      FireEndReadTrack(0);
    }
    LogMemberEnd("\tMethod ReadTrack complete.");
  });
}

void RipvaneControl::SeekTrack(int32_t nSamples, int32_t origin, int32_t* currentSamples) {
  Member([&] {
    LogMemberStart("\tMethod SeekTrack. Parameter nSamples = ", nSamples);
    std::shared_ptr<TrackSession> session = openTrack.load();
    if (mediaChangeLock || !session || session->closed) {
      ReportError(INVALIDOPERATION);
      return;
    }
    // Not in the middle of a ReadTrack of another thread, nor under one of its handlers.
    platform::CriticalSectionScope lock(session->readLock);
    if (session->closed || session->reading != 0) {
      ReportError(INVALIDOPERATION);
      return;
    }
    lastErrorNum = NOERRORS;
    grab::SeekOrigin seekOrigin = grab::SeekOrigin::Begin;
    if (!SeekOriginOf(origin, &seekOrigin)) return;
    if (!session->reader->Seek(nSamples, seekOrigin, currentSamples)) return;
    // What was read before the seek is no longer the stream the sums describe.
    RecordGrabChecksums(trackIndex, ChecksumsFor(trackIndex), false);
    LogMemberEnd("\tMethod SeekTrack complete.");
  });
}

void RipvaneControl::CloseTrack() {
  Member([&] {
    LogMemberStart("\tMethod CloseTrack:");
    std::shared_ptr<TrackSession> session = openTrack.load();
    // A second CloseTrack while the first one waits finds the track closing already.
    if (!session || mediaChangeLock || session->closed.exchange(true)) {
      ReportError(INVALIDOPERATION);
      return;
    }
    session->resources.ClearGrabActive();
    cancelRequested = true;
    platform_.clock.Sleep(kCloseTrackPauseMs);
    {
      platform::CriticalSectionScope lock(session->readLock);
      if (session->resources.TrayLocked()) {
        LogLine("UnLock Drive");
        session->resources.UnlockTray();
      }
      LogLine("Free Internal Buffer Memory");
      // The buffers go with the last holder of the track: this call, or a ReadTrack still
      // returning.
      std::shared_ptr<TrackSession> expected = session;
      openTrack.compare_exchange_strong(expected, nullptr);
      lastErrorNum = NOERRORS;

      WaitUntilDriveReady(kReadyTests, kCloseTrackReadyPauseMs);

      mediaState = MediaIn;
      session->resources.RestartMonitor();
      cancelRequested = false;
      LogMemberEnd("\tMethod CloseTrack complete.");
    }
    session.reset();
  });
}

// ---- grabs to file ----

void RipvaneControl::GrabTrackToWav(const std::string& fileName, int32_t* /*pVal*/) {
  GrabTrackToFile(GrabFileKind::Wav, fileName);
}

void RipvaneControl::GrabTrackToRaw(const std::string& fileName, int32_t* /*pVal*/) {
  GrabTrackToFile(GrabFileKind::Raw, fileName);
}

void RipvaneControl::GrabTrackToFile(GrabFileKind kind, const std::string& fileName) {
  Member([&] {
    const bool wav = kind == GrabFileKind::Wav;
    const grab::ReadSettings settings = CurrentReadSettings();
    LogLine(wav ? "Grab Track To Wav" : "Grab Track To Raw");
    if (!PassGuards(GrabGuard::Refuse)) return;
    // Before any RefreshCD there is no track to grab; the file is not touched then.
    uint32_t firstSector = 0;
    uint32_t endSector = 0;
    if (!TrackRange(trackIndex, &firstSector, &endSector)) {
      ReportError(INVALIDPARAM);
      return;
    }
    cancelRequested = false;

    const grab::FileKind fileKind = wav ? grab::FileKind::Wav : grab::FileKind::Raw;
    const std::string path = grab::GrabFileName(fileName, fileKind);
    lastErrorNum = NOERRORS;
    std::unique_ptr<platform::WaveFiles> waves = platform::WaveFilesOver(platform_.files);
    grab::FileOpen opened = grab::FileOpen::CannotCreate;
    std::unique_ptr<grab::GrabFile> file;
    if (path.size() < grab::kMaxGrabFileName) {
      file = grab::CreateGrabFile(fileKind, path, platform_.files, *waves, &opened);
    }
    if (!file) {
      ReportError(FILEACCESS);
      return;
    }
    GrabSession session(*this);
    session.HoldFile(std::move(file));

    if (!ReopenDriveAccess(kGrabReloadPauseMs, ASPIDRIVER, INVALIDOPERATION)) {
      session.CloseFile();
      return;
    }

    if (driveLockCDTrayDuringGrab != 0) session.LockTray();

    EngineHost host(*this);
    const grab::GrabLog engineLog(log_.get());
    auto blocks = std::make_unique<grab::BlockReader>(
        disc_, platform_.clock, engineLog, host, settings,
        grab::BlockProcedure::FileGrab(wav ? kWavSynchronisedRetryPauseMs
                                           : kRawSynchronisedRetryPauseMs));
    session.SetGrabActive();
    blocks->PrepareBuffers(grabModePreset == PARANOID);
    session.StopMonitor();

    disc_.SetCdSpeed(cdHandle, SpeedInKilobytes(driveSpeed));
    blocks->periodStart = platform_.clock.TickCount();
    if (settings.spinUpMs != 0) blocks->SpinUp(firstSector, settings.spinUpMs);

    const std::unique_ptr<grab::OffsetReads> offsetReads = OffsetCorrection(engineLog);
    if (offsetReads) blocks->ReadBlocksThrough(*offsetReads);
    grab::TrackChecksums sums = ChecksumsFor(trackIndex);
    RecordGrabChecksums(trackIndex, sums, false);
    grab::ChecksumSink sink(*session.File(), sums);
    const grab::GrabEnd end =
        grab::RunFileGrab(*blocks, sink, firstSector, endSector, wholeTrack != 0);
    if (end == grab::GrabEnd::Stopped) host.ReportFailure(grab::GrabFailure::Stopped);
    if (end == grab::GrabEnd::WriteFailed) host.ReportFailure(grab::GrabFailure::WriteFailed);
    RecordGrabChecksums(
        trackIndex, sums,
        end == grab::GrabEnd::Done &&
            sums.FramesSeen() == uint64_t{endSector - firstSector} * disc::kSamplesPerSector);

    FireGrabBlock(100);
    session.UnlockTray();
    session.CloseFile();
    blocks.reset();
    session.ClearGrabActive();

    WaitUntilDriveReady(kReadyTests, kGrabReadyPauseMs);
    mediaState = MediaIn;
    session.RestartMonitor();
    FlushLog();
  });
}

void RipvaneControl::CancelGrab() {
  Member([&] {
    LogLine("Cancel Grab!");
    // Accepted only while something reads, and then seen by the loops at their next check.
    if (!grabActive || mediaChangeLock) {
      ReportError(INVALIDOPERATION);
      return;
    }
    cancelRequested = true;
  });
}

}  // namespace control
