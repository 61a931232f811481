#pragma once
// What every COM method of the server wraps itself in: no exception crosses the boundary.
#include <ole2.h>

#include <new>

#include "platform/win32/windows_lean.h"

namespace com {

template <class Work>
HRESULT Guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace com
