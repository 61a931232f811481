#pragma once
// The command transport of the disc layer: the ASPI library loaded at run time, or the built-in
// pass-through variant, behind the same two entry points; the completion pattern every command
// goes through; the layer's failure reason and log lines.
#include <cstdint>
#include <memory>
#include <vector>

#include "disc/aspi.h"
#include "disc/pass_through_layer.h"
#include "platform/platform.h"

namespace disc {

// Adapter, target and LUN of a drive, as a handle or a drive record carries them.
struct DeviceAddress {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
};

// layerLastError values.
constexpr int32_t kErrLibraryLoad = -1;
constexpr int32_t kErrNoSupportInfo = -2;
constexpr int32_t kErrNoSendCommand = -3;
constexpr int32_t kErrRequestFailed = -4;
constexpr int32_t kErrBufferTooSmall = -6;
constexpr int32_t kErrBadHandle = -7;
constexpr int32_t kErrNoFreeHandle = -8;
constexpr int32_t kErrNotCdRom = -10;
constexpr int32_t kErrAlreadyOpen = -12;
constexpr int32_t kErrNoRequest = -13;
constexpr int32_t kErrBadRequest = -14;
constexpr int32_t kErrNoOverlap = -15;

constexpr uint32_t kCommandWaitMs = 4000;
constexpr char kAspiLibraryName[] = "WNASPI32.DLL";

// What the trace of IssueCommand writes: the READ CD command logs around its request.
enum class IssueTrace : uint8_t { Quiet, Logged };

class ScsiManager {
 public:
  explicit ScsiManager(platform::Platform& platform);
  ~ScsiManager();
  ScsiManager(const ScsiManager&) = delete;
  ScsiManager& operator=(const ScsiManager&) = delete;

  // Load (1) or unload (0). The manager is shared by every control of the process: a load
  // while one is loaded joins it (whichever variant it is) and an unload lets go of it; only
  // the last unload takes it down, so one control's reload never pulls it from under another.
  // An unload with nothing loaded is refused.
  int ManageScsiManager(int request, int useExternalAspi);
  int IsScsiManagerHealthy();
  void SetLayerLogFile(platform::FileHandle file) { layerLogFile_ = file; }
  int GetPlatformGeneration();

  // The entry points of whatever is installed.
  uint32_t GetASPI32SupportInfo();
  uint32_t SendASPI32Command(void* requestBlock);
  bool HasSendCommand() const { return send_ != Entry::None; }

  // One command block through the completion pattern; returns the final SRB_Status.
  // `recordFailure` false: the failure is not recorded (TEST UNIT READY, READ TRACK INFORMATION).
  uint8_t IssueCommand(const DeviceAddress& address, uint8_t flags, const uint8_t* cdb,
                       uint8_t cdbLength, uint8_t* data, uint32_t dataLength,
                       bool recordFailure = true, IssueTrace trace = IssueTrace::Quiet);

  void LayerLog(const char* text);

  int32_t LayerLastError() const { return layerLastError_; }
  void SetLayerLastError(int32_t value) { layerLastError_ = value; }
  uint8_t LastRequestStatus() const { return lastRequestStatus_; }
  void RecordRequestFailure(uint8_t status) {
    layerLastError_ = kErrRequestFailed;
    lastRequestStatus_ = status;
  }

  bool ManagerLoaded() const { return managerLoaded_; }
  // How many loads the loaded manager serves; 0 while none is loaded.
  int Users() const { return users_; }
  bool Healthy() const { return healthy_; }
  void SetHealthy(bool value) { healthy_ = value; }
  bool AspiLibraryLoaded() const { return aspiLibrary_ != nullptr; }
  PassThroughLayer& PassThrough() { return passThrough_; }
  // Requests the ASPI library still holds after their wait ran out.
  size_t ParkedRequestCount() const { return parked_.size(); }

 private:
  enum class Entry : uint8_t { None, Library, PassThrough, Placeholder };
  struct Request;

  void InstallPlaceholders();
  void ClearLibraryEntries();
  // Frees the library, unless a request it never finished may still write into what it holds.
  void ReleaseLibrary();
  void ReapParkedRequests();

  platform::Platform& platform_;
  PassThroughLayer passThrough_;
  bool managerLoaded_ = false;
  int users_ = 0;
  bool healthy_ = false;
  platform::LibraryModule aspiLibrary_ = nullptr;
  Entry supportInfo_ = Entry::None;
  Entry send_ = Entry::None;
  aspi::GetASPI32SupportInfoFn librarySupportInfo_ = nullptr;
  aspi::SendASPI32CommandFn librarySend_ = nullptr;
  // Looked up like the two above but never called; kept only so the load reads like the
  // library's published interface.
  void* libraryExtras_[4] = {};
  int32_t layerLastError_ = 0;
  uint8_t lastRequestStatus_ = 0;
  platform::FileHandle layerLogFile_ = platform::kNoFile;
  std::vector<std::unique_ptr<Request>> parked_;
};

}  // namespace disc
