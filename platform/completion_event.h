#pragma once
// Completion events of the platform seam: what an ASPI request's SRB_PostProc names.
// Windows: CreateEventA (manual reset) / SetEvent / WaitForSingleObject / CloseHandle.
// POSIX: a condition variable behind an opaque handle; in-process providers signal it with
// SignalCompletionEvent.
#include <cstdint>

namespace platform {

using EventHandle = void*;

class CompletionEvents {
 public:
  virtual ~CompletionEvents() = default;
  // Manual reset, not signalled; nullptr on failure.
  virtual EventHandle Create() = 0;
  virtual void Reset(EventHandle event) = 0;
  virtual void Signal(EventHandle event) = 0;
  // True when the event is (or becomes) signalled within `timeoutMs`.
  virtual bool Wait(EventHandle event, uint32_t timeoutMs) = 0;
  virtual void Close(EventHandle event) = 0;
};

CompletionEvents& SystemCompletionEvents();

// What a request's completion routine calls: SetEvent on Windows, the POSIX event otherwise.
void SignalCompletionEvent(EventHandle event);

}  // namespace platform
