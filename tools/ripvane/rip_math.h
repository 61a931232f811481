#pragma once
// The arithmetic a host does around the control's grabs: the presets and what they set, how
// many blocks a grab gave up (which the control does not count for file grabs), and the disc
// facts that the contract leaves for the host to derive.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ripvane {

struct PresetInfo {
  std::string_view name;  // as the command line takes it
  int32_t value;          // GrabModePreset
  int32_t framesPerRead;  // sectors per block with this preset
};
const PresetInfo* FindPreset(std::string_view name);

struct ErrorActionInfo {
  std::string_view name;
  int32_t value;  // GrabActionOnError
};
const ErrorActionInfo* FindErrorAction(std::string_view name);

// How many blocks a finished grab gave up, from what a host can see of it.
struct GrabOutcome {
  int32_t action;           // grabOnErrorAction during the grab
  int64_t trackSectors;     // the track's length (trackSamples / 588)
  int32_t framesPerRead;    // N of the preset
  int64_t writtenSectors;   // audio sectors in the file
  int64_t zeroSectors;      // of those, sectors that are all zero
  int64_t retries;          // GrabRetry events
  int32_t retryLimit;       // grabOnErrorRetries
  bool stoppedByError;      // the grab ended with Error(INVALIDOPERATION)
  bool wholeTrack = false;  // the grab reads the track's last partial block too
};
struct GivenUp {
  int64_t blocks = 0;
  bool exact = true;  // false: an upper bound (SILENCE and CORRECT write zeros in place)
};
GivenUp BlocksGivenUp(const GrabOutcome& grab);

// Where each track begins, counted from sector 0 through the lengths: the contract gives
// lengths only, and the audio tracks of a disc whose first track is audio follow one another
// without a gap.
std::vector<int64_t> FirstSectors(const std::vector<int64_t>& lengths);

// The CDDB disc id of an all-audio disc starting at sector 0 with these track lengths: the id
// the control's cdID gives for such a disc.
uint32_t CddbIdOfAudioDisc(const std::vector<int64_t>& lengths);

}  // namespace ripvane
