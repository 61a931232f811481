/*
 * Implements exclusive file access on Win32 handles. The other operations work on a handle from
 * CreateExclusive and fail, or do nothing in the case of Close, when given one of the two invalid
 * values. Write, Seek and Truncate share the handle's file position.
 */
#include "platform/win32/windows_lean.h"

#include <algorithm>

#include "platform/files.h"

namespace platform {
namespace {

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

class Win32Files final : public Files {
 public:
  // Share mode 0 keeps other opens out until Close, and CREATE_ALWAYS empties a file that already
  // exists.
  FileHandle CreateExclusive(const std::string& path) override {
    // INVALID_HANDLE_VALUE is kInvalidFile.
    return reinterpret_cast<FileHandle>(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                    nullptr));
  }

  bool Write(FileHandle file, const void* bytes, size_t count) override {
    if (file == kNoFile || file == kInvalidFile) return false;
    const char* next = static_cast<const char*>(bytes);
    do {
      // WriteFile counts in a DWORD, while size_t may be wider. A count of 0x50000000 goes out as
      // 0x40000000 and then 0x10000000.
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count, 0x40000000u));
      DWORD written = 0;
      if (!WriteFile(AsHandle(file), next, chunk, &written, nullptr)) return false;
      next += written;
      count -= written;
      // A successful call that wrote nothing would otherwise repeat forever; a chunk of zero is
      // just an empty write and succeeds.
      if (written == 0 && chunk != 0) return false;
    } while (count > 0);
    return true;
  }

  bool Flush(FileHandle file) override {
    if (file == kNoFile || file == kInvalidFile) return false;
    return FlushFileBuffers(AsHandle(file)) != 0;
  }

  bool Seek(FileHandle file, uint64_t offset) override {
    if (file == kNoFile || file == kInvalidFile) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(AsHandle(file), position, nullptr, FILE_BEGIN) != 0;
  }

  bool Truncate(FileHandle file, uint64_t size) override {
    if (file == kNoFile || file == kInvalidFile) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends at the current position, so the move comes first. The position
    // is left at the new end.
    return SetFilePointerEx(AsHandle(file), position, nullptr, FILE_BEGIN) != 0 &&
           SetEndOfFile(AsHandle(file)) != 0;
  }

  void Close(FileHandle file) override {
    // INVALID_HANDLE_VALUE doubles as the current process's pseudo-handle: never close it.
    if (file == kNoFile || file == kInvalidFile) return;
    CloseHandle(AsHandle(file));
  }
};

}  // namespace

Files& SystemFiles() {
  static Win32Files files;
  return files;
}

}  // namespace platform
