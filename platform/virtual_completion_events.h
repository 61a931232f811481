#pragma once
// Completion events for tests on the virtual clock. A wait never blocks: it answers at once
// whether the event is signalled and, when it is not, moves the clock on by the timeout, as if
// the whole wait had passed. The events are the system's own underneath, so a provider that
// completes a request through SignalCompletionEvent (the in-process virtual drive) still
// signals them.
#include <cstdint>
#include <set>

#include "platform/completion_event.h"
#include "platform/virtual_clock.h"

namespace platform {

class VirtualCompletionEvents final : public CompletionEvents {
 public:
  explicit VirtualCompletionEvents(VirtualClock& clock) : clock_(clock) {}
  ~VirtualCompletionEvents() override {
    for (EventHandle event : open_) SystemCompletionEvents().Close(event);
  }
  VirtualCompletionEvents(const VirtualCompletionEvents&) = delete;
  VirtualCompletionEvents& operator=(const VirtualCompletionEvents&) = delete;

  EventHandle Create() override {
    ++creates_;
    if (failCreates_ > 0) {
      --failCreates_;
      return nullptr;
    }
    EventHandle event = SystemCompletionEvents().Create();
    if (event != nullptr) open_.insert(event);
    return event;
  }
  void Reset(EventHandle event) override {
    if (open_.count(event) != 0) SystemCompletionEvents().Reset(event);
  }
  void Signal(EventHandle event) override {
    if (open_.count(event) != 0) SystemCompletionEvents().Signal(event);
  }
  bool Wait(EventHandle event, uint32_t timeoutMs) override {
    ++waits_;
    if (open_.count(event) != 0 && SystemCompletionEvents().Wait(event, 0)) return true;
    clock_.Advance(timeoutMs);
    ++timeouts_;
    return false;
  }
  void Close(EventHandle event) override {
    if (open_.erase(event) != 0) SystemCompletionEvents().Close(event);
  }

  // The next `count` Create calls fail.
  void FailNextCreates(int count) { failCreates_ = count; }
  int CreateCount() const { return creates_; }
  int WaitCount() const { return waits_; }
  int TimeoutCount() const { return timeouts_; }
  // Events created and not yet closed: a leak check.
  size_t OpenCount() const { return open_.size(); }

 private:
  VirtualClock& clock_;
  std::set<EventHandle> open_;
  int failCreates_ = 0;
  int creates_ = 0;
  int waits_ = 0;
  int timeouts_ = 0;
};

}  // namespace platform
