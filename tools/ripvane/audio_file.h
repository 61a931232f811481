#pragma once
// The files a grab leaves, read back: the audio bytes of a WAV file (checked against the header
// the control writes) or of a RAW file, their CRC32, and where two reads of a track part.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ripvane {

constexpr int64_t kSectorBytes = 2352;
constexpr int64_t kSamplesPerSector = 588;
constexpr int64_t kWavHeaderBytes = 46;

// The file of a UTF-8 name (the names this program makes are UTF-8 on every platform).
std::filesystem::path PathFromUtf8(const std::string& name);

// Moves a grabbed file from the name the control wrote it under to its own (the same file where
// the two are one name); "" or the reason it cannot.
std::string MoveGrabbedFile(const std::string& from, const std::string& to);

struct AudioData {
  std::vector<uint8_t> bytes;
  std::string problem;  // empty when the file is sound
};

// The audio bytes of a grabbed file: for a WAV file the header must be the 46-byte PCM header
// (44100 Hz, 16 bits, stereo) with chunk sizes that match the file, for both the data must be
// whole sectors.
AudioData ReadGrabbedFile(const std::filesystem::path& path, bool wav);

// The CRC-32 of IEEE 802.3 (the one of zip and PNG).
uint32_t Crc32(const uint8_t* data, size_t size);

// The first sector at which two reads of a track differ (a shorter read differs where it ends);
// nothing when they are the same.
std::optional<int64_t> FirstDifferingSector(const std::vector<uint8_t>& a,
                                            const std::vector<uint8_t>& b);

}  // namespace ripvane
