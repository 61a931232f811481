#pragma once
// RipvaneControl: the one state record of a control and its members, in the order of the
// automation contract. The core speaks int32_t, int16_t (VARIANT_BOOL: -1/0), std::string (8-bit
// text in the system's code page) and std::vector<int16_t>; the COM server and the native
// dispatch convert at their boundary. Every member "returns S_OK": failures are reported through
// LastErrorNum and the Error event.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cddb/accuraterip_ids.h"
#include "cddb/accuraterip_reply.h"
#include "cddb/cddb_client.h"
#include "cddb/disc_toc.h"
#include "contract/contract_constants.h"
#include "control/events.h"
#include "disc/cd_text.h"
#include "disc/disc_access.h"
#include "disc/toc.h"
#include "grab/gap_detection.h"
#include "grab/offset_reads.h"
#include "grab/read_settings.h"
#include "grab/track_checksums.h"
#include "grab/track_table.h"
#include "platform/platform.h"

namespace logging {
class DiagnosticLog;
}

namespace control {

// The control speaks the contract's own words: its error codes and enumerations are the
// contract's, not copies of them.
using namespace contract;

class RipvaneControl;

// The process-wide record through which the media-check timer procedure, which gets no context
// of its own, finds its control: every timer a control holds names that control, so each
// control of the process is watched by its own timer. Current() is the newest control.
class MediaMonitorPointer {
 public:
  MediaMonitorPointer();
  ~MediaMonitorPointer();
  MediaMonitorPointer(const MediaMonitorPointer&) = delete;
  MediaMonitorPointer& operator=(const MediaMonitorPointer&) = delete;

  void Point(RipvaneControl* control);
  // Called by a control's destruction: nothing here outlives the control it names.
  void Withdraw(RipvaneControl* control);
  RipvaneControl* Current() const;

  void Bind(uint32_t timerId, RipvaneControl* control);
  void Unbind(uint32_t timerId);
  // The control that holds the timer, in any record of the process; null when none does.
  static RipvaneControl* ControlOfTimer(uint32_t timerId);

 private:
  RipvaneControl* current_ = nullptr;
  std::map<uint32_t, RipvaneControl*> timers_;
};

// What a control is built on: the platform seam and the process-wide objects of the module.
struct ControlServices {
  platform::Platform& platform;
  disc::DiscAccess& disc;
  MediaMonitorPointer& monitor;
  // The CDDB client's settings and identifier ring: the process's unless a test brings its own.
  cddb::CddbState& cddb = cddb::ProcessCddbState();
};

class RipvaneControl {
 public:
  // Runs the construction sequence; it always succeeds. `sinks` may be null (no sink yet).
  RipvaneControl(const ControlServices& services, EventSinks* sinks);
  // Runs the destruction sequence.
  ~RipvaneControl();
  RipvaneControl(const RipvaneControl&) = delete;
  RipvaneControl& operator=(const RipvaneControl&) = delete;

  void SetEventSinks(EventSinks* sinks);

