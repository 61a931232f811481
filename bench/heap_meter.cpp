// The global allocation functions of the bench program, replaced: each block carries a small
// header with its size and whether it was counted, so a release undoes exactly what its
// allocation added. Over-aligned allocations keep the library's own functions (nothing in the
// grab path asks for them).
#include "bench/heap_meter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {
namespace {

std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};
thread_local int paused = 0;

struct alignas(std::max_align_t) Header {
  size_t size;
  bool counted;
};

void* Allocate(size_t size) {
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + (size ? size : 1)));
  if (header == nullptr) return nullptr;
  header->size = size;
  header->counted = paused == 0;
  if (header->counted) {
    const int64_t now = live.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t before = peak.load();
    while (now > before && !peak.compare_exchange_weak(before, now)) {
    }
  }
  return header + 1;
}

void Release(void* p) {
  if (p == nullptr) return;
  Header* header = static_cast<Header*>(p) - 1;
  if (header->counted) live.fetch_sub(static_cast<int64_t>(header->size));
  std::free(header);
}

}  // namespace

HeapFigures Heap() { return {live.load(), peak.load()}; }
void ResetHeapPeak() { peak.store(live.load()); }
MeterPause::MeterPause() { ++paused; }
MeterPause::~MeterPause() { --paused; }

}  // namespace bench

void* operator new(size_t size) {
  if (void* p = bench::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = bench::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return bench::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return bench::Allocate(size); }
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
void operator delete(void* p, size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, size_t) noexcept { bench::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
