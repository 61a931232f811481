#pragma once
// The RIFF layout written straight through a Files: chunk headers as they open, sizes patched in
// with a seek when a chunk is ascended from, as the multimedia file calls do it.
#include <cstring>
#include <map>
#include <vector>

#include "platform/wave_files.h"

namespace platform {

class DirectWaveFiles final : public WaveFiles {
 public:
  explicit DirectWaveFiles(Files& files) : files_(files) {}

  WaveHandle Create(const std::string& path) override {
    const FileHandle file = files_.CreateExclusive(path);
    if (file == kInvalidFile || file == kNoFile) return kNoWave;
    open_[file] = State{};
    return file;
  }

  bool CreateRiffChunk(WaveHandle file, const char (&formType)[5]) override {
    uint8_t header[12];
    std::memcpy(header, "RIFF", 4);
    std::memset(header + 4, 0, 4);
    std::memcpy(header + 8, formType, 4);
    return Open(file, header, sizeof header);
  }

  bool CreateChunk(WaveHandle file, const char (&id)[5]) override {
    uint8_t header[8] = {};
    std::memcpy(header, id, 4);
    return Open(file, header, sizeof header);
  }

  int32_t Write(WaveHandle file, const void* bytes, int32_t count) override {
    State* state = Find(file);
    if (state == nullptr || count < 0) return -1;
    if (!files_.Write(file, bytes, static_cast<size_t>(count))) {
      // What the failed write left of itself goes, so that the chunk sizes written when the
      // chunks are ascended from say what the file holds.
      files_.Truncate(file, state->end);
      return -1;
    }
    state->end += static_cast<uint64_t>(count);
    return count;
  }

  bool Ascend(WaveHandle file) override {
    State* state = Find(file);
    if (state == nullptr || state->chunks.empty()) return false;
    const uint64_t start = state->chunks.back();
    state->chunks.pop_back();
    if ((state->end - start) % 2 != 0) {
      const uint8_t pad = 0;
      if (!files_.Write(file, &pad, 1)) return false;
      ++state->end;
    }
    const uint64_t size = state->end - start - 8;
    const uint8_t bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    // The size goes in; the next write goes on at the end again.
    const bool patched = files_.Seek(file, start + 4) && files_.Write(file, bytes, sizeof bytes);
    return files_.Seek(file, state->end) && patched;
  }

  bool Close(WaveHandle file) override {
    if (Find(file) == nullptr) return false;
    open_.erase(file);
    files_.Close(file);
    return true;
  }

 private:
  struct State {
    uint64_t end = 0;              // bytes in the file so far
    std::vector<uint64_t> chunks;  // where each open chunk's header begins
  };

  State* Find(WaveHandle file) {
    auto it = open_.find(file);
    return it == open_.end() ? nullptr : &it->second;
  }
  bool Open(WaveHandle file, const uint8_t* header, size_t length) {
    State* state = Find(file);
    if (state == nullptr || !files_.Write(file, header, length)) return false;
    state->chunks.push_back(state->end);
    state->end += length;
    return true;
  }

  Files& files_;
  std::map<WaveHandle, State> open_;
};

}  // namespace platform
