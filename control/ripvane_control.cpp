// RipvaneControl: construction and destruction, the shared operations, the error and event
// model, and the member skeleton that every member runs through.
#include "control/ripvane_control.h"

#include <cstring>

#include "contract/contract_constants.h"
#include "log/diagnostic_log.h"

namespace control {
namespace {

// The CDDB client's defaults; the address and the e-mail are ours to choose.
constexpr const char* kDefaultCddbServer = "gnudb.gnudb.org";
constexpr const char* kDefaultCddbScript = "/~cddb/cddb.cgi";
// A build setting: RIPVANE_CDDB_USER_EMAIL in the root CMakeLists.txt.
constexpr const char* kDefaultCddbUserEMail = RIPVANE_CDDB_USER_EMAIL;
constexpr const char* kDefaultCddbAgent = "KestrinRipvane 1.06";
constexpr int32_t kDefaultCddbPort = 80;
constexpr int32_t kDefaultCddbTimeOut = 4000;
// The AccurateRip database's own server; the time-out is the CDDB lookup's.
constexpr const char* kDefaultAccurateRipServer = "www.accuraterip.com";
constexpr int32_t kDefaultAccurateRipPort = 80;

constexpr uint32_t kReloadPauseMs = 500;

const std::string kMemberSeparator(64, '_');

}  // namespace

RipvaneControl::RipvaneControl(const ControlServices& services, EventSinks* sinks)
    : platform_(services.platform),
      disc_(services.disc),
      monitor_(services.monitor),
      sinks_(sinks),
      cddbClient(services.cddb, services.disc, services.platform.sockets, services.platform.profile,
                 services.platform.clock) {
  Member([&] {
    OpenLog();
    // The natural extent is the COM layer's; the process heap is the C++ allocator.
    LogLine("Ripvane Constructor");
    LogLine("Get Heap pointer...");
    ResetStateRecord();
    LogLine("Load SCSI Manager, external ASPI = FALSE");
    LoadScsiManager();
    BuildDriveList();
    SetCddbDefaults();
    TakeOverMediaMonitor();
    SetGrabDefaults();
    LogLine("Set internal check media timer");
    nextTimerId = 1;
    ArmMediaCheckTimer();
    cdHandle = disc::kNoCdHandle;
    LogLine("Ripvane Constructor end");
    LogLine("");
  });
}

// The log setting is read once per control, and the log opened.
void RipvaneControl::OpenLog() {
  log_ = std::make_unique<logging::DiagnosticLog>(platform_.clock, platform_.files,
                                                  platform_.logSetting, &disc_);
  log_->ReadLogMode();
  log_->OpenLog();
}

void RipvaneControl::ResetStateRecord() {
  LogLine("Set internal variables");
  driveIndex = 0;
  driveCount = 0;
  trackIndex = 0;
  trackCount = 0;
  currentDriveName.clear();
  driveReadType = disc::CDRT_ANY;
  driveSpeed = 32;
  cdHandle = disc::kNoCdHandle;
  scsiManagerLoaded = false;
  mciOpen = false;
  grabUseExternalASPI = 0;
}

// The list is built once and never again. No sink can be connected yet, so a missing drive is
// only stored.
void RipvaneControl::BuildDriveList() {
  LogLine("Get Drive list");
  driveList = disc::DriveList{};
  disc_.EnumerateDrives(driveList);
  driveCount = driveList.count > disc::kMaxDrives ? disc::kMaxDrives : driveList.count;
  LogLineNum("Found Drives: ", driveCount);
  if (driveCount == 0) {
    lastErrorNum = INPDRIVER;
  } else {
    lastErrorNum = NOERRORS;
    LogLine("Set curent Drive num in 1");
    put_driveNum(1);
  }
}

void RipvaneControl::SetCddbDefaults() {
  LogLine("Set CDDB default parameters");
  cddbServerAddress = kDefaultCddbServer;
  cddbCGIScript = kDefaultCddbScript;
  cddbUserEMail = kDefaultCddbUserEMail;
  cddbAgentName = kDefaultCddbAgent;
  cddbServerHTTPPort = kDefaultCddbPort;
  cddbWriteBack = 1;
  cddbTimeOut = kDefaultCddbTimeOut;
  cddbClient.SetOption(cddb::CddbOption::ServerHost, cddbServerAddress);
  cddbClient.SetOption(cddb::CddbOption::CgiScript, cddbCGIScript);
  cddbClient.SetOption(cddb::CddbOption::UserEMail, cddbUserEMail);
  cddbClient.SetOption(cddb::CddbOption::AgentName, cddbAgentName);
  cddbClient.SetOption(cddb::CddbOption::HttpPort, cddbServerHTTPPort);
  cddbClient.SetOption(cddb::CddbOption::WriteBack, cddbWriteBack);
  cddbInfoArtist.clear();
  cddbInfoAlbum.clear();
  cddbInfoGenre.clear();
  for (auto& title : cddbTrackTitles) title.clear();
  cddbResultsValid = 0;
  driveLockCDTrayDuringGrab = 1;
}

// Each new control takes the monitor over; only the newest is watched.
void RipvaneControl::TakeOverMediaMonitor() {
  monitor_.Point(this);
  mediaChangeLock = false;
  grabActive = false;
}

void RipvaneControl::SetGrabDefaults() {
  LogLine("Set default grab Mode Preset in BURST COPY");
  grabModePreset = BURST;
  framesPerRead = 26;
  overlapFrames = 0;
  compareFrames = 0;
  syncMode = 0;
  grabOnErrorRetries = 20;
  driveSpinUpTime = 1000;
  driveSpeed = 32;
  LogLine("BURST");
  grabOnErrorAction = CUT;
  grabSafeMode = 1;
  sfmdGrabTime = 900000;
  sfmdCoolDownTime = 60000;
  // Whole tracks, the read offset and the AccurateRip lookup start as a control without them
  // behaved; setting them writes nothing to the log, so that the log stays as it was.
  wholeTrack = 0;
  readOffset = 0;
  overread = 0;
  accurateRipServer = kDefaultAccurateRipServer;
  accurateRipPort = kDefaultAccurateRipPort;
  accurateRipTimeOut = kDefaultCddbTimeOut;
}

RipvaneControl::~RipvaneControl() {
  Member([&] {
    // Keeps the timer procedure and the guarded setters out from here on.
    grabActive = true;
    // A track the host left open: the steps below give back what it held.
    AbandonOpenTrack();
    LogLine("Ripvane Destructor");
    StopMediaMonitor();
    RestoreDrive();
    CheckScsiManager();
    ReleaseCdHandle();
    CheckScsiManager();
    UnloadScsiManager();
    LogLine("Ripvane Destructor end");
    if (log_) log_->CloseLog();
  });
}

// The module's pointer must not outlive this control.
void RipvaneControl::StopMediaMonitor() {
  LogLine("Free internal check media timer");
  KillMediaCheckTimer();
  monitor_.Withdraw(this);
}

// Leaves the drive at full speed and its tray unlocked; results do not matter now.
void RipvaneControl::RestoreDrive() {
  LogLine("Restore CD Speed (Set Max Read Speed)...");
  CheckScsiManager();
  if (mediaState == NoMedia) return;
  CheckScsiManager();
  disc_.SetCdSpeed(cdHandle, kMaxReadSpeedKbps);
  if (driveLockCDTrayDuringGrab != 0) {
    LogLine("Restore Drive UnLock State...");
    CheckScsiManager();
    disc_.LockMedium(cdHandle, 0);
  }
}

void RipvaneControl::SetEventSinks(EventSinks* sinks) { sinks_ = sinks; }

// ---- the member skeleton ----

void RipvaneControl::LogCaught(const char* what) noexcept {
  try {
    LogLine(std::string("Exception caught, member left: ") + (what != nullptr ? what : "unknown"));
  } catch (...) {
    // Not even the line could be written; the member returns all the same.
  }
}

bool RipvaneControl::PassGuards(GrabGuard grab) {
  if (grab == GrabGuard::IgnoreFirst && grabActive) return false;
  if (mediaChangeLock) {
    ReportError(INVALIDOPERATION);
    return false;
  }
  if (grab == GrabGuard::IgnoreAfterLock && grabActive) return false;
  if (grab == GrabGuard::Refuse && grabActive) {
    ReportError(INVALIDOPERATION);
    return false;
  }
  return true;
}

// ---- shared operations ----

void RipvaneControl::LogMemberStart(const std::string& title) {
  LogLine(kMemberSeparator);
  LogLine(title);
  LogLine("");
}

void RipvaneControl::LogMemberStart(const std::string& title, int32_t number) {
  LogLine(kMemberSeparator);
  LogLineNum(title, number);
  LogLine("");
}

void RipvaneControl::LogMemberEnd(const std::string& completion, bool flush) {
  LogLine("");
  LogLine(completion);
  LogLine(kMemberSeparator);
  if (flush) FlushLog();
}

bool RipvaneControl::ReopenDriveAccess(uint32_t pauseMs, std::optional<int32_t> noManagerError,
                                       std::optional<int32_t> noHandleError) {
  ReleaseCdHandle();
  UnloadScsiManager();
  if (pauseMs != 0) platform_.clock.Sleep(pauseMs);
  LoadScsiManager();
  if (!scsiManagerLoaded && noManagerError) {
    ReportError(*noManagerError);
    return false;
  }
  CreateCdHandle();
  if (cdHandle != disc::kNoCdHandle) return true;
  if (noHandleError) ReportError(*noHandleError);
  return false;
}

void RipvaneControl::LoadScsiManager() {
  if (scsiManagerLoaded) return;
  LogLine("Load SCSI Manager");
  scsiManagerLoaded = disc_.ManageScsiManager(1, grabUseExternalASPI) != 0;
}

void RipvaneControl::UnloadScsiManager() {
  if (!scsiManagerLoaded) return;
  LogLine("UnloadSCSI Manager");
  disc_.ManageScsiManager(0, grabUseExternalASPI);
  scsiManagerLoaded = false;
}

void RipvaneControl::CreateCdHandle() {
  LogLine("Create CD Handle");
  if (!scsiManagerLoaded) return;
  // driveIndex always lies inside the list (clamped by driveNum); with no drives it names the
  // empty first record, which no drive answers to.
  const disc::DriveRecord& drive = driveList.drives[driveIndex];
  disc::CdHandleRequest request;
  request.adapter = drive.adapter;
  request.target = drive.target;
  request.lun = drive.lun;
  request.readType = static_cast<uint8_t>(driveReadType & 0xFF);
  request.compareFrames = compareFrames;
  request.overlapFrames = overlapFrames;
  cdHandle = disc_.OpenCdHandle(&request);
}

void RipvaneControl::ReleaseCdHandle() {
  LogLine("Release CD Handle");
  if (cdHandle != disc::kNoCdHandle) disc_.CloseCdHandle(cdHandle);
  cdHandle = disc::kNoCdHandle;
}

void RipvaneControl::CheckScsiManager() {
  if (disc_.IsScsiManagerHealthy() != 0) return;
  LogLine("Pointers error! ReLoad Manager.");
  ReloadScsiManager();
}

void RipvaneControl::ReloadScsiManager() {
  // Without the grab's own tray lock, the tray is held shut across the reload so that the disc
  // cannot leave while no handle watches it.
  if (driveLockCDTrayDuringGrab == 0) disc_.LockMedium(cdHandle, 1);
  if (!ReopenDriveAccess(kReloadPauseMs, std::nullopt, std::nullopt)) {
    LogLine("Reload Manager Failed!");
  }
  if (driveLockCDTrayDuringGrab == 0) disc_.LockMedium(cdHandle, 0);
}

bool RipvaneControl::TestDriveReady() {
  LogLine("Test Drive Ready");
  CheckScsiManager();
  return cdHandle != disc::kNoCdHandle && disc_.TestUnitReady(cdHandle) == disc::kCommandComplete;
}

void RipvaneControl::ReportError(int32_t code) {
  // Stored first: a sink that reads LastErrorNum from its handler sees the code.
  lastErrorNum = code;
  FireError(code);
}

void RipvaneControl::Fire(EventId id, const EventArgument& argument) {
  if (sinks_ == nullptr) return;
  try {
    sinks_->Fire(id, argument);
  } catch (...) {
    // A sink's failure is its own; the member that fired carries on.
  }
}

void RipvaneControl::FireError(int32_t code) {
  Fire(EventId::Error, {EventArgument::Kind::I4, code});
}

void RipvaneControl::FireGrabBlock(int32_t percent) {
  Fire(EventId::GrabBlock, {EventArgument::Kind::I4, percent});
}

void RipvaneControl::FireEndReadTrack(int32_t result) {
  // Passed as a 16-bit integer, not as a boolean: true arrives as 1.
  Fire(EventId::EndReadTrack,
       {EventArgument::Kind::I2, static_cast<int16_t>(static_cast<uint16_t>(result & 0xFFFF))});
}

void RipvaneControl::FireCDDBQueryStatus(int32_t status) {
  Fire(EventId::CDDBQueryStatus, {EventArgument::Kind::I4, status});
}

void RipvaneControl::FireGrabRetry() { Fire(EventId::GrabRetry, {}); }

void RipvaneControl::FireMediaChange() { Fire(EventId::MediaChange, {}); }

// ---- log ----

void RipvaneControl::LogLine(const std::string& text) {
  if (log_) log_->LogLine(text);
}

void RipvaneControl::LogLineNum(const std::string& text, int32_t number) {
  if (log_) log_->LogLineNum(text, number);
}

void RipvaneControl::FlushLog() {
  if (log_) log_->FlushLog();
}

// ---- Status and LastErrorNum ----

void RipvaneControl::get_Status(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = grabActive;
  });
}

void RipvaneControl::get_LastErrorNum(int32_t* value) {
  Member([&] {
    // Under the lock this reports (and so stores) INVALIDOPERATION and hands nothing out.
    if (!PassGuards(GrabGuard::None)) return;
    *value = lastErrorNum;
  });
}

}  // namespace control
