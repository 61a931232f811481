// The control as a plain COM client of the registered module: created by its ProgID, called late
// bound through IDispatch, its events received by a sink advised on the connection point of
// _IRipvaneEvents.
#include "platform/win32/windows_lean.h"

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "KestrinRipvane_h.h"
#include "platform/win32/com/com_ptr.h"
#include "platform/win32/com/variant.h"
#include "tools/ripvane/backend.h"

namespace ripvane {
namespace {

using platform::com::ComPtr;
using platform::com::Variant;

constexpr const wchar_t* kProgId = L"KestrinRipvane.Ripvane";

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted and zeros inside the text survive: the two bytes of "é" become one wide
// character. An empty text returns early because the API treats a length of 0 as an error, and a
// failed measurement (size 0) also gives an empty string.
std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

// The reverse of Widen, with length counted in UTF-16 units and not in bytes: one unit of "é"
// comes out as two bytes. The two last arguments of the API, the default character and its flag,
// have to be null for CP_UTF8.
std::string Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                        nullptr);
  }
  return out;
}

// Eight hex digits with "0x" and the terminator take 11 of the 16 bytes; E_FAIL reads 0x80004005.
std::string HresultText(HRESULT hr) {
  char text[16];
  wsprintfA(text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// The sink: answers to IUnknown, IDispatch and _IRipvaneEvents, and hands each event to the
// backend. Nothing thrown by a handler gets past Invoke.
class EventSink final : public IDispatch {
 public:
  explicit EventSink(std::function<void(const ControlEvent&)> deliver)
      : deliver_(std::move(deliver)) {}

  // The sink is reference counted and can outlive the backend if someone still holds a reference.
  // With deliver_ empty, a late event is answered with S_OK and goes nowhere, instead of reaching
  // a destroyed ComBackend.
  void Detach() { deliver_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // One pointer serves all three ids, because an event dispinterface has no vtable of its own
    // and is called through IDispatch::Invoke.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, DIID__IRipvaneEvents)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    // The count is kept in a local, since no member may be read once the object has deleted
    // itself.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    // The range check comes before the cast, so that no number outside 1 to 6 turns into an
    // EventKind.
    if (id < 1 || id > 6) return DISP_E_MEMBERNOTFOUND;
    ControlEvent event{static_cast<EventKind>(id), 0};
    if (params != nullptr && params->cArgs > 0) {
      Variant value;
      // COM passes arguments last first, so rgvarg[0] is the last one, and the only one of an
      // event with a single argument. The conversion goes into a separate Variant, which leaves
      // the caller's argument untouched; a 16-bit 50 arrives as 50, and an argument that cannot
      // become a number leaves the value at 0.
      if (SUCCEEDED(VariantChangeType(value.get(), &params->rgvarg[0], 0, VT_I4))) {
        event.value = V_I4(value.get());
      }
    }
    try {
      if (deliver_) deliver_(event);
    } catch (...) {
      // The control is in the middle of a member; it hears nothing of the handler's trouble.
    }
    return S_OK;
  }

 private:
  // Private, so that the sink can live only on the heap and end only through Release.
  ~EventSink() = default;
  // Starts at 1 for the creator's own reference, which ComBackend gives back in its destructor.
  LONG refs_ = 1;
  std::function<void(const ControlEvent&)> deliver_;
};

// Members reach the control through Invoke or Put, which both end in Dispatch; that throws
// BackendError on a failed HRESULT, so code after a call can rely on the call having succeeded.
// COM must be initialised on the thread before Create and stay so until the destructor has run.
class ComBackend final : public Backend {
 public:
  // Each failing step writes its reason to *error and returns at once. What was acquired until
  // then stays in the members, and the destructor copes with any stage of it.
  bool Create(std::string* error) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
    if (FAILED(hr)) {
      *error = "the control KestrinRipvane.Ripvane is not registered (" + HresultText(hr) +
               "); register KestrinRipvane.DLL with regsvr32";
      return false;
    }
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          control_.ReceiveVoid());
    if (FAILED(hr)) {
      *error = "the control KestrinRipvane.Ripvane cannot be created (" + HresultText(hr) + ")";
      return false;
    }
    ComPtr<IConnectionPointContainer> container;
    hr = control_.QueryTo(IID_IConnectionPointContainer, &container);
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(DIID__IRipvaneEvents, point_.Receive());
    if (SUCCEEDED(hr)) {
      // The pointer is stored before Advise, so that the destructor releases the sink even when
      // Advise fails. The lambda holds this, which is why the sink is detached before the backend
      // goes.
      sink_ = new EventSink([this](const ControlEvent& event) { Deliver(event); });
      hr = point_->Advise(sink_, &cookie_);
    }
    if (FAILED(hr)) {
      *error = "the control's events cannot be connected (" + HresultText(hr) + ")";
      return false;
    }
    return true;
  }

  ~ComBackend() override {
    // The order matters: end the subscription while the connection point is still held, cut the
    // sink off from this object, drop our reference to it, and release the control last. A cookie
    // of 0 means Advise never succeeded and there is nothing to undo.
    if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
    if (sink_ != nullptr) {
      sink_->Detach();
      sink_->Release();
    }
    point_.Reset();
    control_.Reset();
  }

  // The result is coerced to 32 bits, so a 16-bit number, a flag (true gives -1) or a text such as
  // "12" passes as well; what automation cannot convert throws.
  int32_t GetLong(std::string_view property) override {
    Variant result;
    Invoke(property, DISPATCH_PROPERTYGET, nullptr, 0, result.get());
    Variant number;
    if (FAILED(VariantChangeType(number.get(), result.get(), 0, VT_I4))) {
      throw BackendError(std::string(property) + " is not a number");
    }
    return V_I4(number.get());
  }
  int32_t CallLong(std::string_view property, int32_t first, int32_t second) override {
    VARIANT args[2];
    // Plain VARIANTs are enough for numbers, as VT_I4 owns nothing that would have to be cleared.
    for (VARIANT& a : args) {
      VariantInit(&a);
      V_VT(&a) = VT_I4;
    }
    V_I4(&args[0]) = first;
    V_I4(&args[1]) = second;
    Variant result;
    Invoke(property, DISPATCH_METHOD, args, 2, result.get());
    Variant number;
    if (FAILED(VariantChangeType(number.get(), result.get(), 0, VT_I4))) {
      throw BackendError(std::string(property) + " is not a number");
    }
    return V_I4(number.get());
  }
  int32_t CallNumber(std::string_view method, const std::vector<int32_t>& args) override {
    Variant result;
    CallWith(method, args, result.get());
    Variant number;
    if (FAILED(VariantChangeType(number.get(), result.get(), 0, VT_I4))) {
      throw BackendError(std::string(method) + " is not a number");
    }
    return V_I4(number.get());
  }
  std::string CallText(std::string_view method, const std::vector<int32_t>& args) override {
    Variant result;
    CallWith(method, args, result.get());
    Variant text;
    if (FAILED(VariantChangeType(text.get(), result.get(), 0, VT_BSTR))) {
      throw BackendError(std::string(method) + " is not a text");
    }
    // A null BSTR is a valid empty text in automation and not an error. SysStringLen gives the
    // length without the terminator, in the units Narrow expects.
    BSTR b = V_BSTR(text.get());
    return b == nullptr ? std::string() : Narrow(b, SysStringLen(b));
  }
  // Shared by CallNumber and CallText. The numbers stay in declaration order, since Invoke does
  // the reversing; an empty list becomes a null pointer with a count of 0.
  void CallWith(std::string_view method, const std::vector<int32_t>& numbers, VARIANT* result) {
    std::vector<VARIANT> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
      VariantInit(&args[i]);
      V_VT(&args[i]) = VT_I4;
      V_I4(&args[i]) = numbers[i];
    }
    Invoke(method, DISPATCH_METHOD, args.empty() ? nullptr : args.data(),
           static_cast<UINT>(args.size()), result);
  }
  std::string GetText(std::string_view property) override {
    Variant result;
    Invoke(property, DISPATCH_PROPERTYGET, nullptr, 0, result.get());
    Variant text;
    if (FAILED(VariantChangeType(text.get(), result.get(), 0, VT_BSTR))) {
      throw BackendError(std::string(property) + " is not a text");
    }
    BSTR b = V_BSTR(text.get());
    return b == nullptr ? std::string() : Narrow(b, SysStringLen(b));
  }
  void PutLong(std::string_view property, int32_t value) override {
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = value;
    Put(property, &arg);
  }
  void PutText(std::string_view property, const std::string& value) override {
    // The BSTR has to be freed after the call, hence a Variant here, where the setters for numbers
    // and flags use a bare VARIANT.
    Variant arg;
    V_VT(arg.get()) = VT_BSTR;
    V_BSTR(arg.get()) = AllocString(value);
    Put(property, arg.get());
  }
  void PutFlag(std::string_view property, bool value) override {
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BOOL;
    // VARIANT_TRUE is -1, all bits set; a C++ true stored directly would be 1, which comparisons
    // with VARIANT_TRUE miss.
    V_BOOL(&arg) = value ? VARIANT_TRUE : VARIANT_FALSE;
    Put(property, &arg);
  }
  void Call(std::string_view method) override {
    Variant result;
    Invoke(method, DISPATCH_METHOD, nullptr, 0, result.get());
  }
  void Grab(std::string_view method, const std::string& fileName) override {
    Variant arg;
    V_VT(arg.get()) = VT_BSTR;
    V_BSTR(arg.get()) = AllocString(fileName);
    Variant result;
    Invoke(method, DISPATCH_METHOD, arg.get(), 1, result.get());
  }
  bool GetCDDBInfo(int32_t source) override {
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = source;
    Variant result;
    Invoke("GetCDDBInfo", DISPATCH_METHOD, &arg, 1, result.get());
    // A result of another type than a flag counts as "nothing found" and does not throw.
    return V_VT(result.get()) == VT_BOOL && V_BOOL(result.get()) == VARIANT_TRUE;
  }
  void Pump() override {
    // The media-check timer is a thread timer: it runs when the thread dispatches its messages.
    MSG message;
    // PeekMessageW does not wait, so Pump returns as soon as the queue is empty. The null window
    // takes the messages of all windows of this thread and those posted to the thread itself.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

 private:
  // The caller owns the result. An empty text gives a real BSTR of length 0, so null can only mean
  // that memory ran out.
  static BSTR AllocString(const std::string& text) {
    const std::wstring wide = Widen(text);
    BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (b == nullptr) throw BackendError("out of memory for a text argument");
    return b;
  }

  // Asks the control once for each spelling of a name and keeps the answer; a failed lookup throws
  // and is not kept, so the next call asks again.
  DISPID IdOf(std::string_view name) {
    const std::string key(name);
    auto found = ids_.find(key);
    if (found != ids_.end()) return found->second;
    std::wstring wide = Widen(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = control_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw BackendError(key + ": unknown member (" + HresultText(hr) + ")");
    ids_.emplace(key, id);
    return id;
  }

  void Put(std::string_view property, VARIANT* arg) {
    // Automation requires the new value of a property put to be a named argument with this id;
    // without it many controls refuse the call. With a single argument there is no order to
    // reverse.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{arg, &named, 1, 1};
    Dispatch(property, DISPATCH_PROPERTYPUT, &params, nullptr);
  }

  // args in declaration order; Invoke wants them last first.
  void Invoke(std::string_view member, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
    // The arguments (3, 2), track 3 and version 2, go out as {2, 3}; with three arguments the
    // middle one stays in place. The copies are bitwise and never cleared, so the caller keeps
    // ownership of a BSTR among them.
    std::vector<VARIANT> reversed(args, args + count);
    for (UINT i = 0; i < count / 2; ++i) std::swap(reversed[i], reversed[count - 1 - i]);
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, count, 0};
    Dispatch(member, flags, &params, result);
  }

  void Dispatch(std::string_view member, WORD flags, DISPPARAMS* params, VARIANT* result) {
    const DISPID id = IdOf(member);
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT hr = control_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result,
                                        &exception, &badArgument);
    // The callee allocates these texts and the caller frees them, on success as on failure, so
    // this stands before the throw. The structure starts zeroed because SysFreeString accepts
    // null, which the unused fields then are.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr))
      throw BackendError(std::string(member) + ": call failed (" + HresultText(hr) + ")");
  }

  ComPtr<IDispatch> control_;
  ComPtr<IConnectionPoint> point_;
  EventSink* sink_ = nullptr;
  DWORD cookie_ = 0;
  // Lasts as long as control_: the DISPIDs of an object do not change during its life.
  std::map<std::string, DISPID> ids_;
};

}  // namespace

std::unique_ptr<Backend> CreateBackend(std::string* error) {
  auto backend = std::make_unique<ComBackend>();
  // On failure the half-built backend is destroyed here, which undoes the steps that had
  // succeeded; the reason is already in *error.
  if (!backend->Create(error)) return nullptr;
  return backend;
}

}  // namespace ripvane
