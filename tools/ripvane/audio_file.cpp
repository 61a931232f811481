#include "tools/ripvane/audio_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ripvane {
namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string HeaderProblem(const std::vector<uint8_t>& file) {
  if (file.size() < kWavHeaderBytes) return "shorter than a WAV header";
  const uint8_t* h = file.data();
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) {
    return "not a RIFF WAVE file";
  }
  if (Le32(h + 4) != file.size() - 8) return "the RIFF size does not match the file";
  if (std::memcmp(h + 12, "fmt ", 4) != 0 || Le32(h + 16) != 18) return "no 18-byte format chunk";
  if (Le16(h + 20) != 1 || Le16(h + 22) != 2 || Le32(h + 24) != 44100 || Le32(h + 28) != 176400 ||
      Le16(h + 32) != 4 || Le16(h + 34) != 16) {
    return "not 16-bit stereo PCM at 44100 Hz";
  }
  if (std::memcmp(h + 38, "data", 4) != 0) return "no data chunk after the format chunk";
  if (Le32(h + 42) != file.size() - kWavHeaderBytes) return "the data size does not match the file";
  return {};
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string MoveGrabbedFile(const std::string& from, const std::string& to) {
  if (from == to) return {};
  std::error_code failed;
  std::filesystem::rename(PathFromUtf8(from), PathFromUtf8(to), failed);
  if (!failed) return {};
  // The stand-in may be on another volume (the temporary folder): copied, then removed.
  failed.clear();
  std::filesystem::copy_file(PathFromUtf8(from), PathFromUtf8(to),
                             std::filesystem::copy_options::overwrite_existing, failed);
  std::error_code ignored;
  std::filesystem::remove(PathFromUtf8(from), ignored);
  return failed ? failed.message() : std::string();
}

AudioData ReadGrabbedFile(const std::filesystem::path& path, bool wav) {
  AudioData result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.problem = "cannot be opened";
    return result;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (wav) {
    result.problem = HeaderProblem(file);
    if (!result.problem.empty()) return result;
    file.erase(file.begin(), file.begin() + kWavHeaderBytes);
  }
  if (file.size() % kSectorBytes != 0) {
    result.problem = "the audio is not a whole number of sectors";
    return result;
  }
  result.bytes = std::move(file);
  return result;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::optional<int64_t> FirstDifferingSector(const std::vector<uint8_t>& a,
                                            const std::vector<uint8_t>& b) {
  const size_t common = std::min(a.size(), b.size());
  const auto diff = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
  if (diff.first != a.begin() + static_cast<std::ptrdiff_t>(common)) {
    return static_cast<int64_t>(diff.first - a.begin()) / kSectorBytes;
  }
  if (a.size() != b.size()) return static_cast<int64_t>(common) / kSectorBytes;
  return std::nullopt;
}

}  // namespace ripvane
