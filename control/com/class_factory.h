#pragma once
// The class object of Ripvane. It lives as long as the module. While a client holds it, it keeps
// one module lock, so that the module cannot be unloaded under a client that kept the class
// object without locking the server; LockServer counts in the module's lock count too, as every
// live control does.
#include "platform/win32/windows_lean.h"

#include <ole2.h>

namespace control::com {

class RipvaneClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  volatile LONG refs_ = 0;
};

RipvaneClassFactory& TheClassFactory();

}  // namespace control::com
