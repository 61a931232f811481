/*
 * Keeps each profile file as one whole INI text in a map keyed by file name and leaves parsing and
 * editing to the ini functions. Reads and writes both start from Contents, so a write shows in the
 * next read of the same name.
 */
#include "platform/ini_text.h"
#include "platform/profile.h"

namespace platform {

int32_t MemoryProfile::GetInt(const std::string& file, const std::string& section,
                              const std::string& key, int32_t fallback) {
  return ini::GetInt(Contents(file), section, key, fallback);
}

std::string MemoryProfile::GetString(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& fallback,
                                     size_t capacity) {
  return ini::GetString(Contents(file), section, key, fallback, capacity);
}

bool MemoryProfile::WriteString(const std::string& file, const std::string& section,
                                const std::string& key, const std::string& value) {
  // A file not yet in the map starts as empty text, so its first write creates it.
  files_[file] = ini::Write(Contents(file), section, key, value);
  ++writes_;
  return true;
}

std::string MemoryProfile::Contents(const std::string& file) const {
  auto it = files_.find(file);
  return it == files_.end() ? std::string() : it->second;
}

}  // namespace platform
