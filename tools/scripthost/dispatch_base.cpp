/*
 * Supplies the COM plumbing that script objects share: reference counting, interface queries and
 * name lookup, with Invoke left to the derived class. The last Release deletes the object, so it
 * must be created with new.
 */
#include "platform/win32/windows_lean.h"

#include "tools/scripthost/dispatch_base.h"

#include <cwchar>

namespace scripthost {

HRESULT DispatchBase::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG DispatchBase::AddRef() { return ++references_; }

ULONG DispatchBase::Release() {
  // The count is kept in a local because the member is gone once the object has deleted itself.
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT DispatchBase::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  // A count of zero says there is no type information, which is why GetTypeInfo refuses every
  // index.
  return S_OK;
}

HRESULT DispatchBase::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT DispatchBase::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  // Script languages differ in case (JScript's "length", VBScript's "Count"): match any case.
  bool found = false;
  for (size_t i = 0; i < memberCount_; ++i) {
    if (_wcsicmp(names[0], members_[i].name) == 0) {
      ids[0] = members_[i].id;
      found = true;
      break;
    }
  }
  if (!found) ids[0] = DISPID_UNKNOWN;
  // Named arguments are not supported by any member.
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // With further names the call fails even if the member was found, though ids[0] then still holds
  // its DISPID.
  if (!found || count > 1) return DISP_E_UNKNOWNNAME;
  return S_OK;
}

}  // namespace scripthost
