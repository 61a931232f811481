#include "tools/scripthost/variant_args.h"

#include "platform/win32/com/variant.h"

namespace scripthost {
namespace {

// A copy with references resolved, so one conversion path serves values and references.
HRESULT Resolve(const VARIANT* source, com::Variant* resolved) {
  return VariantCopyInd(resolved->get(), const_cast<VARIANT*>(source));  // the source is only read
}

}  // namespace

const VARIANT* ArgumentAt(const DISPPARAMS* params, unsigned index) {
  if (params == nullptr || index >= params->cArgs) return nullptr;
  // With three arguments, index 0 reads rgvarg[2] and index 2 reads rgvarg[0].
  const VARIANT* value = &params->rgvarg[params->cArgs - 1 - index];
  if (V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND) return nullptr;
  return value;
}

HRESULT ArgumentToText(const VARIANT* value, std::wstring* text) {
  text->clear();
  // An omitted argument counts as empty text and is no error; callers that require one must test
  // for nullptr first.
  if (value == nullptr) return S_OK;
  com::Variant resolved;
  HRESULT hr = Resolve(value, &resolved);
  if (FAILED(hr)) return hr;
  // Null is handled here because VariantChangeType refuses to turn VT_NULL into a string.
  switch (V_VT(resolved.get())) {
    case VT_EMPTY:
      return S_OK;
    case VT_NULL:
      *text = L"Null";
      return S_OK;
    default:
      break;
  }
  com::Variant converted;
  // Without VARIANT_ALPHABOOL a true value would become "-1".
  hr = VariantChangeType(converted.get(), resolved.get(), VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr)) return hr;
  BSTR convertedText = V_BSTR(converted.get());
  // The length comes from the BSTR itself, so embedded null characters survive.
  if (convertedText != nullptr) text->assign(convertedText, SysStringLen(convertedText));
  return S_OK;
}

// An omitted argument gives 0 with S_OK. On failure *number is also 0, so only the HRESULT tells
// the two apart.
HRESULT ArgumentToLong(const VARIANT* value, LONG* number) {
  *number = 0;
  if (value == nullptr) return S_OK;
  com::Variant resolved;
  HRESULT hr = Resolve(value, &resolved);
  if (FAILED(hr)) return hr;
  com::Variant converted;
  hr = VariantChangeType(converted.get(), resolved.get(), 0, VT_I4);
  if (FAILED(hr)) return hr;
  *number = V_I4(converted.get());
  return S_OK;
}

HRESULT ArgumentToDispatch(const VARIANT* value, IDispatch** object) {
  *object = nullptr;
  // Unlike the text and number conversions, an omitted object is a failure, distinct from Nothing,
  // which succeeds with a null *object.
  if (value == nullptr) return DISP_E_PARAMNOTFOUND;
  com::Variant resolved;
  HRESULT hr = Resolve(value, &resolved);
  if (FAILED(hr)) return hr;
  VARIANT* v = resolved.get();
  switch (V_VT(v)) {
    case VT_DISPATCH:
      if (V_DISPATCH(v) == nullptr) return S_OK;
      // QueryInterface gives the caller a reference of its own, independent of the one held by the
      // resolved copy.
      return V_DISPATCH(v)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
    case VT_UNKNOWN:
      if (V_UNKNOWN(v) == nullptr) return S_OK;
      return V_UNKNOWN(v)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

void ReturnText(VARIANT* result, const std::wstring& text) {
  if (result == nullptr) return;
  // The old content is overwritten without being cleared, so the result must own nothing on entry.
  // The same holds for the other Return functions.
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void ReturnLong(VARIANT* result, LONG number) {
  if (result == nullptr) return;
  V_VT(result) = VT_I4;
  V_I4(result) = number;
}

void ReturnDispatch(VARIANT* result, IDispatch* object) {
  if (result == nullptr) return;
  if (object != nullptr) object->AddRef();
  V_VT(result) = VT_DISPATCH;
  V_DISPATCH(result) = object;
}

HRESULT RaiseError(EXCEPINFO* info, HRESULT code, const std::wstring& description) {
  if (info == nullptr) return code;
  *info = EXCEPINFO{};
  // The strings are handed over with the record: whoever passed `info` frees them.
  info->bstrSource = SysAllocString(L"WScript");
  info->bstrDescription = SysAllocString(description.c_str());
  info->scode = code;
  return DISP_E_EXCEPTION;
}

}  // namespace scripthost