  // ---- IRipvane, in vtable order ----
  void get_driveNum(int32_t* value);
  void put_driveNum(int32_t value);
  void get_driveCount(int32_t* value);
  void get_driveName(std::string* value);
  void get_driveLetter(std::string* value);
  void get_driveReadType(int32_t* value);
  void put_driveReadType(int32_t value);
  void get_driveSpeed(int32_t* value);
  void put_driveSpeed(int32_t value);
  void get_driveSpinUpTime(int32_t* value);
  void put_driveSpinUpTime(int32_t value);
  void get_driveLockCDTrayDuringGrab(int16_t* value);
  void put_driveLockCDTrayDuringGrab(int16_t value);
  void get_cdType(int32_t* value);
  void get_cdID(int32_t* value);
  void get_grabModePreset(int32_t* value);
  void put_grabModePreset(int32_t value);
  void get_grabOnErrorAction(int32_t* value);
  void put_grabOnErrorAction(int32_t value);
  void get_grabOnErrorRetries(int32_t* value);
  void put_grabOnErrorRetries(int32_t value);
  void get_grabUseExternalASPI(int16_t* value);
  void put_grabUseExternalASPI(int16_t value);
  void get_grabSafeMode(int16_t* value);
  void put_grabSafeMode(int16_t value);
  void get_trackNum(int32_t* value);
  void put_trackNum(int32_t value);
  void get_trackCount(int32_t* value);
  void get_trackDuration(int32_t* value);
  void get_trackSamples(int32_t* value);
  void get_cddbTimeOut(int32_t* value);
  void put_cddbTimeOut(int32_t value);
  void get_cddbServerAddress(std::string* value);
  void put_cddbServerAddress(const std::string& value);
  void get_cddbAgentName(std::string* value);
  void put_cddbAgentName(const std::string& value);
  void get_cddbServerHTTPPort(int32_t* value);
  void put_cddbServerHTTPPort(int32_t value);
  void get_cddbUserEMail(std::string* value);
  void put_cddbUserEMail(const std::string& value);
  void get_cddbCGIScript(std::string* value);
  void put_cddbCGIScript(const std::string& value);
  void get_cddbInfoArtist(std::string* value);
  void get_cddbInfoAlbum(std::string* value);
  void get_cddbInfoGenre(std::string* value);
  void get_cddbInfoTitle(std::string* value);
  void get_sfmdGrabTime(int32_t* value);
  void get_sfmdCoolDownTime(int32_t* value);
  void RefreshCD();
  void OpenTrack(int32_t trackNum);
  void ReadTrack(int32_t nSamples, std::vector<int16_t>* wavArray);
  void SeekTrack(int32_t nSamples, int32_t origin, int32_t* currentSamples);
  void CloseTrack();
  void GrabTrackToWav(const std::string& fileName, int32_t* pVal);
  void GrabTrackToRaw(const std::string& fileName, int32_t* pVal);
  void CancelGrab();
  void Eject();
  void GetCDDBInfo(int32_t source, int16_t* pVal);
  void SetSafeModeParams(int32_t timeGrab, int32_t timeCoolDown);
  void get_Status(int32_t* value);
  void get_LastErrorNum(int32_t* value);

  // ---- IRipvane2, in vtable order after IRipvane's ----
  void get_wholeTrack(int16_t* value);
  void put_wholeTrack(int16_t value);
  void get_readOffset(int32_t* value);
  void put_readOffset(int32_t value);
  void get_overread(int16_t* value);
  void put_overread(int16_t value);
  void get_lastGrabCRC32(int32_t* value);
  void get_lastGrabAccurateRipV1(int32_t* value);
  void get_lastGrabAccurateRipV2(int32_t* value);
  void get_lastGrabAccurateRip450(int32_t* value);
  void get_accurateRipDiscId(std::string* value);
  void get_musicBrainzDiscId(std::string* value);
  void get_accurateRipServer(std::string* value);
  void put_accurateRipServer(const std::string& value);
  void get_accurateRipPort(int32_t* value);
  void put_accurateRipPort(int32_t value);
  void get_accurateRipTimeOut(int32_t* value);
  void put_accurateRipTimeOut(int32_t value);
  void AccurateRipLookup(int16_t* pVal);
  void accurateRipConfidence(int32_t track, int32_t version, int32_t* pVal);
  // What the disc says about itself (disc_facts_members.cpp); read from the drive only when
  // asked, and kept for the table of contents it was read with.
  void DetectGaps(int16_t* pVal);
  void trackPregap(int32_t track, int32_t* pVal);
  void get_hiddenTrackAudio(int32_t* value);
  void get_discCatalogNumber(std::string* value);
  void trackISRC(int32_t track, std::string* pVal);
  void trackPreEmphasis(int32_t track, int16_t* pVal);
  // UTF-8, unlike every other text of the control: CD-Text may hold any character.
  void cdTextTitle(int32_t track, std::string* pVal);
  void cdTextPerformer(int32_t track, std::string* pVal);

  // What the media-check timer procedure runs for the control that holds the timer.
  void OnMediaCheckTimer();

