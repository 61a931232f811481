/*
 * Gives scripts read-only access to a list of strings. A name is first turned into a DISPID by the
 * base class from the member table, and Invoke then acts on that number. The list does not change
 * after construction.
 */
#include "platform/win32/windows_lean.h"

#include "tools/scripthost/arguments_object.h"

#include <oaidl.h>

#include <iterator>

#include "platform/win32/com/enumerator.h"
#include "tools/scripthost/variant_args.h"

namespace scripthost {
namespace {

constexpr DISPID kCount = 1;
constexpr DISPID kLength = 2;

// Item has the default DISPID, so calling the object itself with an index gives the same result.
// The base class keeps a pointer to this table, which must therefore outlive every object.
constexpr MemberName kMembers[] = {
    {L"Item", DISPID_VALUE},
    {L"Count", kCount},
    {L"Length", kLength},
    {L"_NewEnum", DISPID_NEWENUM},
};

// For Each over the arguments: each enumerator walks its own copy of them.
HRESULT NewArgumentEnumerator(const std::vector<std::wstring>& arguments, IEnumVARIANT** result) {
  std::vector<VARIANT> items(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    VariantInit(&items[i]);
    ReturnText(&items[i], arguments[i]);
  }
  return platform::com::VariantEnumerator::Create(std::move(items), result);
}

}  // namespace

ArgumentsObject::ArgumentsObject(std::vector<std::wstring> arguments)
    : DispatchBase(kMembers, std::size(kMembers)), arguments_(std::move(arguments)) {}

// Indexes start at 0: with three arguments, 0 to 2 are valid, while 3 and -1 raise the subscript
// error. A missing index is reported as a wrong parameter count.
HRESULT ArgumentsObject::Item(const VARIANT* index, VARIANT* result, EXCEPINFO* info) const {
  if (index == nullptr) return DISP_E_BADPARAMCOUNT;
  LONG position = 0;
  HRESULT hr = ArgumentToLong(index, &position);
  if (FAILED(hr)) return hr;
  if (position < 0 || static_cast<size_t>(position) >= arguments_.size()) {
    return RaiseError(info, DISP_E_BADINDEX,
                      L"Subscript out of range: argument " + std::to_wstring(position) + L" of " +
                          std::to_wstring(arguments_.size()));
  }
  ReturnText(result, arguments_[static_cast<size_t>(position)]);
  return S_OK;
}

HRESULT ArgumentsObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* info, UINT*) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
  // Cleared before anything can fail, so that an error leaves an empty variant and not stale
  // contents.
  if (result != nullptr) VariantInit(result);
  switch (id) {
    case DISPID_VALUE:
      return Item(ArgumentAt(params, 0), result, info);
    case kCount:
    case kLength:
      ReturnLong(result, static_cast<LONG>(arguments_.size()));
      return S_OK;
    case DISPID_NEWENUM:
      // An enumerator is created only when there is a result to hold it; its reference then goes
      // to the caller with the variant.
      if (result != nullptr) {
        IEnumVARIANT* enumerator = nullptr;
        HRESULT hr = NewArgumentEnumerator(arguments_, &enumerator);
        if (FAILED(hr)) return hr;
        V_VT(result) = VT_UNKNOWN;
        V_UNKNOWN(result) = enumerator;
      }
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace scripthost
