#pragma once
// The virtual drive's own random numbers: the same seed gives the same faults with every
// compiler and standard library, which the distributions of <random> do not promise.
#include <cstdint>

namespace sim {

constexpr uint64_t SplitMix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class Prng {
 public:
  explicit Prng(uint64_t seed = 0) : state_(seed) {}
  // The mix of the state before the step: SplitMix64 adds the step itself.
  uint64_t Next() {
    const uint64_t x = state_;
    state_ += 0x9E3779B97F4A7C15ull;
    return SplitMix64(x);
  }
  // Uniform in [0, bound) for bound >= 1; the rejection keeps it free of modulo bias.
  uint32_t Below(uint32_t bound) {
    const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    uint64_t v;
    do v = Next();
    while (v >= limit);
    return static_cast<uint32_t>(v % bound);
  }

 private:
  uint64_t state_;
};

}  // namespace sim
