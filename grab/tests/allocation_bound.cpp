/*
 * Replaces the program's global operator new and delete with malloc and free, and checks each
 * request against one process-wide limit.
 */
#include "grab/tests/allocation_bound.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace grab::testing {
namespace {

std::atomic<size_t> bound{0};  // 0: none

void* Allocate(size_t bytes) {
  const size_t limit = bound.load();
  if (limit != 0 && bytes > limit) throw std::bad_alloc();
  // malloc may return null for zero bytes, which operator new must not, so zero becomes one.
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}

}  // namespace

AllocationBound::AllocationBound(size_t bytes) { bound = bytes; }
// Goes back to no bound, not to an earlier one: bounds do not nest.
AllocationBound::~AllocationBound() { bound = 0; }

}  // namespace grab::testing

void* operator new(size_t bytes) { return grab::testing::Allocate(bytes); }
void* operator new[](size_t bytes) { return grab::testing::Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
