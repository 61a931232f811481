#pragma once
// RipvaneControl: the one state record of a control and its members, in the order of the
// automation contract. The core speaks int32_t, int16_t (VARIANT_BOOL: -1/0), std::string (8-bit
// text in the system's code page) and std::vector<int16_t>; the COM server and the native
// dispatch convert at their boundary. Every member "returns S_OK": failures are reported through
// LastErrorNum and the Error event.
#include <cstdint>
#include <string>
#include <vector>

#include "control/events.h"
#include "disc/disc_access.h"
#include "platform/platform.h"

namespace control {

class RipvaneControl;

// The process-wide pointer through which the media-check timer finds its control.
class MediaMonitorPointer {
 public:
  void Point(RipvaneControl* control) { current_ = control; }
  // Called by a control's destruction: the pointer never outlives the control it names.
  void Withdraw(RipvaneControl* control) {
    if (current_ == control) current_ = nullptr;
  }
  RipvaneControl* Current() const { return current_; }

 private:
  RipvaneControl* current_ = nullptr;
};

// What a control is built on: the platform seam and the process-wide objects of the module.
struct ControlServices {
  platform::Platform& platform;
  disc::DiscAccess& disc;
  MediaMonitorPointer& monitor;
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

  // What the media-check timer procedure runs for the control the process-wide pointer names.
  void OnMediaCheckTimer();

  // ---- everything below is the control's own: state record, shared operations, log ----
 private:
  // (filled in by the control's implementation)
};

}  // namespace control
