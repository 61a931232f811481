#include "platform/ini_text.h"
#include "platform/profile.h"

namespace platform {
namespace {

std::string Cut(std::string text, size_t capacity) {
  const size_t most = capacity == 0 ? 0 : capacity - 1;
  if (text.size() > most) text.resize(most);
  return text;
}

}  // namespace

int32_t MemoryProfile::GetInt(const std::string& file, const std::string& section,
                              const std::string& key, int32_t fallback) {
  const auto value = ini::Find(Contents(file), section, key);
  return value ? ini::ParseInt(*value, fallback) : fallback;
}

std::string MemoryProfile::GetString(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& fallback,
                                     size_t capacity) {
  const auto value = ini::Find(Contents(file), section, key);
  return Cut(value ? *value : fallback, capacity);
}

bool MemoryProfile::WriteString(const std::string& file, const std::string& section,
                                const std::string& key, const std::string& value) {
  files_[file] = ini::Write(Contents(file), section, key, value);
  ++writes_;
  return true;
}

std::string MemoryProfile::Contents(const std::string& file) const {
  auto it = files_.find(file);
  return it == files_.end() ? std::string() : it->second;
}

}  // namespace platform
