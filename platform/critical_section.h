#pragma once
// A critical section of the platform seam: a lock that the thread holding it may take again
// (a handler of an event fired while it is held runs on the same thread and may need it).
// Windows: CRITICAL_SECTION. POSIX: a recursive mutex.
#include <memory>

namespace platform {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  void Leave();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Holds a critical section for a scope.
class CriticalSectionScope {
 public:
  explicit CriticalSectionScope(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~CriticalSectionScope() { section_.Leave(); }
  CriticalSectionScope(const CriticalSectionScope&) = delete;
  CriticalSectionScope& operator=(const CriticalSectionScope&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace platform
