#pragma once
// A dispatch sink for the control's events that records every call it receives, and an unknown
// that only counts its references.
#include "platform/win32/windows_lean.h"

#include <ole2.h>

#include <functional>
#include <vector>

#include "KestrinRipvane_h.h"

namespace control::com::testing {

struct Call {
  int sink;
  DISPID dispid;
  bool nullIid;
  LCID lcid;
  WORD flags;
  UINT args;
  UINT named;
  VARTYPE type;
  LONG value;
};

// A dispatch sink that records every call into a shared log and answers with `answer`.
class RecordingSink final : public IDispatch {
 public:
  RecordingSink(int id, std::vector<Call>* log, HRESULT answer,
                const IID& iid = DIID__IRipvaneEvents)
      : id_(id), log_(log), answer_(answer), iid_(iid) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, iid_)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags,
                                   DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override {
    Call call{id_,
              dispid,
              IsEqualIID(iid, IID_NULL) != 0,
              lcid,
              flags,
              parameters->cArgs,
              parameters->cNamedArgs,
              VT_EMPTY,
              0};
    if (parameters->cArgs > 0) {
      call.type = V_VT(&parameters->rgvarg[0]);
      call.value = call.type == VT_I2 ? V_I2(&parameters->rgvarg[0]) : V_I4(&parameters->rgvarg[0]);
    }
    log_->push_back(call);
    if (spoilArgument && parameters->cArgs > 0) {
      // As a careless handler might: reuse its parameter as scratch space.
      V_VT(&parameters->rgvarg[0]) = VT_I4;
      V_I4(&parameters->rgvarg[0]) = 0x5A5A;
    }
    if (onInvoke) onInvoke();
    return answer_;
  }

  ULONG refs = 1;
  std::function<void()> onInvoke;  // runs inside the call, as an event handler would
  bool spoilArgument = false;      // overwrite the argument variant after recording it

 private:
  int id_;
  std::vector<Call>* log_;
  HRESULT answer_;
  IID iid_;
};

// Stands in for an owner whose references a test watches: it answers no interface and never
// goes away.
class CountingUnknown final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

}  // namespace control::com::testing
