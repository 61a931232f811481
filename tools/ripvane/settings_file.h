#pragma once
// The CLI's own settings: ripvane.ini, through the same profile calls as the control's
// cdplayer.ini and so in the same folder (the Windows directory on Windows, the profile folder
// elsewhere). What a user sets once instead of on every command line:
//   [cddb]     email = ..., agent = ...     (the CDDB hello field)
//   [offsets]  VENDOR|PRODUCT|REVISION = samples   (written by `ripvane offset --save`)
#include <cstdint>
#include <optional>
#include <string>

#include "platform/profile.h"

namespace ripvane {

constexpr const char* kSettingsFileName = "ripvane.ini";

// The parts of a driveName ("VENDOR, PRODUCT vREVISION (host:target:lun)"), blanks trimmed.
struct DriveIdentity {
  std::string vendor, product, revision, address;
  // The key of the drive in [offsets]: the drive model, whatever its address.
  std::string OffsetKey() const;
};
DriveIdentity ParseDriveName(const std::string& driveName);

class SettingsFile {
 public:
  explicit SettingsFile(platform::Profile& profile) : profile_(profile) {}

  // Empty when not set.
  std::string CddbEmail() const;
  std::string CddbAgent() const;
  std::optional<int32_t> DriveOffset(const DriveIdentity& drive) const;
  // False when the file could not be written.
  bool SaveDriveOffset(const DriveIdentity& drive, int32_t samples);

 private:
  platform::Profile& profile_;
};

}  // namespace ripvane
