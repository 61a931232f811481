/*
 * Turns a drive name into a key and reads or writes values in ripvane.ini under it. ParseDriveName
 * peels the name from the right and left into a DriveIdentity, OffsetKey joins three of its parts
 * with '|', and DriveOffset and SaveDriveOffset both use that key, so a saved offset is found
 * again. Nothing is cached: each call goes to the profile.
 */
#include "tools/ripvane/settings_file.h"

#include <cstdlib>

namespace ripvane {
namespace {

constexpr size_t kValueCapacity = 256;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// An INI key cannot hold '=' (it would end the key), and a ';' or '[' at its start would make
// the line a comment or a section.
std::string KeyPart(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // '|' separates the parts in OffsetKey, so one inside a part must go too: "A|B" becomes "A_B".
    if (c == '=' || c == ';' || c == '[' || c == ']' || c == '|' ||
        static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    }
  }
  return out;
}

}  // namespace

DriveIdentity ParseDriveName(const std::string& name) {
  DriveIdentity drive;
  std::string rest = name;
  // The order matters: address, then vendor, then revision. "KESTRIN , FAKE (0:1:0)" gives
  // "0:1:0", "KESTRIN", no revision and "FAKE", hence the key "KESTRIN|FAKE|".
  const size_t open = rest.rfind(" (");
  if (open != std::string::npos && rest.back() == ')') {
    drive.address = rest.substr(open + 2, rest.size() - open - 3);
    rest.resize(open);
  }
  const size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    drive.vendor = Trim(rest.substr(0, comma));
    rest = rest.substr(comma + 1);
  }
  const size_t version = rest.rfind(" v");
  if (version != std::string::npos) {
    drive.revision = Trim(rest.substr(version + 2));
    rest.resize(version);
  }
  drive.product = Trim(rest);
  return drive;
}

std::string DriveIdentity::OffsetKey() const {
  return KeyPart(vendor) + "|" + KeyPart(product) + "|" + KeyPart(revision);
}

std::string SettingsFile::CddbEmail() const {
  return Trim(profile_.GetString(kSettingsFileName, "cddb", "email", "", kValueCapacity));
}

std::string SettingsFile::CddbAgent() const {
  return Trim(profile_.GetString(kSettingsFileName, "cddb", "agent", "", kValueCapacity));
}

std::optional<int32_t> SettingsFile::DriveOffset(const DriveIdentity& drive) const {
  const std::string text =
      Trim(profile_.GetString(kSettingsFileName, "offsets", drive.OffsetKey(), "", kValueCapacity));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // A number too large for long comes back as LONG_MIN or LONG_MAX, which the range test below
  // rejects, so errno is not consulted.
  const long value = std::strtol(text.c_str(), &end, 10);
  // A value that is not a plain number is ignored rather than read as 0.
  if (end == text.c_str() || *end != '\0' || value < -100000 || value > 100000) return std::nullopt;
  return static_cast<int32_t>(value);
}

bool SettingsFile::SaveDriveOffset(const DriveIdentity& drive, int32_t samples) {
  return profile_.WriteString(kSettingsFileName, "offsets", drive.OffsetKey(),
                              std::to_string(samples));
}

}  // namespace ripvane
