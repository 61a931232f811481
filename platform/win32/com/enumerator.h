#pragma once
// The IEnumXXX objects the control and the script host hand out (connection points,
// connections, formats, variants): a
// snapshot of the items taken when the enumerator is made, so that later changes to the
// connections do not disturb a client that is walking them.
#include "platform/win32/windows_lean.h"

#include <ocidl.h>
#include <ole2.h>
#include <oleauto.h>

#include <new>
#include <vector>

#include "platform/win32/com/guarded_call.h"

namespace platform::com {

// Copy policies: how an item is handed out and given back.
struct CopyInterface {
  template <class T>
  static void Copy(T** to, T* const& from) {
    *to = from;
    if (from != nullptr) from->AddRef();
  }
  template <class T>
  static void Destroy(T*& item) {
    if (item != nullptr) item->Release();
  }
};
struct CopyConnectData {
  static void Copy(CONNECTDATA* to, const CONNECTDATA& from) {
    *to = from;
    if (from.pUnk != nullptr) from.pUnk->AddRef();
  }
  static void Destroy(CONNECTDATA& item) {
    if (item.pUnk != nullptr) item.pUnk->Release();
  }
};
// Variants are handed out as deep copies (a text item gives each caller its own BSTR).
struct CopyVariant {
  static void Copy(VARIANT* to, const VARIANT& from) {
    VariantInit(to);
    VariantCopy(to, const_cast<VARIANT*>(&from));  // the source is only read
  }
  static void Destroy(VARIANT& item) { VariantClear(&item); }
};
// Formats are handed out without target devices.
struct CopyFormat {
  static void Copy(FORMATETC* to, const FORMATETC& from) { *to = from; }
  static void Destroy(FORMATETC&) {}
};

template <class Interface, const IID* kIid, class Item, class Policy>
class Enumerator final : public Interface {
 public:
  // `items` are owned by the enumerator (already AddRef'd where the policy needs it).
  explicit Enumerator(std::vector<Item> items) : items_(std::move(items)) {}

  static HRESULT Create(std::vector<Item> items, Interface** result) {
    if (result == nullptr) {
      for (Item& item : items) Policy::Destroy(item);
      return E_POINTER;
    }
    auto* enumerator = new (std::nothrow) Enumerator(std::move(items));
    if (enumerator == nullptr) {
      for (Item& item : items) Policy::Destroy(item);
      *result = nullptr;
      return E_OUTOFMEMORY;
    }
    *result = enumerator;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return QueryOneInterface(static_cast<Interface*>(this), *kIid, iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG done = 0;
    while (done < count && position_ < items_.size()) {
      Policy::Copy(&out[done], items_[position_]);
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
  HRESULT STDMETHODCALLTYPE Clone(Interface** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    try {
      std::vector<Item> copy(items_.size());
      for (size_t i = 0; i < items_.size(); ++i) Policy::Copy(&copy[i], items_[i]);
      Interface* clone = nullptr;
      HRESULT hr = Create(std::move(copy), &clone);
      if (FAILED(hr)) return hr;
      static_cast<Enumerator*>(clone)->position_ = position_;
      *result = clone;
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  ~Enumerator() {
    for (Item& item : items_) Policy::Destroy(item);
  }

  std::vector<Item> items_;
  size_t position_ = 0;
  volatile LONG refs_ = 1;
};

using ConnectionPointEnumerator =
    Enumerator<IEnumConnectionPoints, &IID_IEnumConnectionPoints, IConnectionPoint*, CopyInterface>;
using ConnectionEnumerator =
    Enumerator<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, CopyConnectData>;
using VariantEnumerator = Enumerator<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, CopyVariant>;
using FormatEnumerator = Enumerator<IEnumFORMATETC, &IID_IEnumFORMATETC, FORMATETC, CopyFormat>;

}  // namespace platform::com
