#pragma once
// The files a grab leaves, and WAV files of other programs for `ripvane verify`: where their
// audio lies, read in pieces of a fixed size (memory never grows with the track), with the
// sectors that are all zero and the checksums on the way.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "grab/track_checksums.h"

namespace ripvane {

constexpr int64_t kSectorBytes = 2352;
constexpr int64_t kSamplesPerSector = 588;
constexpr int64_t kWavHeaderBytes = 46;

// The file of a UTF-8 name (the names this program makes are UTF-8 on every platform).
std::filesystem::path PathFromUtf8(const std::string& name);

enum class AudioForm {
  kRaw,         // all audio
  kControlWav,  // the control's 46-byte PCM header (44100 Hz, 16 bits, stereo), sizes that match
  kAnyWav,      // any RIFF WAVE file of 16-bit stereo PCM at 44100 Hz, its chunks in any order
};

struct AudioExtent {
  int64_t offset = 0;  // of the first audio byte
  int64_t bytes = 0;
  std::string problem;  // empty when the file is sound
};
// Where the audio lies; for the control's files the data must also be whole sectors.
AudioExtent FindAudio(const std::filesystem::path& path, AudioForm form);

struct AudioScan {
  int64_t bytes = 0;
  int64_t zeroSectors = 0;  // whole sectors that are all zero
  std::string problem;
};
// One pass over the audio; `sums`, when given, sees every byte.
AudioScan ScanAudio(const std::filesystem::path& path, AudioForm form,
                    grab::TrackChecksums* sums = nullptr);

// The CRC-32 of IEEE 802.3 (the one of zip and PNG).
uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace ripvane
