#pragma once
// The IDispatch objects the host hands to scripts answer by name only (no type information):
// each one lists its members in a table (or looks names up itself) and implements Invoke.
#include "platform/win32/windows_lean.h"

#include <oleauto.h>

#include <atomic>

namespace scripthost {

struct MemberName {
  const wchar_t* name;
  DISPID id;
};

class DispatchBase : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;

 protected:
  DispatchBase(const MemberName* members, size_t memberCount)
      : members_(members), memberCount_(memberCount) {}
  virtual ~DispatchBase() = default;

 private:
  const MemberName* members_;
  size_t memberCount_;
  std::atomic<ULONG> references_{1};
};

}  // namespace scripthost
