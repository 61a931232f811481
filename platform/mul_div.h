#pragma once
// number * numerator / denominator with a 64-bit intermediate, rounded to the nearest integer
// with halves away from zero; -1 when the divisor is 0 or the result does not fit 32 bits.
// The rounding of the platform's own MulDiv, modelled here so that every build rounds
// durations and percentages alike.
#include <cstdint>

namespace platform {

inline int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const uint64_t magnitude =
      product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  const uint64_t divisor = denominator < 0
                               ? 0 - static_cast<uint64_t>(static_cast<int64_t>(denominator))
                               : static_cast<uint64_t>(denominator);
  const uint64_t quotient = (magnitude + divisor / 2) / divisor;
  if (quotient > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return -1;
  return negative ? static_cast<int32_t>(0 - quotient) : static_cast<int32_t>(quotient);
}

}  // namespace platform
