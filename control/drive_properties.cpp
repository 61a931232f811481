// The drive and track properties, Status's neighbours, and Eject.
#include <cstring>

#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "platform/mul_div.h"

namespace control {
namespace {

// The name field is a fixed-size array that may be filled to its last byte with no terminator, so
// strnlen bounds the scan to the field instead of relying on a closing zero.
std::string DriveName(const disc::DriveRecord& drive) {
  return std::string(drive.name, strnlen(drive.name, sizeof(drive.name)));
}

// The speed factors a drive is asked for: 1, 2, 4, then multiples of 4 up to 64.
int32_t KeptSpeed(int32_t value) {
  // Zero and negative requests end up as 1 as well, so the result is at least 1.
  if (value <= 1) return 1;
  // Clearing the low bit leaves 2 and 4 alone and turns 3 into 2.
  if (value <= 4) return value & ~1;
  // Rounds down to a multiple of 4: 7 becomes 4 and 63 becomes 60. There is no upper limit here;
  // put_driveSpeed cuts off values above 64 before calling.
  return value & ~3;
}

}  // namespace

// Drives are counted from 1 for the caller and from 0 in driveIndex. When the guards refuse,
// *value is not written, and the other getters here behave the same way.
void RipvaneControl::get_driveNum(int32_t* value) {
  Member([&] {
    LogLine("GetDriveNum Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = driveIndex + 1;
    LogLine("GetDriveNum Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_driveNum(int32_t value) {
  Member([&] {
    LogLineNum("PutDriveNum Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    // The upper limit is applied before the lower one so that an empty drive list still gives a
    // valid number. With two drives, 5 becomes 2 (index 1) and 0 becomes 1 (index 0); with none, 5
    // becomes 0 and then 1.
    int32_t number = value > driveCount ? driveCount : value;
    if (number < 1) number = 1;
    driveIndex = number - 1;
    LogLineNum("Drive Num Set in:", driveIndex);
    // With no drives driveIndex is 0 and driveCount is 0, so the test keeps the list from being
    // read and the name becomes empty.
    currentDriveName = driveIndex < driveCount ? DriveName(driveList.drives[driveIndex]) : "";
    LogLine("PutDriveNum Property End.");
    LogLine("");
  });
}

void RipvaneControl::get_driveCount(int32_t* value) {
  Member([&] {
    LogLine("GetDriveCount Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = driveCount;
    LogLine("GetDrivecount Property End");
    LogLine("");
  });
}

void RipvaneControl::get_driveName(std::string* value) {
  Member([&] {
    LogLine("GetDriveName Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = currentDriveName;
    LogLine("Drive:");
    LogLine(currentDriveName);
    LogLine("GetDriveName Property End");
    LogLine("");
  });
}

void RipvaneControl::get_driveLetter(std::string* value) {
  Member([&] {
    LogLine("GetDriveLetter Property");
    if (!PassGuards(GrabGuard::None)) return;
    LogLineNum("Found volume letter, associated with Drive Num:", driveIndex + 1);
    // The braces choose the character-list constructor, giving two characters such as "D:". With
    // parentheses the letter would be taken as a repeat count for the colon.
    const std::string result{DriveLetter(), ':'};
    *value = result;
    LogLine("Letter:");
    LogLine(result);
    LogLine("GetDriveLetter Property End.");
    LogLine("");
  });
}

char RipvaneControl::DriveLetter() const {
  // The n-th CD-ROM volume in letter order is taken to be drive n; short of volumes, Z.
  int32_t found = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // The && makes found count CD-ROM volumes alone. With driveIndex 1 and CD-ROMs at D and F, D
    // brings found to 1 and the search goes on; F brings it to 2 and is returned.
    if (platform_.devices.DriveType(letter) == platform::kDriveCdRom && ++found == driveIndex + 1) {
      return letter;
    }
  }
  return 'Z';
}

void RipvaneControl::get_driveReadType(int32_t* value) {
  Member([&] {
    LogLine("GetDriveReadType Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = driveReadType;
    LogLine("GetDriveReadType Property End");
    LogLine("");
  });
}

void RipvaneControl::put_driveReadType(int32_t value) {
  Member([&] {
    LogLineNum("PutDriveReadType Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    // The old handle is given up before the type changes and a new one is made after it, so no
    // handle outlives the read type it was created under.
    ReleaseCdHandle();
    driveReadType = value;
    LogLineNum("New Read Type: ", driveReadType);
    CreateCdHandle();
    LogLine("PutDriveReadType Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_driveSpeed(int32_t* value) {
  Member([&] {
    LogLine("GetDriveSpeed Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = driveSpeed;
    LogLine("GetDriveSpeed Property end");
    LogLine("");
  });
}

// Stores the speed without sending anything to the drive; OpenTrack and GrabTrackToFile pass it to
// SetCdSpeed when they start.
void RipvaneControl::put_driveSpeed(int32_t value) {
  Member([&] {
    LogLineNum("PutDriveSpeed Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreFirst)) return;
    // KeptSpeed would let 100 through unchanged, so the upper limit has to be applied first.
    if (value > 64) {
      driveSpeed = 64;
      return;
    }
    driveSpeed = KeptSpeed(value);
    LogLineNum("New drive speed is: ", driveSpeed);
    LogLine("PutDriveSpeed Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_driveSpinUpTime(int32_t* value) {
  Member([&] {
    LogLine("GetDriveSpinUpTime Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = driveSpinUpTime;
    LogLine("GetDriveSpinUpTime Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_driveSpinUpTime(int32_t value) {
  Member([&] {
    LogLineNum("PutDriveSpinUpTime Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    // Kept within 0 to 600000: -5 becomes 0 and 700000 becomes 600000.
    driveSpinUpTime = value < 0 ? 0 : (value > 600000 ? 600000 : value);
    LogLineNum("New drive spin up time set in: ", driveSpinUpTime);
    LogLine("PutDriveSpinUpTime Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_driveLockCDTrayDuringGrab(int16_t* value) {
  Member([&] {
    LogLine("GetDriveLockCDTrayDuringGrab Property.");
    if (!PassGuards(GrabGuard::None)) return;
    *value = AsVariantBool(driveLockCDTrayDuringGrab);
    LogLine("GetDriveLockCDTrayDuringGrab Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_driveLockCDTrayDuringGrab(int16_t value) {
  Member([&] {
    LogLineNum("PutDriveLockCDTrayDuringGrab Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    // OpenTrack and GrabTrackToFile test this as they start. Their GrabSession remembers whether
    // it locked the tray, so a later change of the setting does not affect the unlocking.
    driveLockCDTrayDuringGrab = FromVariantBool(value);
    LogLine("PutDriveLockCDTrayDuringGrab Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_grabUseExternalASPI(int16_t* value) {
  Member([&] {
    LogLine("GetGrabUseExtrnalASPI Property.");
    if (!PassGuards(GrabGuard::None)) return;
    *value = AsVariantBool(grabUseExternalASPI);
    LogLine("GetGrabUseExternalASPI Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_grabUseExternalASPI(int16_t value) {
  Member([&] {
    LogLine("PutGrabUseExternalASPI Property");
    if (!PassGuards(GrabGuard::IgnoreFirst)) return;
    // The manager goes with the setting it was loaded under; the drive list stays as found.
    ReleaseCdHandle();
    UnloadScsiManager();
    // Cleared before the load rather than after it, so that the reset cannot wipe out an error
    // recorded while loading.
    lastErrorNum = NOERRORS;
    grabUseExternalASPI = FromVariantBool(value);
    LoadScsiManager();
    // After a failed load no handle is created here; ReadTrack tries the load and the handle again
    // when either is missing.
    if (scsiManagerLoaded) CreateCdHandle();
    LogLine("PutGrabUseExternalASPI Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_trackNum(int32_t* value) {
  Member([&] {
    LogLine("GetTrarckNum Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = trackIndex + 1;
    LogLineNum("Track Num is:", trackIndex + 1);
    LogLine("GetTrackNum Property end");
    LogLine("");
  });
}

void RipvaneControl::put_trackNum(int32_t value) {
  Member([&] {
    LogLineNum("PutTrackNum Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreFirst)) return;
    // With 12 tracks, 15 becomes 12 and -3 becomes 1. The test for track 0 looks at the caller's
    // value, not the clamped number: before a disc is read trackCount is 0, and a request for 5
    // must end as track 1, not as the hidden track.
    int32_t number = value > trackCount ? trackCount : value;
    // Track 0, the audio before track 1, is there only for whole-track grabs of a disc with some.
    if (number < 1) number = value == 0 && HiddenTrackSectors() > 0 ? 0 : 1;
    trackIndex = number - 1;
    LogLineNum("Track Num is:", trackIndex + 1);
    LogLine("PutTrackNum Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_trackCount(int32_t* value) {
  Member([&] {
    LogLine("GetTrackCount Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = trackCount;
    LogLineNum("Track Count is", trackCount);
    LogLine("GetTrackCount Property end.");
    LogLine("");
  });
}

// Gives the length of the selected track in samples, or 0 when there is no such track in the
// table.
int32_t RipvaneControl::CurrentTrackSamples() const {
  uint32_t first = 0, end = 0;
  // Index -1 is the audio before track 1, which has no entry in audioTracks; TrackRange accepts it
  // only if the disc has such audio.
  if (trackIndex == -1 && TrackRange(-1, &first, &end))
    return static_cast<int32_t>((end - first) * disc::kSamplesPerSector);
  // An index of -1 that got past the test above turns into a huge size_t, fails the bounds check
  // and yields 0. The variable frames counts sectors until it is multiplied below.
  const size_t index = static_cast<size_t>(trackIndex);
  const int64_t frames = index < audioTracks.size() ? audioTracks[index].length : 0;
  return static_cast<int32_t>(frames * disc::kSamplesPerSector);
}

void RipvaneControl::get_trackSamples(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = CurrentTrackSamples();
  });
}

// Converts samples at 44100 per second to milliseconds: 441000 samples give 10000. A plain 32-bit
// product with 1000 would overflow after about 48 seconds of audio, hence MulDiv.
void RipvaneControl::get_trackDuration(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = platform::MulDiv(CurrentTrackSamples(), 1000, 44100);
  });
}

// Does not go through PassGuards but checks the state itself, with the missing manager reported
// first under its own code.
void RipvaneControl::Eject() {
  Member([&] {
    LogLine("Eject Disk");
    if (!scsiManagerLoaded) {
      ReportError(ASPIDRIVER);
      return;
    }
    // OpenTrack sets grabActive too, so an open track blocks the eject until CloseTrack, even
    // while no ReadTrack is running.
    if (cdHandle == disc::kNoCdHandle || grabActive || mediaChangeLock) {
      ReportError(INVALIDOPERATION);
      return;
    }
    lastErrorNum = NOERRORS;
    // The media monitor reports the removal on its next tick; results do not matter here.
    disc_.LockMedium(cdHandle, 0);
    // Load/eject set with start clear is the START STOP UNIT form that opens the tray. The unlock
    // has to come first, since a drive refuses to eject a locked medium.
    disc_.StartStopUnit(cdHandle, 1, 0);
    FlushLog();
  });
}

}  // namespace control
