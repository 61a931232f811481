#pragma once
// The profile (INI file) calls of the platform seam. What callers may rely on, on every system:
// a missing file, section or key reads as the default; section and key names match without
// regard to case; a write creates the file, the section or the key as needed, or replaces the
// key's value, and leaves the rest of the file as it was.
//   Windows: GetPrivateProfileIntA, GetPrivateProfileStringA and WritePrivateProfileStringA; a
//            bare file name lies in the Windows directory.
//   POSIX:   our own reader and writer over the INI text (platform/ini_text.h). A bare file
//            name lies in the profile folder: $RIPVANE_PROFILE_DIR when set, else
//            $XDG_CONFIG_HOME/kestrinripvane, else $HOME/.config/kestrinripvane. A name with a
//            slash is a path.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform {

class Profile {
 public:
  virtual ~Profile() = default;
  // The key's value read as an integer (an optional sign, decimal digits or 0x and hexadecimal
  // digits, up to the first other character); `fallback` when the key is missing or empty.
  virtual int32_t GetInt(const std::string& file, const std::string& section,
                         const std::string& key, int32_t fallback) = 0;
  // The key's value, or `fallback`, cut to at most `capacity` - 1 characters.
  virtual std::string GetString(const std::string& file, const std::string& section,
                                const std::string& key, const std::string& fallback,
                                size_t capacity) = 0;
  // False when the file could not be written.
  virtual bool WriteString(const std::string& file, const std::string& section,
                           const std::string& key, const std::string& value) = 0;
};

Profile& SystemProfile();

// Profile files held in memory by file name, read and written with the same INI rules as the
// POSIX profile: for tests.
class MemoryProfile final : public Profile {
 public:
  int32_t GetInt(const std::string& file, const std::string& section, const std::string& key,
                 int32_t fallback) override;
  std::string GetString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback, size_t capacity) override;
  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // The file's text; empty when it does not exist.
  std::string Contents(const std::string& file) const;
  void SetContents(const std::string& file, std::string text) { files_[file] = std::move(text); }
  bool Exists(const std::string& file) const { return files_.count(file) != 0; }
  int WriteCount() const { return writes_; }

 private:
  std::map<std::string, std::string> files_;
  int writes_ = 0;
};

}  // namespace platform
