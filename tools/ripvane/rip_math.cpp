#include "tools/ripvane/rip_math.h"

#include <algorithm>
#include <array>

#include "contract/contract_constants.h"

namespace ripvane {
namespace {

constexpr std::array<PresetInfo, 5> kPresets{{
    {"play", contract::PLAY, 26},
    {"burst", contract::BURST, 26},
    {"synch", contract::SYNCH, 26},
    {"secure", contract::SECURE, 26},
    {"paranoid", contract::PARANOID, 6},
}};

constexpr std::array<ErrorActionInfo, 4> kActions{{
    {"stop", contract::STOPGRAB},
    {"silence", contract::SILENCE},
    {"cut", contract::CUT},
    {"correct", contract::CORRECT},
}};

int64_t DigitSum(int64_t n) {
  int64_t sum = 0;
  for (; n > 0; n /= 10) sum += n % 10;
  return sum;
}

}  // namespace

const PresetInfo* FindPreset(std::string_view name) {
  for (const PresetInfo& p : kPresets) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const ErrorActionInfo* FindErrorAction(std::string_view name) {
  for (const ErrorActionInfo& a : kActions) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

GivenUp BlocksGivenUp(const GrabOutcome& g) {
  switch (g.action) {
    case contract::CUT: {
      // The grab stops at the first block start at or past (length - N), and every block moves
      // it on by what it wrote, or by N when it was given up. So N x given-up lies in a window
      // of N values, which holds exactly one multiple of N.
      // A whole-track grab reads on to the end, its last block as long as what is left; a
      // block given up is then all that is missing at most, so the same count holds.
      const int64_t n = std::max<int32_t>(g.framesPerRead, 1);
      const int64_t missing = g.trackSectors - (g.wholeTrack ? 0 : n) - g.writtenSectors;
      return {missing > 0 ? (missing + n - 1) / n : 0, true};
    }
    case contract::SILENCE:
    case contract::CORRECT: {
      // A given-up block is N sectors of zeros after retryLimit retries; silence on the disc
      // looks the same, so this is a bound that is exact only at 0.
      const int64_t n = std::max<int32_t>(g.framesPerRead, 1);
      int64_t bound = g.zeroSectors / n;
      if (g.retryLimit > 0) bound = std::min(bound, g.retries / g.retryLimit);
      return {bound, bound == 0};
    }
    default:
      // STOPGRAB, and any other value, ends the grab at the first block it gives up.
      return {g.stoppedByError ? 1 : 0, true};
  }
}

std::vector<int64_t> FirstSectors(const std::vector<int64_t>& lengths) {
  std::vector<int64_t> first;
  int64_t at = 0;
  for (int64_t length : lengths) {
    first.push_back(at);
    at += length;
  }
  return first;
}

uint32_t CddbIdOfAudioDisc(const std::vector<int64_t>& lengths) {
  int64_t checksum = 0;
  int64_t offset = 150;  // the two seconds before track 1
  for (int64_t length : lengths) {
    checksum += DigitSum(offset / 75);
    offset += length;
  }
  const int64_t total = offset / 75 - 150 / 75;
  return static_cast<uint32_t>((checksum % 255) << 24 | (total & 0xFFFF) << 8 |
                               (static_cast<int64_t>(lengths.size()) & 0xFF));
}

}  // namespace ripvane
