// A late-bound C++ client: every member is found by name (IDispatch::GetIDsOfNames) and called
// through IDispatch::Invoke, the way script hosts and most form designers call the control; the
// events come to a sink advised on the connection point of _IRipvaneEvents. It pulls the first
// second of track 1 through the track reader (OpenTrack, ReadTrack, SeekTrack, CloseTrack).
//   cpp_late_bound [PROGID]     (default "KestrinRipvane.Ripvane")
#include "platform/win32/windows_lean.h"

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "KestrinRipvane_h.h"

namespace {

// Calls a member by name; args in declaration order. The result is the caller's to clear.
HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD kind, VARIANT* args, UINT count,
                   VARIANT* result) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  VARIANT reversed[4];
  for (UINT i = 0; i < count; ++i)
    reversed[i] = args[count - 1 - i];  // Invoke wants them last first
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{count ? reversed : nullptr, kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                    count, kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  if (result != nullptr) VariantInit(result);
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

LONG GetLong(IDispatch* object, const wchar_t* name) {
  VARIANT value;
  if (FAILED(CallByName(object, name, DISPATCH_PROPERTYGET, nullptr, 0, &value))) return 0;
  VariantChangeType(&value, &value, 0, VT_I4);
  return V_I4(&value);
}

void PutLong(IDispatch* object, const wchar_t* name, LONG number) {
  VARIANT arg;
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = number;
  CallByName(object, name, DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
}

VARIANT Long(LONG number) {
  VARIANT v;
  V_VT(&v) = VT_I4;
  V_I4(&v) = number;
  return v;
}

// The events, by DISPID: 1 Error, 2 GrabBlock, 3 EndReadTrack, 4 CDDBQueryStatus, 5 GrabRetry,
// 6 MediaChange.
class Sink final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, DIID__IRipvaneEvents)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on main's stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    static const char* const names[] = {
        "?", "Error", "GrabBlock", "EndReadTrack", "CDDBQueryStatus", "GrabRetry", "MediaChange"};
    if (id < 1 || id > 6) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs == 0) {
      std::printf("  event %s\n", names[id]);
    } else {
      // EndReadTrack comes as a 16-bit integer (VT_I2) holding 1 or 0, not as a VT_BOOL.
      VARIANT arg;
      VariantInit(&arg);
      VariantChangeType(&arg, &params->rgvarg[0], 0, VT_I4);
      std::printf("  event %s(%ld) [VARTYPE %d]\n", names[id], V_I4(&arg),
                  static_cast<int>(V_VT(&params->rgvarg[0])));
    }
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

int Run(IDispatch* rv) {
  CallByName(rv, L"RefreshCD", DISPATCH_METHOD, nullptr, 0, nullptr);
  const LONG tracks = GetLong(rv, L"trackCount");
  std::printf("trackCount = %ld\n", tracks);
  if (tracks == 0) return 3;
  PutLong(rv, L"driveSpinUpTime", 0);

  VARIANT one = Long(1);
  CallByName(rv, L"OpenTrack", DISPATCH_METHOD, &one, 1, nullptr);
  std::printf("OpenTrack 1: Status %ld, LastErrorNum %ld\n", GetLong(rv, L"Status"),
              GetLong(rv, L"LastErrorNum"));
  // One second of audio, 44100 stereo samples, in four reads; the array holds two 16-bit values
  // (left, right) per sample.
  LONG total = 0;
  for (int i = 0; i < 4; ++i) {
    VARIANT n = Long(11025);
    VARIANT samples;
    if (SUCCEEDED(CallByName(rv, L"ReadTrack", DISPATCH_METHOD, &n, 1, &samples)) &&
        V_VT(&samples) == (VT_ARRAY | VT_I2)) {
      LONG upper = -1;
      SafeArrayGetUBound(V_ARRAY(&samples), 1, &upper);
      total += (upper + 1) / 2;
    }
    VariantClear(&samples);
  }
  std::printf("read %ld samples\n", total);
  // Back to the start: SeekTrack's Origin is optional and defaults to BEGIN_POS (3).
  VARIANT zero = Long(0);
  VARIANT position;
  CallByName(rv, L"SeekTrack", DISPATCH_METHOD, &zero, 1, &position);
  std::printf("SeekTrack 0: position %ld\n", V_I4(&position));
  CallByName(rv, L"CloseTrack", DISPATCH_METHOD, nullptr, 0, nullptr);
  std::printf("CloseTrack: Status %ld\n", GetLong(rv, L"Status"));
  return total == 44100 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring progId = L"KestrinRipvane.Ripvane";
  if (argc > 1) progId.assign(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int code = 1;
  CLSID clsid{};
  IDispatch* rv = nullptr;
  if (SUCCEEDED(CLSIDFromProgID(progId.c_str(), &clsid)) &&
      SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 reinterpret_cast<void**>(&rv)))) {
    Sink sink;
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    if (SUCCEEDED(rv->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(&container)))) {
      container->FindConnectionPoint(DIID__IRipvaneEvents, &point);
      container->Release();
    }
    if (point != nullptr) point->Advise(&sink, &cookie);
    code = Run(rv);
    if (point != nullptr) {
      point->Unadvise(cookie);
      point->Release();
    }
    rv->Release();
  } else {
    std::fprintf(stderr, "cpp_late_bound: %ls cannot be created\n", progId.c_str());
  }
  CoUninitialize();
  return code;
}
