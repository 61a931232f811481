#pragma once
// Files of the platform seam: what the diagnostic log, the disc layer's log lines and the grabs
// to file need. Handles are plain values so that one open file can be handed from the log to the
// disc layer.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using FileHandle = intptr_t;
constexpr FileHandle kNoFile = 0;        // "null": nothing open
constexpr FileHandle kInvalidFile = -1;  // what a failed creation leaves (not null!)

class Files {
 public:
  virtual ~Files() = default;
  // Creates `path` anew (truncating an existing file), for reading and writing, shared with no
  // other opener: while it is open, a second CreateExclusive of the same file fails. Returns
  // kInvalidFile on failure.
  virtual FileHandle CreateExclusive(const std::string& path) = 0;
  // One write call of the platform; false on failure (callers of the log ignore it).
  virtual bool Write(FileHandle file, const void* bytes, size_t count) = 0;
  virtual bool Flush(FileHandle file) = 0;
  // Moves the position of the next write to `offset` bytes from the start. Writing past the end
  // of the file extends it; what a write overwrites is replaced. False on failure.
  virtual bool Seek(FileHandle file, uint64_t offset) = 0;
  // Cuts the file to `size` bytes and moves the next write there: what a write that failed
  // half way left behind goes again. False on failure (and by files that cannot cut).
  virtual bool Truncate(FileHandle file, uint64_t size) {
    (void)file;
    (void)size;
    return false;
  }
  virtual void Close(FileHandle file) = 0;
};

// The operating system's files (CreateFileA/WriteFile/FlushFileBuffers/SetFilePointerEx/
// CloseHandle, or open/write/fsync/lseek/close with an advisory exclusive lock standing in for
// the share mode).
Files& SystemFiles();

}  // namespace platform
