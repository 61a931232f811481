/*
 * Implements completion events as Win32 event objects. Null handles are ignored, and waiting on
 * one gives false at once.
 */
#include "platform/win32/windows_lean.h"

#include "platform/completion_event.h"

namespace platform {
namespace {

class Win32CompletionEvents final : public CompletionEvents {
 public:
  // Manual reset and initially unsignalled: once signalled, the event satisfies every wait until
  // Reset is called.
  EventHandle Create() override { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  void Reset(EventHandle event) override {
    if (event != nullptr) ResetEvent(event);
  }
  void Signal(EventHandle event) override { SignalCompletionEvent(event); }
  bool Wait(EventHandle event, uint32_t timeoutMs) override {
    // A timeout and a failed wait both come back as false.
    return event != nullptr && WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
  }
  void Close(EventHandle event) override {
    if (event != nullptr) CloseHandle(event);
  }
};

}  // namespace

CompletionEvents& SystemCompletionEvents() {
  static Win32CompletionEvents events;
  return events;
}

void SignalCompletionEvent(EventHandle event) {
  if (event != nullptr) SetEvent(event);
}

}  // namespace platform