  // ---- everything below is the control's own: state record, shared operations, log ----
 private:
  friend class RipvaneControlTestAccess;  // tests reach the state record through it

  // One entry of the audio track table: the track's TocEntry and its length in sectors.
  using AudioTrack = grab::AudioTrackEntry;

  // Where a member's grab guard sits relative to its lock guard.
  enum class GrabGuard {
    None,             // the member has none
    IgnoreFirst,      // silently ignored while grabActive, checked before the lock guard
    IgnoreAfterLock,  // silently ignored while grabActive, checked after the lock guard
    Refuse,           // INVALIDOPERATION while grabActive, after the lock guard
  };

  // Runs a member's body so that nothing escapes to the automation caller; what it catches is
  // logged. Whatever the body held (a grab's file, tray lock, stopped timer) was given back by
  // then, as the body's own objects went.
  template <class Body>
  void Member(Body&& body) noexcept {
    try {
      body();
    } catch (const std::exception& e) {
      LogCaught(e.what());
    } catch (...) {
      LogCaught(nullptr);
    }
  }
  void LogCaught(const char* what) noexcept;
  // The lock guard and the grab guard of the member skeleton, in the order `grab` names.
  // False when the member is to return now (after reporting, where the guard reports).
  bool PassGuards(GrabGuard grab);

  // Shared operations.
  // The steps of RefreshCD; false ends the refresh (what failed is reported).
  bool ReloadManagerForRefresh();
  bool RenewCdHandle();
  bool ReadTocWithOneRetry();
  void ForgetDiscWithoutToc();
  void BuildTrackTable();
  // The steps of construction and destruction.
  void OpenLog();
  void ResetStateRecord();
  void BuildDriveList();
  void SetCddbDefaults();
  void TakeOverMediaMonitor();
  void SetGrabDefaults();
  void StopMediaMonitor();
  void RestoreDrive();

  // The banner of a member that opens and closes a section of the log: the separator, the
  // member's line and a blank line; at its end a blank line, its completion line and the
  // separator, then the log flushed unless `flush` is false.
  void LogMemberStart(const std::string& title);
  void LogMemberStart(const std::string& title, int32_t number);
  void LogMemberEnd(const std::string& completion, bool flush = true);
  // Gives the drive access up and takes it again: the handle released, the manager unloaded,
  // `pauseMs` waited, the manager loaded and a handle created. A missing manager reports
  // `noManagerError` and stops there; a missing handle reports `noHandleError`. Without a code
  // nothing is reported (and a missing manager still goes on to the handle, which then fails).
  // False when the handle is missing.
  bool ReopenDriveAccess(uint32_t pauseMs, std::optional<int32_t> noManagerError,
                         std::optional<int32_t> noHandleError);
  void LoadScsiManager();
  void UnloadScsiManager();
  void CreateCdHandle();
  void ReleaseCdHandle();
  void CheckScsiManager();
  void ReloadScsiManager();
  bool TestDriveReady();
  void ReportError(int32_t code);
  void FireError(int32_t code);
  void FireGrabBlock(int32_t percent);
  void FireEndReadTrack(int32_t result);
  void FireCDDBQueryStatus(int32_t status);
  void FireGrabRetry();
  void FireMediaChange();
  void Fire(EventId id, const EventArgument& argument);

  // The media-check timer. Both may be called any number of times, also from inside the
  // timer procedure or an event handler: at most one timer per control runs afterwards.
  void ArmMediaCheckTimer();
  // The same with a single request: nothing more is tried when it is refused.
  void ArmMediaCheckTimerOnce();
  void KillMediaCheckTimer();
  void RequestMediaCheckTimer(int attempts);
  // Direction 1: the drive became not ready; 0: it became ready.
  void HandleMediaChange(int32_t direction);

  // Log operations.
  void LogLine(const std::string& text);
  void LogLineNum(const std::string& text, int32_t number);
  void FlushLog();

  // The samples of the selected track's table entry; 0 when the table has none for it.
  int32_t CurrentTrackSamples() const;

