// Text files on POSIX: names are bytes (UTF-8 by convention) and there is no code page to convert
// from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/text_files.h"

namespace sim {

namespace {

constexpr size_t kChunk = 64 * 1024;

TextFileStatus Classify(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return TextFileStatus::Folder;
  if (!S_ISREG(st.st_mode)) return TextFileStatus::NotARegularFile;
  return TextFileStatus::Ok;
}

}  // namespace

TextFileStatus ReadTextFile(const std::string& path, std::string* bytes, size_t limit) {
  // Looked at before it is opened: opening a device can have effects of its own, and opening a
  // pipe waits for its writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return TextFileStatus::CannotOpen;
  if (const auto kind = Classify(st); kind != TextFileStatus::Ok) return kind;
  if (static_cast<unsigned long long>(st.st_size) > limit) return TextFileStatus::TooLarge;

  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return TextFileStatus::CannotOpen;
  // And again once open, in case the name was pointed elsewhere meanwhile.
  TextFileStatus status = ::fstat(fd, &st) != 0 ? TextFileStatus::ReadFailed : Classify(st);
  std::string text;
  if (status == TextFileStatus::Ok) {
    // Read until the end or one byte past the bound, which tells a file that grew since it was
    // looked at.
    size_t have = 0;
    while (have <= limit) {
      text.resize(std::min(limit + 1, have + kChunk));
      const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = TextFileStatus::ReadFailed;
        break;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    if (status == TextFileStatus::Ok && have > limit) status = TextFileStatus::TooLarge;
    text.resize(have);
  }
  ::close(fd);
  if (status == TextFileStatus::Ok) *bytes = std::move(text);
  return status;
}

std::string SystemCodePageToUtf8(const std::string& bytes) { return bytes; }

}  // namespace sim
