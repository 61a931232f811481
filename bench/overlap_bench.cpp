// The overlap search of one SECURE read (13 kept sectors searched in a read of 26) over the kinds
// of audio that make a search fast or slow, for the linear search and for the offset-by-offset
// compare it replaced. Every case searches the whole range: the tail is placed at the last
// offset searched, or nowhere.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "grab/overlap_search.h"
#include "grab/tests/overlap_search_oracle.h"

namespace bench {
namespace {

using disc::kSectorBytes;
using disc::TrackBuffer;

constexpr uint32_t kRead = 26;
constexpr uint32_t kKept = 13;

struct Workload {
  TrackBuffer cur;
  TrackBuffer prev;
};

using grab::testing::Filled;
using grab::testing::Noise;

Workload Make(const std::string& kind) {
  const size_t readBytes = size_t{kRead} * kSectorBytes;
  const size_t keptBytes = size_t{kKept} * kSectorBytes;
  std::vector<uint8_t> cur, ref;
  if (kind == "random audio") {  // the tail is nowhere
    cur = Noise(readBytes, 1);
    ref = Noise(keptBytes, 2);
  } else if (kind == "silence with a short tail") {  // found at the last offset searched
    cur.assign(readBytes, 0);
    ref.assign(keptBytes, 0);
    for (size_t i = 1; i <= 8; ++i) ref[keptBytes - i] = static_cast<uint8_t>(i);
    std::copy(ref.begin(), ref.end(), cur.end() - static_cast<ptrdiff_t>(keptBytes) - 1);
  } else if (kind == "periodic") {  // a tone of 100 samples, the tail a quarter period off
    cur.resize(readBytes);
    for (size_t i = 0; i < readBytes; ++i) cur[i] = static_cast<uint8_t>((i / 4) % 100 * 7 + i % 4);
    ref.assign(cur.begin() + 100, cur.begin() + 100 + static_cast<ptrdiff_t>(keptBytes));
    ref.back() ^= 0x40;
  } else if (kind == "filter gives way") {
    // A tone whose every period agrees with the tail but for one byte half way: the candidate
    // filter spends its budget on near matches, and the Two-Way stage decides.
    cur.resize(readBytes);
    for (size_t i = 0; i < readBytes; ++i)
      cur[i] = static_cast<uint8_t>((i / 4) % 147 * 37 + i % 4);
    ref.assign(cur.begin(), cur.begin() + static_cast<ptrdiff_t>(keptBytes));
    ref[keptBytes / 2 + 1] ^= 0x10;
  } else {  // the offset-by-offset compare's worst case: matches everywhere but its last byte
    cur.assign(readBytes, 0x55);
    ref.assign(keptBytes, 0x55);
    ref.back() = 0xAA;
  }
  Workload w{Filled(std::move(cur)), Filled(std::move(ref))};
  w.prev.startSector = 1000;
  return w;
}

template <bool kLinear>
void Search(benchmark::State& state, const std::string& kind) {
  Workload w = Make(kind);
  const TrackBuffer fresh = w.cur;
  for (auto _ : state) {
    w.cur.startOffset = fresh.startOffset;
    w.cur.length = fresh.length;
    w.cur.frameCount = fresh.frameCount;
    w.cur.startSector = fresh.startSector;
    const bool found = kLinear ? grab::AlignToOverlap(w.cur, w.prev, kKept)
                               : grab::testing::OracleAlignToOverlap(w.cur, w.prev, kKept);
    benchmark::DoNotOptimize(found);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fresh.length);
}

const char* const kKinds[] = {"random audio", "silence with a short tail", "periodic", "worst case",
                              "filter gives way"};

[[maybe_unused]] const bool registered = [] {
  for (const char* kind : kKinds) {
    benchmark::RegisterBenchmark((std::string("overlap/linear/") + kind).c_str(),
                                 [kind](benchmark::State& s) { Search<true>(s, kind); });
    benchmark::RegisterBenchmark((std::string("overlap/naive/") + kind).c_str(),
                                 [kind](benchmark::State& s) { Search<false>(s, kind); })
        ->MinTime(0.2);
  }
  return true;
}();

}  // namespace
}  // namespace bench
