#pragma once
// An upper bound on single allocations of the test program, as a 32-bit process meets one long
// before a 64-bit one: while a bound is set, an allocation larger than it fails with
// std::bad_alloc. The program's operator new and delete are replaced for this (link
// allocation_bound.cpp into it).
#include <cstddef>

namespace grab::testing {

class AllocationBound {
 public:
  explicit AllocationBound(size_t bytes);
  ~AllocationBound();
  AllocationBound(const AllocationBound&) = delete;
  AllocationBound& operator=(const AllocationBound&) = delete;
};

}  // namespace grab::testing
