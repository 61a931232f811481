// The ScsiManager: loading and unloading a variant, the entry points, and the completion pattern.
//
// A request sent to the ASPI library may still be running inside it when our 4000 ms wait gives
// up. The library then still owns the request block, the data buffer and the event it was given,
// and may write to them at any later moment. So the library never sees the caller's buffer: every
// request gets a block and a bounce buffer of its own on the heap, and the caller's buffer is
// written only once the request has finished. (The pass-through variant finishes every request
// before it returns, so it works in the caller's buffer directly.) A request whose wait ran out is
// parked, block, buffer and event together, and freed only when its event is found signalled
// (looked at before each new request and at unload). One that is still running at unload is
// abandoned for good, and the library is then left loaded: a small leak is better than a write into
// freed memory or a call into unmapped code.
#include "disc/scsi_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace disc {

struct ScsiManager::Request {
  aspi::SRB_ExecSCSICmd srb;
  std::vector<uint8_t> bounce;
  platform::EventHandle event = nullptr;
};

namespace {

// Placeholders stand in for a missing or incomplete library, so that every request fails with
// SS_NO_ASPI instead of calling through nothing.
constexpr uint32_t kPlaceholderSupportInfo = aspi::SS_NO_ASPI;

// Requests abandoned while still running inside a library. Never destroyed: the library may
// write into them for as long as the process lives.
template <typename T>
std::vector<std::unique_ptr<T>>& AbandonedRequests() {
  static auto* list = new std::vector<std::unique_ptr<T>>;
  return *list;
}

}  // namespace

ScsiManager::ScsiManager(platform::Platform& platform)
    : platform_(platform), passThrough_(platform.devices, platform.system) {}

ScsiManager::~ScsiManager() {
  ReapParkedRequests();
  const bool stillRunning = !parked_.empty();
  for (auto& request : parked_) AbandonedRequests<Request>().push_back(std::move(request));
  parked_.clear();
  if (aspiLibrary_ != nullptr && !stillRunning) platform_.libraries.Free(aspiLibrary_);
}

int ScsiManager::GetPlatformGeneration() {
  std::optional<platform::OsVersion> version = platform_.system.Version(true);
  if (!version) version = platform_.system.Version(false);
  if (!version) return 0;
  const char servicePack = version->csdVersion.size() >= 2 ? version->csdVersion[1] : '\0';
  if (version->platformId == platform::kPlatformWin32Windows) {
    if (version->major != 4) return 0;
    switch (version->minor) {
      case 0:
        std::fputs("Microsoft Windows 95 ", stdout);
        return servicePack == 'C' ? 1 : 0;
      case 10:
        std::fputs("Microsoft Windows 98 ", stdout);
        return servicePack == 'A' ? 2 : 0;
      case 90:
        return 3;
      default:
        return 0;
    }
  }
  if (version->platformId == platform::kPlatformWin32Nt) {
    if (version->major <= 4) return 4;
    if (version->major == 5 && version->minor == 0) return 5;
    if (version->major == 5 && version->minor == 1) return 6;
    // Every later NT version has the pass-through interface too.
    return 7;
  }
  return 0;
}

void ScsiManager::ReleaseLibrary() {
  ClearLibraryEntries();
  ReapParkedRequests();
  if (parked_.empty()) {
    platform_.libraries.Free(aspiLibrary_);
  } else {
    for (auto& pending : parked_) AbandonedRequests<Request>().push_back(std::move(pending));
    parked_.clear();
  }
  aspiLibrary_ = nullptr;
}

void ScsiManager::InstallPlaceholders() {
  supportInfo_ = Entry::Placeholder;
  send_ = Entry::Placeholder;
}

void ScsiManager::ClearLibraryEntries() {
  supportInfo_ = Entry::None;
  send_ = Entry::None;
  librarySupportInfo_ = nullptr;
  librarySend_ = nullptr;
  std::fill(std::begin(libraryExtras_), std::end(libraryExtras_), nullptr);
}

int ScsiManager::ManageScsiManager(int request, int useExternalAspi) {
  if (request == 1) {
    if (managerLoaded_) {
      // Another control's manager: this one joins it as it is, without touching the drives.
      ++users_;
      return 1;
    }
    healthy_ = false;
    passThrough_.ForgetInitialised();
    // Only an incomplete library outlives a failed load; every path below installs new entry
    // points, so nothing calls into it once it is freed here.
    if (aspiLibrary_ != nullptr) ReleaseLibrary();
    aspiLibrary_ = nullptr;

    if (useExternalAspi == 0 && GetPlatformGeneration() >= 4 &&
        passThrough_.PassThroughInit() >= 1) {
      supportInfo_ = Entry::PassThrough;
      send_ = Entry::PassThrough;
      healthy_ = true;
      managerLoaded_ = true;
      users_ = 1;
      return 1;
    }

    // Through the seam only: the system's loader there searches the application's and the
    // system's folders, never the current directory.
    aspiLibrary_ = platform_.libraries.Load(kAspiLibraryName);
    if (aspiLibrary_ == nullptr) {
      layerLastError_ = kErrLibraryLoad;
      InstallPlaceholders();
      return 0;
    }
    platform::Libraries& libraries = platform_.libraries;
    void* supportInfo = libraries.Symbol(aspiLibrary_, "GetASPI32SupportInfo");
    void* send = libraries.Symbol(aspiLibrary_, "SendASPI32Command");
    libraryExtras_[0] = libraries.Symbol(aspiLibrary_, "GetASPI32Buffer");
    libraryExtras_[1] = libraries.Symbol(aspiLibrary_, "FreeASPI32Buffer");
    libraryExtras_[2] = libraries.Symbol(aspiLibrary_, "TranslateASPI32Address");
    libraryExtras_[3] = libraries.Symbol(aspiLibrary_, "GetASPI32DLLVersion");
    librarySupportInfo_ = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(supportInfo);
    librarySend_ = reinterpret_cast<aspi::SendASPI32CommandFn>(send);
    supportInfo_ = supportInfo != nullptr ? Entry::Library : Entry::Placeholder;
    send_ = send != nullptr ? Entry::Library : Entry::Placeholder;
    if (supportInfo == nullptr || send == nullptr) {
      // The placeholders stand in for the missing entry point only; the one the library has
      // still answers, so the library stays mapped until the next load or the end.
      layerLastError_ = supportInfo == nullptr ? kErrNoSupportInfo : kErrNoSendCommand;
      return 0;
    }
    healthy_ = true;
    managerLoaded_ = true;
    users_ = 1;
    return 1;
  }

  if (request == 0) {
    if (!managerLoaded_) return 0;
    if (users_ > 1) {
      // Others still send commands through it.
      --users_;
      return 1;
    }
    healthy_ = false;
    if (GetPlatformGeneration() >= 4 && useExternalAspi == 0) passThrough_.PassThroughShutdown();
    if (aspiLibrary_ != nullptr) ReleaseLibrary();
    managerLoaded_ = false;
    users_ = 0;
    healthy_ = false;
    return 1;
  }
  return 0;
}

