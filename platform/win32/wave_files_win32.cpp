/*
 * Writes RIFF files through the Windows multimedia I/O calls, or through DirectWaveFiles when the
 * given Files is not the system's own. A caller creates a file, opens nested chunks, writes data,
 * ascends once per chunk and closes. Each open file has a stack of chunk records keyed by its
 * handle, and an unknown handle makes a call fail before it reaches the system.
 */
#include <map>
#include <vector>

#include "platform/direct_wave_files.h"
#include "platform/wave_files.h"
#include "platform/win32/windows_lean.h"
// After windows.h, which it needs.
#include <mmsystem.h>

namespace platform {
namespace {

// The multimedia file I/O calls, with the chunk records mmioAscend needs kept per open file.
class MmioWaveFiles final : public WaveFiles {
 public:
  ~MmioWaveFiles() override {
    for (auto& entry : open_) mmioClose(AsMmio(entry.first), 0);
  }

  WaveHandle Create(const std::string& path) override {
    // mmioOpenA takes a non-const name buffer, so it gets a terminated copy.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    if (file == nullptr) return kNoWave;
    const WaveHandle handle = reinterpret_cast<WaveHandle>(file);
    // Indexing alone inserts an empty chunk stack, which marks the handle as open for the other
    // methods.
    open_[handle];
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
    if (open_.count(file) == 0) return -1;
    return mmioWrite(AsMmio(file), static_cast<const char*>(bytes), count);
  }

  bool Ascend(WaveHandle file) override {
    auto it = open_.find(file);
    if (it == open_.end() || it->second.empty()) return false;
    // The innermost chunk ends first: with a RIFF chunk and one chunk inside it, the first call
    // ends the inner one, the second the RIFF, and a third returns false.
    MMCKINFO chunk = it->second.back();
    it->second.pop_back();
    return mmioAscend(AsMmio(file), &chunk, 0) == MMSYSERR_NOERROR;
  }

  bool Close(WaveHandle file) override {
    // The handle is forgotten before closing, so a second Close returns false and the destructor
    // does not close it again.
    if (open_.erase(file) == 0) return false;
    return mmioClose(AsMmio(file), 0) == MMSYSERR_NOERROR;
  }

 private:
  static HMMIO AsMmio(WaveHandle file) { return reinterpret_cast<HMMIO>(file); }

  bool Create(WaveHandle file, MMCKINFO chunk, UINT flags) {
    auto it = open_.find(file);
    if (it == open_.end()) return false;
    // The final size is unknown here; mmioAscend corrects the header from what was written.
    chunk.cksize = 0;
    if (mmioCreateChunk(AsMmio(file), &chunk, flags) != MMSYSERR_NOERROR) return false;
    // Pushed only after success, because mmioCreateChunk fills in the data offset that mmioAscend
    // works from.
    it->second.push_back(chunk);
    return true;
  }

  std::map<WaveHandle, std::vector<MMCKINFO>> open_;
};

}  // namespace

std::unique_ptr<WaveFiles> WaveFilesOver(Files& files) {
  // The choice goes by object identity: any other Files, a test double for instance, must see the
  // writes itself.
  if (&files == &SystemFiles()) return std::make_unique<MmioWaveFiles>();
  return std::make_unique<DirectWaveFiles>(files);
}

}  // namespace platform
