#pragma once
// The RIFF calls a WAV grab makes: create a file, open chunks, write into the innermost one,
// ascend out of it (which fills in its size), close. On Windows over the system's own files they
// are the multimedia file I/O calls (mmioOpen, mmioCreateChunk, mmioWrite, mmioAscend,
// mmioClose); anywhere else, and over any other Files, the same layout is written directly.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace platform {

using WaveHandle = intptr_t;
constexpr WaveHandle kNoWave = 0;

class WaveFiles {
 public:
  virtual ~WaveFiles() = default;
  // Creates `path` anew for reading and writing (mmioOpen with MMIO_CREATE, MMIO_READWRITE and
  // MMIO_ALLOCBUF); kNoWave on failure.
  virtual WaveHandle Create(const std::string& path) = 0;
  // A RIFF chunk of the given form type, or a chunk with the given identifier, inside the chunk
  // open so far; its size is filled in when it is ascended from.
  virtual bool CreateRiffChunk(WaveHandle file, const char (&formType)[5]) = 0;
  virtual bool CreateChunk(WaveHandle file, const char (&id)[5]) = 0;
  // Bytes written, or -1 on failure.
  virtual int32_t Write(WaveHandle file, const void* bytes, int32_t count) = 0;
  // Leaves the innermost open chunk: pads it to an even size and writes its size.
  virtual bool Ascend(WaveHandle file) = 0;
  virtual bool Close(WaveHandle file) = 0;
};

// The WAV calls to use over `files`: the multimedia file I/O when `files` is the system's on
// Windows, the direct writer over `files` otherwise.
std::unique_ptr<WaveFiles> WaveFilesOver(Files& files);

}  // namespace platform
