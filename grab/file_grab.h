#pragma once
// Grabbing a whole track to a file: the files a grab writes (a WAV file with its 46-byte header,
// or the sector bytes alone) and the loop that reads the track block by block into one.
#include <cstdint>
#include <memory>
#include <string>

#include "grab/block_reader.h"
#include "grab/track_checksums.h"
#include "platform/files.h"
#include "platform/wave_files.h"

namespace grab {

// Where a grab's audio bytes go.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // False when the bytes could not be written.
  virtual bool Put(const uint8_t* bytes, uint32_t count) = 0;
};

// Passes the bytes on and adds what was written to the track's checksums.
class ChecksumSink final : public SampleSink {
 public:
  ChecksumSink(SampleSink& out, TrackChecksums& sums) : out_(out), sums_(sums) {}
  bool Put(const uint8_t* bytes, uint32_t count) override {
    if (!out_.Put(bytes, count)) return false;
    sums_.Add(bytes, count);
    return true;
  }

 private:
  SampleSink& out_;
  TrackChecksums& sums_;
};

// An output file of a grab. Close leaves a complete file (a WAV file with correct chunk sizes)
// and returns how many of its closing calls failed.
class GrabFile : public SampleSink {
 public:
  virtual int Close() = 0;
};

enum class FileKind : uint8_t { Wav, Raw };

// The name a grab writes: `baseName` with the kind's extension, whatever it ends with already.
std::string GrabFileName(const std::string& baseName, FileKind kind);
// The longest name, terminating zero included, that a grab accepts.
constexpr size_t kMaxGrabFileName = 1024;

enum class FileOpen : uint8_t { Ok, CannotCreate, HeaderFailed };

// Creates the file, replacing one of that name, and writes the header (WAV: the RIFF and
// "fmt " chunks, and the "data" chunk opened). On HeaderFailed the file is closed again.
std::unique_ptr<GrabFile> CreateGrabFile(FileKind kind, const std::string& path,
                                         platform::Files& files, platform::WaveFiles& waves,
                                         FileOpen* result);

enum class GrabEnd : uint8_t { Done, Cancelled, WriteFailed, Stopped };

// Reads the blocks of [firstSector, endSector - N) into `sink`, firing GrabBlock about once per
// percent of the track; the last 1 to N sectors are not read, unless `wholeTrack` asks for every
// sector (the last, partial block then read as a block of its own). A block that stays
// unreadable is written as zeros, skipped or ends the grab (Stopped, for Stop and for a response
// the engine does not know), as the host's response says; a failed write ends it as
// WriteFailed. Nothing comes between the end and the return, so the caller reports from the
// result.
// `blocks.periodStart` must hold when the grab's safe-mode period began.
GrabEnd RunFileGrab(BlockReader& blocks, SampleSink& sink, uint32_t firstSector, uint32_t endSector,
                    bool wholeTrack = false);

// The grab's progress: the part of the track read, in percent rounded to the nearest.
int32_t GrabPercent(uint32_t currentSector, uint32_t firstSector, uint32_t endSector);

}  // namespace grab