  // The disc refresh's check of the last audio track's length, and the CD audio device it asks.
  void CheckLastTrackLength();
  void OpenMciDevice();
  void CloseMciDevice();
  // The volume letter of the selected drive, as driveLetter reports it and the CD audio device
  // is opened by.
  char DriveLetter() const;

  // The grab engine's side of the control (grab_members.cpp): what an open track or a running
  // grab to file holds, and the engine's view of the control.
  class EngineHost;
  class GrabSession;
  class TrackSession;
  enum class GrabFileKind : uint8_t { Wav, Raw };
  void GrabTrackToFile(GrabFileKind kind, const std::string& fileName);
  // The read settings of the grab engine as the control's fields give them now.
  grab::ReadSettings CurrentReadSettings() const;
  // The first sector of the audio track at `index`, and the sector after its last; false when
  // the table has no such track.
  bool TrackRange(int32_t index, uint32_t* firstSector, uint32_t* endSector) const;
  // The sector after the disc's last audio sector, as the track table has it: how far a read
  // shifted by the read offset may go without overreading.
  uint32_t AudioEndSector() const;
  // The read offset's correction for a grab, or null when there is no offset to correct.
  std::unique_ptr<grab::OffsetReads> OffsetCorrection(const grab::GrabLog& log) const;
  // The checksums a grab of the audio track at `index` starts with.
  grab::TrackChecksums ChecksumsFor(int32_t index) const;
  // The last grab's checksums, as lastGrab* report them; `complete`: they cover the whole track,
  // and are kept for the track's AccurateRip confidence.
  void RecordGrabChecksums(int32_t index, const grab::TrackChecksums& sums, bool complete);
  // The disc ids of the table of contents just read, and the AccurateRip lookup's results,
  // which belong to the disc they were made for.
  void ComputeDiscIds();
  void ForgetDiscIds();
  // The disc facts read so far, forgotten when the table of contents is no longer the one they
  // were read with; false when there is no disc to ask (INVALIDOPERATION reported).
  bool DiscFactsReady();
  // The TOC entry of audio track `track` (1-based), or -1 after reporting INVALIDPARAM.
  int TocIndexOfTrack(int32_t track);
  // A CD-Text title or performer of an audio track (0: the disc), read once per disc.
  std::string CdTextOf(int32_t track, bool title);
  // Sectors before track 1 that a grab of "track 0" reads: only with wholeTrack set, and only
  // when the first track starts past sector 0.
  uint32_t HiddenTrackSectors() const;
  // Waits for the drive to answer ready: at most `tests` tests, `pauseMs` apart.
  void WaitUntilDriveReady(int tests, uint32_t pauseMs);
  // Destruction: an open track is given up without giving anything back (destruction does).
  void AbandonOpenTrack() noexcept;

  // The preset table: sets the read parameters of one preset.
  void ApplyPresetRow(int32_t preset);
  // A text setting as the control keeps it (at most 80 characters).
  static std::string KeepCddbText(const std::string& text);

  platform::Platform& platform_;
  disc::DiscAccess& disc_;
  MediaMonitorPointer& monitor_;
  EventSinks* sinks_ = nullptr;
  std::unique_ptr<logging::DiagnosticLog> log_;

  // ---- the state record: general fields ----
  disc::DriveList driveList{};
  int32_t driveCount = 0;
  int32_t driveIndex = 0;
  std::string currentDriveName;
  int32_t trackCount = 0;
  int32_t trackIndex = 0;
  bool scsiManagerLoaded = false;
  disc::CdHandle cdHandle = disc::kNoCdHandle;
  bool mediaChangeLock = false;
  int16_t mediaState = 0;  // MediaState
  // Also read by a CloseTrack on another thread while a ReadTrack runs.
  std::atomic<bool> grabActive{false};
  int32_t lastErrorNum = 0;
  uint32_t timerId = 0;
  uint32_t nextTimerId = 1;

  // ---- drive settings ----
  int32_t driveReadType = 0;
  int32_t driveSpeed = 0;
  int32_t driveSpinUpTime = 0;
  int32_t driveLockCDTrayDuringGrab = 0;
  int32_t grabUseExternalASPI = 0;

