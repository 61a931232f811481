#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files.h"

namespace platform {
namespace {

// Handles are descriptor + 1, so that descriptor 0 never reads as kNoFile.
int Descriptor(FileHandle file) { return file > 0 ? static_cast<int>(file - 1) : -1; }

class PosixFiles final : public Files {
 public:
  FileHandle CreateExclusive(const std::string& path) override {
    // No O_TRUNC: an existing file held by another opener must stay as it is, so truncation
    // waits until the lock shows that nobody else has it.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return kInvalidFile;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0) {
      close(fd);
      return kInvalidFile;
    }
    return static_cast<FileHandle>(fd) + 1;
  }

  bool Write(FileHandle file, const void* bytes, size_t count) override {
    const int fd = Descriptor(file);
    if (fd < 0) return false;
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
      const ssize_t written = write(fd, next, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      next += written;
      count -= static_cast<size_t>(written);
    }
    return true;
  }

  bool Flush(FileHandle file) override {
    const int fd = Descriptor(file);
    return fd >= 0 && fsync(fd) == 0;
  }

  bool Seek(FileHandle file, uint64_t offset) override {
    const int fd = Descriptor(file);
    if (fd < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }

  bool Truncate(FileHandle file, uint64_t size) override {
    const int fd = Descriptor(file);
    if (fd < 0 || size > static_cast<uint64_t>(INT64_MAX)) return false;
    return ftruncate(fd, static_cast<off_t>(size)) == 0 &&
           lseek(fd, static_cast<off_t>(size), SEEK_SET) >= 0;
  }

  void Close(FileHandle file) override {
    const int fd = Descriptor(file);
    if (fd >= 0) close(fd);  // closing drops the lock as well
  }
};

}  // namespace

Files& SystemFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace platform
