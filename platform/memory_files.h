#pragma once
// Files in memory for tests: per-path contents, the exclusive-open promise of Files, a write
// position per open handle, counts of the calls, writes that fail on request, and a record of
// every call on a handle that was not open (the invalid handle of a failed creation, or one
// already closed), so that a test can assert nothing went through a closed handle.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

class MemoryFiles final : public Files {
 public:
  enum class Op { Create, Write, Flush, Seek, Close, Truncate };
  struct Call {
    Op op;
    FileHandle file;  // for Create: the handle returned (kInvalidFile when refused)
    std::string path;
    std::string bytes;  // for Write
    bool ok;
    uint64_t offset = 0;  // for Seek
  };

  FileHandle CreateExclusive(const std::string& path) override {
    FileHandle file = kInvalidFile;
    if (refused_.count(path) == 0 && !IsOpenPath(path)) {
      file = nextHandle_++;
      open_[file] = path;
      positions_[file] = 0;
      contents_[path].clear();
      everOpened_[file] = path;
    }
    calls_.push_back({Op::Create, file, path, "", file != kInvalidFile});
    return file;
  }

  bool Write(FileHandle file, const void* bytes, size_t count) override {
    const std::string data(static_cast<const char*>(bytes), count);
    auto it = open_.find(file);
    bool ok = it != open_.end();
    if (ok && WriteRefused(it->second)) {
      ok = false;
    } else if (ok) {
      std::string& contents = contents_[it->second];
      uint64_t& position = positions_[file];
      // A size limit keeps what fits below it, as a full disk does, and fails the write.
      size_t fits = count;
      auto limit = sizeLimit_.find(it->second);
      if (limit != sizeLimit_.end()) {
        fits = position >= limit->second ? 0 : std::min<uint64_t>(count, limit->second - position);
      }
      if (fits > 0) {
        if (position > contents.size()) contents.resize(position, '\0');
        contents.replace(position, std::min<uint64_t>(fits, contents.size() - position),
                         data.substr(0, fits));
        position += fits;
      }
      ok = fits == count;
      if (ok) ++writes_;
    } else {
      RecordBad(file, Op::Write);
    }
    calls_.push_back({Op::Write, file, PathOf(file), data, ok});
    return ok;
  }

  bool Flush(FileHandle file) override {
    const bool ok = open_.count(file) != 0;
    if (ok) {
      ++flushes_;
    } else {
      RecordBad(file, Op::Flush);
    }
    calls_.push_back({Op::Flush, file, PathOf(file), "", ok});
    return ok;
  }

  bool Seek(FileHandle file, uint64_t offset) override {
    const bool ok = open_.count(file) != 0;
    if (ok) {
      positions_[file] = offset;
    } else {
      RecordBad(file, Op::Seek);
    }
    Call call{Op::Seek, file, PathOf(file), "", ok};
    call.offset = offset;
    calls_.push_back(call);
    return ok;
  }

  bool Truncate(FileHandle file, uint64_t size) override {
    auto it = open_.find(file);
    const bool ok = it != open_.end();
    if (ok) {
      contents_[it->second].resize(size, '\0');
      positions_[file] = size;
    } else {
      RecordBad(file, Op::Truncate);
    }
    Call call{Op::Truncate, file, PathOf(file), "", ok};
    call.offset = size;
    calls_.push_back(call);
    return ok;
  }

  void Close(FileHandle file) override {
    positions_.erase(file);
    const bool ok = open_.erase(file) != 0;
    if (ok) {
      ++closes_;
    } else {
      RecordBad(file, Op::Close);
    }
    calls_.push_back({Op::Close, file, PathOf(file), "", ok});
  }

  // Creation of `path` fails from now on, as if another process held it.
  void RefuseCreate(const std::string& path) { refused_.insert(path); }
  // Writes to `path` succeed `successes` more times, then fail (as on a full disk) until the
  // next call of this.
  void FailWritesAfter(const std::string& path, int successes) { writeBudget_[path] = successes; }
  void StopFailingWrites(const std::string& path) {
    writeBudget_.erase(path);
    sizeLimit_.erase(path);
  }
  // `path` cannot grow past `bytes` (a file-size limit, or a disk that fills up there): a write
  // that would reach past it keeps what fits and fails. Writes below it still go through.
  void LimitSize(const std::string& path, uint64_t bytes) { sizeLimit_[path] = bytes; }
  // Puts contents in place as if the file existed before.
  void SetContents(const std::string& path, std::string bytes) {
    contents_[path] = std::move(bytes);
  }

  std::string Contents(const std::string& path) const {
    auto it = contents_.find(path);
    return it == contents_.end() ? std::string() : it->second;
  }
  bool Exists(const std::string& path) const { return contents_.count(path) != 0; }
  bool IsOpen(FileHandle file) const { return open_.count(file) != 0; }
  size_t OpenCount() const { return open_.size(); }
  // Calls that went through an open handle.
  int WriteCount() const { return writes_; }
  int FlushCount() const { return flushes_; }
  int CloseCount() const { return closes_; }
  // Calls on kInvalidFile, kNoFile or a handle never issued.
  int CallsOnInvalidHandles() const { return invalidCalls_; }
  // Calls on a handle that had been issued and then closed: a use after close.
  int CallsOnClosedHandles() const { return closedCalls_; }
  const std::vector<Call>& Calls() const { return calls_; }

 private:
  bool IsOpenPath(const std::string& path) const {
    for (const auto& [file, openPath] : open_) {
      if (openPath == path) return true;
    }
    return false;
  }
  bool WriteRefused(const std::string& path) {
    auto it = writeBudget_.find(path);
    if (it == writeBudget_.end()) return false;
    if (it->second <= 0) return true;
    --it->second;
    return false;
  }
  std::string PathOf(FileHandle file) const {
    auto it = everOpened_.find(file);
    return it == everOpened_.end() ? std::string() : it->second;
  }
  void RecordBad(FileHandle file, Op) {
    if (everOpened_.count(file) != 0) {
      ++closedCalls_;
    } else {
      ++invalidCalls_;
    }
  }

  FileHandle nextHandle_ = 0x100;  // never reused, so a stale handle stays recognisable
  std::map<FileHandle, std::string> open_;
  std::map<FileHandle, std::string> everOpened_;
  std::map<FileHandle, uint64_t> positions_;
  std::map<std::string, int> writeBudget_;
  std::map<std::string, uint64_t> sizeLimit_;
  std::map<std::string, std::string> contents_;
  std::set<std::string> refused_;
  std::vector<Call> calls_;
  int writes_ = 0;
  int flushes_ = 0;
  int closes_ = 0;
  int invalidCalls_ = 0;
  int closedCalls_ = 0;
};

}  // namespace platform