  // ---- grab settings and read parameters ----
  int16_t framesPerRead = 0;
  uint8_t overlapFrames = 0;
  uint8_t compareFrames = 0;
  int16_t syncMode = 0;
  int32_t grabModePreset = 0;
  int32_t grabOnErrorAction = 0;
  int32_t grabOnErrorRetries = 0;
  int32_t grabSafeMode = 0;
  int32_t sfmdGrabTime = 0;
  int32_t sfmdCoolDownTime = 0;

  // ---- disc refresh and track reader ----
  disc::CdToc toc{};  // the READ TOC reply as the drive sent it, read with LBA addresses
  std::vector<AudioTrack> audioTracks;  // at most disc::kMaxTocTrackEntries entries
  int32_t discLayoutCode = 0;
  uint32_t mciDeviceId = 0;
  bool mciOpen = false;
  // The open track, from OpenTrack to CloseTrack; a running ReadTrack holds it as well, so that
  // its buffers outlive a CloseTrack that arrives meanwhile.
  std::atomic<std::shared_ptr<TrackSession>> openTrack{nullptr};
  std::atomic<bool> cancelRequested{false};

  // ---- CDDB settings and results ----
  std::string cddbServerAddress;
  std::string cddbCGIScript;
  int32_t cddbServerHTTPPort = 0;
  std::string cddbAgentName;
  std::string cddbUserEMail;
  int32_t cddbWriteBack = 0;
  int32_t cddbTimeOut = 0;
  std::string cddbInfoArtist;
  std::string cddbInfoAlbum;
  std::string cddbInfoGenre;
  std::array<std::string, 99> cddbTrackTitles;
  int32_t cddbResultsValid = 0;
  bool cddbLookupOnline = false;  // GetCDDBInfo's working source: online, or cdplayer.ini
  cddb::CddbClient cddbClient;

  // ---- whole, offset-corrected grabs and their checksums ----
  int32_t wholeTrack = 0;
  int32_t readOffset = 0;  // samples; positive: the drive reads early
  int32_t overread = 0;
  // The checksums of the PCM the last file grab or track-reader read delivered.
  uint32_t lastGrabCRC32 = 0;
  uint32_t lastGrabAccurateRipV1 = 0;
  uint32_t lastGrabAccurateRipV2 = 0;
  uint32_t lastGrabAccurateRip450 = 0;

  // Per audio track: the AccurateRip sums of its last grab that delivered the whole track.
  struct TrackGrabSums {
    bool grabbed = false;
    uint32_t v1 = 0;
    uint32_t v2 = 0;
  };
  std::array<TrackGrabSums, disc::kMaxTocTrackEntries> trackGrabSums{};

  // ---- what the disc says about itself, for the TOC `factsToc` ----
  struct DiscFacts {
    std::optional<grab::GapReport> gaps;
    std::optional<std::string> catalog;
    std::optional<std::vector<std::string>> isrcs;  // per TOC entry
    std::optional<disc::CdText> cdText;
  };
  DiscFacts discFacts;
  disc::CdToc factsToc{};

  // ---- disc ids, AccurateRip settings and results ----
  cddb::DiscTocInfo discToc;  // the layout of the last refresh; no tracks before one
  cddb::AccurateRipIds accurateRipIds;
  std::string musicBrainzDiscId;
  std::string accurateRipServer;
  int32_t accurateRipPort = 0;
  int32_t accurateRipTimeOut = 0;
  enum class LookupState : uint8_t { NotLookedUp, NotInDatabase, Found };
  LookupState accurateRipState = LookupState::NotLookedUp;
  cddb::AccurateRipReply accurateRipReply;
};

// The module's one media-monitor pointer, which the timer procedure consults.
MediaMonitorPointer& ProcessMediaMonitor();

// The media-check timer procedure: runs the check of the control that holds the timer, and
// nothing when no control does.
void MediaCheckTimerProc(uint32_t timerId);

}  // namespace control
