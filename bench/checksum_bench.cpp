// The checksums a grab works out as its sectors stream past (CRC32, both AccurateRip sums and
// the 450-frame sum), against a CRC32 alone taken a byte at a time from one table, the plain
// table-driven form: one SECURE read (26 sectors) of noise per iteration, positions running on
// as in a long track.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "grab/track_checksums.h"
#include "sim/prng.h"

namespace bench {
namespace {

constexpr size_t kSectorBytes = 2352;
constexpr size_t kReadSectors = 26;

std::vector<uint8_t> NoiseRead() {
  sim::Prng prng(7);
  std::vector<uint8_t> bytes(kReadSectors * kSectorBytes);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(prng.Next() >> 56);
  return bytes;
}

uint32_t BytewiseCrc32(uint32_t crc, const uint8_t* p, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t c = b;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[b] = c;
    }
    return t;
  }();
  uint32_t c = ~crc;
  for (size_t i = 0; i < n; ++i) c = (c >> 8) ^ table[(c ^ p[i]) & 0xFF];
  return ~c;
}

void Streaming(benchmark::State& state) {
  const std::vector<uint8_t> read = NoiseRead();
  // A track of 80 minutes, first and last on the disc, so that every range test takes part.
  grab::TrackChecksums sums(80ull * 60 * 75 * 588, true, true);
  for (auto _ : state) {
    sums.Add(read.data(), read.size());
    benchmark::DoNotOptimize(sums.AccurateRipV2());
  }
}

void Bytewise(benchmark::State& state) {
  const std::vector<uint8_t> read = NoiseRead();
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = BytewiseCrc32(crc, read.data(), read.size());
    benchmark::DoNotOptimize(crc);
  }
}

[[maybe_unused]] const bool registered = [] {
  benchmark::RegisterBenchmark("checksums/streaming", Streaming);
  benchmark::RegisterBenchmark("checksums/bytewise crc32", Bytewise);
  return true;
}();

}  // namespace
}  // namespace bench
