#pragma once
// The class object of Ripvane. It lives as long as the module, so its own reference count is
// only for form; LockServer counts in the module's lock count, as every live control does.
#include "platform/win32/windows_lean.h"
#include <ole2.h>

namespace com {

class RipvaneClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
};

RipvaneClassFactory& TheClassFactory();

}  // namespace com
