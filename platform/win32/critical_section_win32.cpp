/*
 * Wraps a CRITICAL_SECTION in separately allocated state, so its address stays fixed while in use.
 * A thread may enter again but must leave as many times.
 */
#include "platform/win32/windows_lean.h"

#include "platform/critical_section.h"

namespace platform {

struct CriticalSection::State {
  CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : state_(std::make_unique<State>()) {
  InitializeCriticalSection(&state_->section);
}
CriticalSection::~CriticalSection() { DeleteCriticalSection(&state_->section); }
void CriticalSection::Enter() { EnterCriticalSection(&state_->section); }
void CriticalSection::Leave() { LeaveCriticalSection(&state_->section); }

}  // namespace platform
