// The profile calls over our own INI reader and writer. Each call reads the whole file, and a
// write replaces it through a temporary file in the same folder, so that a reader never sees
// half a file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ini_text.h"
#include "platform/profile.h"

namespace platform {
namespace {

constexpr const char* kFolderVariable = "RIPVANE_PROFILE_DIR";

// The first setting that qualifies wins, and an empty variable counts as unset. The first is used
// as it stands, while the other two get subfolders appended. A relative XDG_CONFIG_HOME is passed
// over; with no HOME the folder is .config/kestrinripvane under the working directory.
std::filesystem::path ProfileFolder() {
  const char* own = std::getenv(kFolderVariable);
  if (own != nullptr && *own != '\0') return own;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return std::filesystem::path(config) / "kestrinripvane";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "kestrinripvane";
}

// A bare "cdplayer.ini" lands in the profile folder; "./cdplayer.ini" has a slash and is taken
// relative to the working directory.
std::filesystem::path PathOf(const std::string& file) {
  if (file.find('/') != std::string::npos) return file;
  return ProfileFolder() / file;
}

// A file that cannot be opened reads as empty text, so lookups come to their fallback and a first
// write starts from nothing.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PosixProfile final : public Profile {
 public:
  int32_t GetInt(const std::string& file, const std::string& section, const std::string& key,
                 int32_t fallback) override {
    return ini::GetInt(ReadText(PathOf(file)), section, key, fallback);
  }

  std::string GetString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback, size_t capacity) override {
    return ini::GetString(ReadText(PathOf(file)), section, key, fallback, capacity);
  }

  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) override {
    const std::filesystem::path path = PathOf(file);
    std::error_code error;
    // The error is not looked at here: if the folder is still missing, opening the temporary file
    // below fails and the write returns false.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const std::string text = ini::Write(ReadText(path), section, key, value);
    std::filesystem::path temporary = path;
    // The process id keeps two processes that write the same profile from sharing one temporary
    // file.
    temporary += ".new" + std::to_string(static_cast<long>(getpid()));
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      out << text;
      // The stream buffers its output, so a full disk may show only once the text is flushed.
      // Testing after the flush keeps a cut-off file from replacing the good one.
      out.flush();
      if (!out) {
        out.close();
        std::filesystem::remove(temporary, error);
        return false;
      }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
  }
};

}  // namespace

Profile& SystemProfile() {
  static PosixProfile profile;
  return profile;
}

}  // namespace platform
