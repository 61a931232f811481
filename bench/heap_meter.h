#pragma once
// Live heap bytes of the program, with a resettable peak, for the memory figures of the whole
// grabs. Allocations made while a MeterPause is alive (the virtual drive answering a command:
// its command log and read counters grow with the disc, as no real drive's memory shows in the
// host) are not counted, nor is their release.
#include <cstdint>

namespace bench {

struct HeapFigures {
  int64_t live = 0;
  int64_t peak = 0;
};

HeapFigures Heap();
// Starts a new peak at the current live figure.
void ResetHeapPeak();

class MeterPause {
 public:
  MeterPause();
  ~MeterPause();
  MeterPause(const MeterPause&) = delete;
  MeterPause& operator=(const MeterPause&) = delete;
};

}  // namespace bench