int ScsiManager::IsScsiManagerHealthy() {
  if (GetPlatformGeneration() >= 4) return 1;
  return healthy_ ? 1 : 0;
}

uint32_t ScsiManager::GetASPI32SupportInfo() {
  switch (supportInfo_) {
    case Entry::Library:
      return librarySupportInfo_();
    case Entry::PassThrough:
      return passThrough_.GetASPI32SupportInfo();
    case Entry::Placeholder:
    case Entry::None:
      break;
  }
  return kPlaceholderSupportInfo;
}

uint32_t ScsiManager::SendASPI32Command(void* requestBlock) {
  switch (send_) {
    case Entry::Library:
      return librarySend_(requestBlock);
    case Entry::PassThrough:
      return passThrough_.SendASPI32Command(requestBlock);
    case Entry::Placeholder:
      if (requestBlock == nullptr) return aspi::SS_NO_ASPI;
      static_cast<aspi::SRB_Header*>(requestBlock)->SRB_Status = aspi::SS_NO_ASPI;
      return aspi::SS_NO_ASPI;
    case Entry::None:
      break;
  }
  // Nothing installed: the request fails without reaching a drive.
  if (requestBlock == nullptr) return aspi::SS_ERR;
  static_cast<aspi::SRB_Header*>(requestBlock)->SRB_Status = aspi::SS_ERR;
  return aspi::SS_ERR;
}

void ScsiManager::ReapParkedRequests() {
  std::erase_if(parked_, [this](const std::unique_ptr<Request>& request) {
    if (!platform_.events.Wait(request->event, 0)) return false;
    platform_.events.Close(request->event);
    return true;
  });
}

uint8_t ScsiManager::IssueCommand(const DeviceAddress& address, uint8_t flags, const uint8_t* cdb,
                                  uint8_t cdbLength, uint8_t* data, uint32_t dataLength,
                                  bool recordFailure, IssueTrace trace) {
  ReapParkedRequests();
  auto request = std::make_unique<Request>();
  aspi::SRB_ExecSCSICmd& srb = request->srb;
  std::memset(&srb, 0, sizeof srb);

  uint8_t status = aspi::SS_ERR;
  request->event = platform_.events.Create();
  if (request->event != nullptr) {
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = address.adapter;
    srb.SRB_Target = address.target;
    srb.SRB_Lun = address.lun;
    srb.SRB_Flags = flags;
    if (data != nullptr && dataLength > 0) {
      // Only the library can keep a request past its wait. Everything else is done with the
      // buffer when the call returns, so it gets the caller's own and saves two copies a read.
      if (send_ == Entry::Library) {
        request->bounce.assign(data, data + dataLength);
        srb.SRB_BufPointer = request->bounce.data();
      } else {
        srb.SRB_BufPointer = data;
      }
      srb.SRB_BufLen = dataLength;
    }
    srb.SRB_SenseLen = aspi::SENSE_LEN;
    srb.SRB_CDBLen = cdbLength;
    std::memcpy(srb.CDBByte, cdb, std::min<size_t>(cdbLength, sizeof srb.CDBByte));
    srb.SRB_PostProc = request->event;

    platform_.events.Reset(request->event);
    if (trace == IssueTrace::Logged) LayerLog("SendASPI32Command");
    const uint32_t sent = SendASPI32Command(&srb);
    if (trace == IssueTrace::Logged) LayerLog("Check returned state");
    bool finished = true;
    if ((sent & 0xFF) == aspi::SS_PENDING) {
      if (trace == IssueTrace::Logged) LayerLog("Wait for single object");
      finished = platform_.events.Wait(request->event, kCommandWaitMs);
    }
    if (finished) {
      status = srb.SRB_Status;
      if (!request->bounce.empty()) std::memcpy(data, request->bounce.data(), dataLength);
      platform_.events.Close(request->event);
    } else {
      // Still the library's: the block may not even be read any more.
      status = aspi::SS_PENDING;
      parked_.push_back(std::move(request));
    }
  }
  if (status != aspi::SS_COMP && recordFailure) RecordRequestFailure(status);
  return status;
}

void ScsiManager::LayerLog(const char* text) {
  if (layerLogFile_ == platform::kNoFile || layerLogFile_ == platform::kInvalidFile) return;
  platform_.files.Write(layerLogFile_, text, std::strlen(text));
  platform_.files.Write(layerLogFile_, "\r\n", 2);
  platform_.files.Flush(layerLogFile_);
}

}  // namespace disc
