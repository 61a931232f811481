#include "platform/win32/windows_lean.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/direct_wave_files.h"
#include "platform/wave_files.h"
// After windows.h, which it needs.
#include <mmsystem.h>

namespace platform {
namespace {

// The multimedia file I/O calls, with the chunk records mmioAscend needs kept per open file.
//
// mmioWrite copies into the file's buffer and writes it out when the buffer is full; a write
// of the buffer that fails (a full disk) is not reported by every implementation, and
// mmioAscend then writes chunk sizes for data the file never got. So every write is flushed and
// checked against the file's size on disk. A write found short makes the file fail: its
// position goes back to where the write began, so that the chunk sizes count only what was
// written whole, and once closed the file is cut there.
class MmioWaveFiles final : public WaveFiles {
 public:
  ~MmioWaveFiles() override {
    for (auto& entry : open_) mmioClose(AsMmio(entry.first), 0);
  }

  WaveHandle Create(const std::string& path) override {
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    if (file == nullptr) return kNoWave;
    const WaveHandle handle = reinterpret_cast<WaveHandle>(file);
    open_[handle].path = path;
    return handle;
  }

  bool CreateRiffChunk(WaveHandle file, const char (&formType)[5]) override {
    MMCKINFO chunk = {};
    chunk.fccType = mmioFOURCC(formType[0], formType[1], formType[2], formType[3]);
    return Create(file, chunk, MMIO_CREATERIFF);
  }

  bool CreateChunk(WaveHandle file, const char (&id)[5]) override {
    MMCKINFO chunk = {};
    chunk.ckid = mmioFOURCC(id[0], id[1], id[2], id[3]);
    return Create(file, chunk, 0);
  }

  int32_t Write(WaveHandle file, const void* bytes, int32_t count) override {
    auto it = open_.find(file);
    if (it == open_.end() || it->second.failed) return -1;
    const LONG before = mmioSeek(AsMmio(file), 0, SEEK_CUR);
    const LONG written = mmioWrite(AsMmio(file), static_cast<const char*>(bytes), count);
    if (written == count && mmioFlush(AsMmio(file), 0) == MMSYSERR_NOERROR &&
        SizeOnDisk(it->second.path) >= uint64_t(before) + uint64_t(count)) {
      return written;
    }
    it->second.failed = true;
    mmioSeek(AsMmio(file), before, SEEK_SET);
    return -1;
  }

  bool Ascend(WaveHandle file) override {
    auto it = open_.find(file);
    if (it == open_.end() || it->second.chunks.empty()) return false;
    MMCKINFO chunk = it->second.chunks.back();
    it->second.chunks.pop_back();
    return mmioAscend(AsMmio(file), &chunk, 0) == MMSYSERR_NOERROR;
  }

  bool Close(WaveHandle file) override {
    auto it = open_.find(file);
    if (it == open_.end()) return false;
    const State state = it->second;
    open_.erase(it);
    const LONG end = mmioSeek(AsMmio(file), 0, SEEK_CUR);
    const bool closed = mmioClose(AsMmio(file), 0) == MMSYSERR_NOERROR;
    // What a failed write left behind the chunks goes.
    if (state.failed && end >= 0 && !CutAt(state.path, static_cast<uint64_t>(end))) return false;
    return closed;
  }

 private:
  struct State {
    std::vector<MMCKINFO> chunks;
    std::string path;
    bool failed = false;
  };

  static HMMIO AsMmio(WaveHandle file) { return reinterpret_cast<HMMIO>(file); }

  static uint64_t SizeOnDisk(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }

  static bool CutAt(const std::string& path, uint64_t size) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(size);
    const bool cut =
        SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
    CloseHandle(file);
    return cut;
  }

  bool Create(WaveHandle file, MMCKINFO chunk, UINT flags) {
    auto it = open_.find(file);
    if (it == open_.end()) return false;
    chunk.cksize = 0;
    if (mmioCreateChunk(AsMmio(file), &chunk, flags) != MMSYSERR_NOERROR) return false;
    it->second.chunks.push_back(chunk);
    return true;
  }

  std::map<WaveHandle, State> open_;
};

}  // namespace

std::unique_ptr<WaveFiles> WaveFilesOver(Files& files) {
  // The choice goes by object identity: any other Files, a test double for instance, must see the
  // writes itself.
  if (&files == &SystemFiles()) return std::make_unique<MmioWaveFiles>();
  return std::make_unique<DirectWaveFiles>(files);
}

}  // namespace platform
