/*
 * Finds where the audio lies in a raw or WAV file and scans it piece by piece for checksums and
 * all-zero sectors. FindAudio picks a strict header check or a chunk walk by the form asked for
 * and returns offset, length and a problem text. An empty problem means the extent can be used;
 * ScanAudio stops at once on any other. Both open the file themselves, so the scan does not depend
 * on a stream position left by the search.
 */
#include "tools/ripvane/audio_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace ripvane {
namespace {

// The piece a scan reads at a time: large enough that the system calls cost nothing beside the
// checksums, small enough to stay in the cache.
constexpr size_t kPieceBytes = 64 * kSectorBytes;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The fields must agree with each other: 2 channels of 16 bits make a 4-byte frame, and 44100
// frames of 4 bytes make 176400 bytes a second.
bool IsCdPcm(const uint8_t* fmt) {
  return Le16(fmt) == 1 && Le16(fmt + 2) == 2 && Le32(fmt + 4) == 44100 &&
         Le32(fmt + 8) == 176400 && Le16(fmt + 12) == 4 && Le16(fmt + 14) == 16;
}

// Accepts a single layout: an 18-byte format chunk with the data chunk straight after it, at byte
// 38. The length is tested first because a shorter file leaves part of the header buffer zeroed.
// The RIFF size leaves out the 8 bytes before its own count ends, hence fileSize - 8.
std::string ControlHeaderProblem(const uint8_t* h, int64_t fileSize) {
  if (fileSize < kWavHeaderBytes) return "shorter than a WAV header";
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) {
    return "not a RIFF WAVE file";
  }
  if (Le32(h + 4) != fileSize - 8) return "the RIFF size does not match the file";
  if (std::memcmp(h + 12, "fmt ", 4) != 0 || Le32(h + 16) != 18) return "no 18-byte format chunk";
  if (!IsCdPcm(h + 20)) return "not 16-bit stereo PCM at 44100 Hz";
  if (std::memcmp(h + 38, "data", 4) != 0) return "no data chunk after the format chunk";
  if (Le32(h + 42) != fileSize - kWavHeaderBytes) return "the data size does not match the file";
  return {};
}

// The chunks of a RIFF WAVE file, walked without reading the audio.
AudioExtent WalkChunks(std::ifstream& in, int64_t fileSize) {
  AudioExtent extent;
  uint8_t head[12];
  if (fileSize < 12 || !in.read(reinterpret_cast<char*>(head), 12) ||
      std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    extent.problem = "not a RIFF WAVE file";
    return extent;
  }
  bool format = false;
  int64_t at = 12;
  while (at + 8 <= fileSize) {
    uint8_t chunk[8];
    in.seekg(at);
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
    const int64_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      // Leaving the loop here has format still false unless an earlier format chunk passed, and
      // that flag picks the message after the loop.
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) break;
      if (!IsCdPcm(fmt)) {
        extent.problem = "not 16-bit stereo PCM at 44100 Hz";
        return extent;
      }
      format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) break;
      extent.offset = at + 8;
      // A header may promise more than the file holds: a size of 1000 with 600 bytes left gives an
      // extent of 600 and a problem.
      extent.bytes = std::min(size, fileSize - extent.offset);
      if (extent.bytes < size) extent.problem = "the data chunk is cut short";
      return extent;
    }
    // Chunks start on even offsets, so an odd size is followed by a pad byte: a 5-byte chunk at 12
    // puts the next one at 12 + 8 + 5 + 1 = 26.
    at += 8 + size + (size & 1);
  }
  extent.problem = format ? "no data chunk" : "no format chunk before the data";
  return extent;
}

}  // namespace

// Going through u8string marks the bytes as UTF-8; a plain string would be read in the system's
// narrow encoding.
std::filesystem::path PathFromUtf8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

AudioExtent FindAudio(const std::filesystem::path& path, AudioForm form) {
  AudioExtent extent;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) {
    extent.problem = "cannot be opened";
    return extent;
  }
  const int64_t fileSize = static_cast<int64_t>(size);
  switch (form) {
    case AudioForm::kRaw:
      extent.bytes = fileSize;
      break;
    case AudioForm::kControlWav: {
      uint8_t header[kWavHeaderBytes] = {};
      in.read(reinterpret_cast<char*>(header), kWavHeaderBytes);
      extent.problem = ControlHeaderProblem(header, fileSize);
      extent.offset = kWavHeaderBytes;
      extent.bytes = fileSize - kWavHeaderBytes;
      break;
    }
    // Returns past the whole-sector test below, so this form may end in a partial sector.
    case AudioForm::kAnyWav:
      return WalkChunks(in, fileSize);
  }
  if (extent.problem.empty() && extent.bytes % kSectorBytes != 0) {
    extent.problem = "the audio is not a whole number of sectors";
  }
  return extent;
}

AudioScan ScanAudio(const std::filesystem::path& path, AudioForm form, grab::TrackChecksums* sums) {
  AudioScan scan;
  const AudioExtent extent = FindAudio(path, form);
  if (!extent.problem.empty()) {
    scan.problem = extent.problem;
    return scan;
  }
  std::ifstream in(path, std::ios::binary);
  in.seekg(extent.offset);
  std::vector<char> piece(kPieceBytes);  // whole sectors, so a sector never spans two pieces
  int64_t left = extent.bytes;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, kPieceBytes));
    // On a failed read, the counts and sums cover only the pieces before this one.
    if (!in.read(piece.data(), static_cast<std::streamsize>(want))) {
      scan.problem = "cannot be read";
      return scan;
    }
    if (sums != nullptr) sums->Add(piece.data(), want);
    // A partial sector at the end goes into the sums and the byte count but is not tested for
    // zeros.
    for (size_t s = 0; s + kSectorBytes <= want; s += kSectorBytes) {
      const char* from = piece.data() + s;
      if (std::all_of(from, from + kSectorBytes, [](char b) { return b == 0; })) ++scan.zeroSectors;
    }
    left -= static_cast<int64_t>(want);
    scan.bytes += static_cast<int64_t>(want);
  }
  return scan;
}

uint32_t Crc32(const uint8_t* data, size_t size) { return grab::Crc32Update(0, data, size); }

}  // namespace ripvane
