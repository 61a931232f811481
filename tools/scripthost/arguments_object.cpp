#include "tools/scripthost/arguments_object.h"

#include "platform/win32/windows_lean.h"

#include <oaidl.h>

#include <atomic>
#include <iterator>

#include "tools/scripthost/variant_args.h"

namespace scripthost {
namespace {

constexpr DISPID kCount = 1;
constexpr DISPID kLength = 2;

constexpr MemberName kMembers[] = {
    {L"Item", DISPID_VALUE},
    {L"Count", kCount},
    {L"Length", kLength},
    {L"_NewEnum", DISPID_NEWENUM},
};

// For Each over the arguments; each enumerator keeps its own copy and position.
class ArgumentEnumerator : public IEnumVARIANT {
 public:
  ArgumentEnumerator(std::vector<std::wstring> items, size_t position)
      : items_(std::move(items)), position_(position) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumVARIANT)) {
      *out = static_cast<IEnumVARIANT*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* values, ULONG* fetched) override {
    if (values == nullptr) return E_POINTER;
    ULONG done = 0;
    while (done < count && position_ < items_.size()) {
      VariantInit(&values[done]);
      ReturnText(&values[done], items_[position_]);
      ++done;
      ++position_;
    }
    if (fetched != nullptr) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    size_t left = items_.size() - position_;
    if (count > left) {
      position_ = items_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = new ArgumentEnumerator(items_, position_);
    return S_OK;
  }

 private:
  virtual ~ArgumentEnumerator() = default;
  std::vector<std::wstring> items_;
  size_t position_;
  std::atomic<ULONG> references_{1};
};

}  // namespace

ArgumentsObject::ArgumentsObject(std::vector<std::wstring> arguments)
    : DispatchBase(kMembers, std::size(kMembers)), arguments_(std::move(arguments)) {}

HRESULT ArgumentsObject::Item(const VARIANT* index, VARIANT* result, EXCEPINFO* info) const {
  if (index == nullptr) return DISP_E_BADPARAMCOUNT;
  LONG position = 0;
  HRESULT hr = ArgumentToLong(index, &position);
  if (FAILED(hr)) return hr;
  if (position < 0 || static_cast<size_t>(position) >= arguments_.size()) {
    return RaiseError(info, DISP_E_BADINDEX, L"Subscript out of range: argument " +
                                                 std::to_wstring(position) + L" of " +
                                                 std::to_wstring(arguments_.size()));
  }
  ReturnText(result, arguments_[static_cast<size_t>(position)]);
  return S_OK;
}

HRESULT ArgumentsObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* info, UINT*) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
  if (result != nullptr) VariantInit(result);
  switch (id) {
    case DISPID_VALUE:
      return Item(ArgumentAt(params, 0), result, info);
    case kCount:
    case kLength:
      ReturnLong(result, static_cast<LONG>(arguments_.size()));
      return S_OK;
    case DISPID_NEWENUM:
      if (result != nullptr) {
        V_VT(result) = VT_UNKNOWN;
        V_UNKNOWN(result) = new ArgumentEnumerator(arguments_, 0);
      }
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace scripthost
