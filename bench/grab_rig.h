#pragma once
// A control over the real disc layer and one in-process virtual drive, on a clock that only
// counts what the control asks to wait, for whole-grab figures: CPU time, the time the
// control's own pacing and pauses set, heap, and the grabbed audio against the disc's.
#include <cstdint>
#include <memory>
#include <string>

#include "sim/disc.h"

namespace bench {

struct GrabOutcome {
  int32_t lastError = 0;
  uint64_t sectors = 0;        // audio sectors in the file
  bool wavSizesMatch = false;  // the RIFF and data sizes agree with the file's length
  bool exact = false;          // the audio equals the disc's sectors from the track's start
  double cpuSeconds = 0;       // process CPU time (user and system) of the grab call
  double systemSeconds = 0;    // of which in the kernel (files, and the drive's image reads)
  double driveSeconds = 0;     // of which in the virtual drive, answering commands
  double realSeconds = 0;      // real time of the grab call, with the waits taking none
  uint64_t waitedMs = 0;       // what the control waited on its clock: the floor of a real grab
  int64_t heapPeakBytes = 0;   // heap above what was live before the call, at its peak
};

// Where the WAV file goes: a file in the work folder, or memory (the bytes kept in one buffer
// with room for the whole track, outside the heap figure as a file would be).
enum class Sink { TempFile, Memory };

// What a grab asks beyond its preset: every sector of the track, and the read offset of a drive
// that has one (the control corrects the drive's own).
struct GrabOptions {
  bool wholeTrack = false;
  int32_t readOffset = 0;
};

// Grabs track `trackNum` of `disc` with `preset` to `fileBase`.wav, in a control of its own.
GrabOutcome GrabToWav(std::shared_ptr<const sim::Disc> disc, int32_t preset, int32_t trackNum,
                      const std::string& fileBase, Sink sink = Sink::TempFile,
                      const GrabOptions& options = {});

// The heap the virtual drive itself holds on to, in one drive that serves `grabs` grabs and
// then `grabs` more of track `trackNum` (BURST, into memory): the growth over the first run
// and over the second, after one grab to warm up. A drive whose memory stays flat in a host
// that keeps running shows about nothing for the second.
struct DriveMemory {
  int64_t firstBytes = 0;
  int64_t secondBytes = 0;
};
DriveMemory DriveHeapOverGrabs(std::shared_ptr<const sim::Disc> disc, int32_t trackNum, int grabs);

}  // namespace bench
