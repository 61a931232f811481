#pragma once
// What every COM method of the server wraps itself in: no exception crosses the boundary. And
// the QueryInterface of the objects that answer to one interface besides IUnknown.
#include "platform/win32/windows_lean.h"

#include <ole2.h>

#include <new>

namespace platform::com {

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

// `self` answers to IUnknown and to `own`; anything else is refused with *object cleared.
template <class Interface>
HRESULT QueryOneInterface(Interface* self, REFIID own, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own)) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

}  // namespace platform::com
