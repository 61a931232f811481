/*
 * Builds manual-reset events from a condition variable and a flag guarded by a mutex. Signalling
 * sets the flag and wakes all waiters, Wait sleeps until the flag is set or the time runs out, and
 * Reset clears it. A handle is a pointer to the event, allocated by Create and freed by Close.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/completion_event.h"

namespace platform {
namespace {

// A manual-reset event: once signalled it stays so until Reset.
struct PosixEvent {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
};

PosixEvent* AsEvent(EventHandle event) { return static_cast<PosixEvent*>(event); }

class PosixCompletionEvents final : public CompletionEvents {
 public:
  EventHandle Create() override { return new PosixEvent; }

  void Reset(EventHandle event) override {
    if (event == nullptr) return;
    std::lock_guard lock(AsEvent(event)->mutex);
    AsEvent(event)->signalled = false;
  }

  void Signal(EventHandle event) override { SignalCompletionEvent(event); }

  bool Wait(EventHandle event, uint32_t timeoutMs) override {
    if (event == nullptr) return false;
    PosixEvent* e = AsEvent(event);
    std::unique_lock lock(e->mutex);
    // The flag is tested before sleeping and after each wake-up, so an earlier signal returns at
    // once and a spurious wake-up does not count. A timeout returns false, and the flag is left as
    // it was.
    return e->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [e] { return e->signalled; });
  }

  void Close(EventHandle event) override { delete AsEvent(event); }
};

}  // namespace

CompletionEvents& SystemCompletionEvents() {
  static PosixCompletionEvents events;
  return events;
}

void SignalCompletionEvent(EventHandle event) {
  if (event == nullptr) return;
  PosixEvent* e = AsEvent(event);
  {
    std::lock_guard lock(e->mutex);
    e->signalled = true;
  }
  e->changed.notify_all();
}

}  // namespace platform
