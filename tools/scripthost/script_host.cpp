#include "platform/win32/windows_lean.h"

#include "tools/scripthost/script_host.h"

#include <ocidl.h>

#include <atomic>
#include <string>

#include "tools/scripthost/console_output.h"
#include "tools/scripthost/event_sink.h"
#include "tools/scripthost/wscript_object.h"

namespace scripthost {
namespace {

// The 32-bit parse interface; the import library does not carry this identifier.
constexpr IID kIidActiveScriptParse32 = {
    0xbb1a2ae2, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};

constexpr wchar_t kWScriptItem[] = L"WScript";

std::wstring HexCode(HRESULT code) {
  wchar_t text[16] = {};
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// Words for the codes that engines raise without a description of their own: the dispatch
// codes, and the script languages' run-time error numbers (facility 0x0A).
std::wstring DescribeCode(HRESULT code) {
  struct Known {
    HRESULT code;
    const wchar_t* text;
  };
  static constexpr Known kKnown[] = {
      {DISP_E_DIVBYZERO, L"Division by zero"},
      {DISP_E_TYPEMISMATCH, L"Type mismatch"},
      {DISP_E_OVERFLOW, L"Overflow"},
      {DISP_E_BADINDEX, L"Subscript out of range"},
      {DISP_E_UNKNOWNNAME, L"Object doesn't support this property or method"},
      {DISP_E_MEMBERNOTFOUND, L"Object doesn't support this property or method"},
      {DISP_E_BADPARAMCOUNT, L"Wrong number of arguments or invalid property assignment"},
      {DISP_E_PARAMNOTOPTIONAL, L"Argument not optional"},
      {E_INVALIDARG, L"Invalid procedure call or argument"},
      {E_NOINTERFACE, L"Object doesn't support this interface"},
      {static_cast<HRESULT>(0x800A0005), L"Invalid procedure call or argument"},
      {static_cast<HRESULT>(0x800A0006), L"Overflow"},
      {static_cast<HRESULT>(0x800A0009), L"Subscript out of range"},
      {static_cast<HRESULT>(0x800A000B), L"Division by zero"},
      {static_cast<HRESULT>(0x800A000D), L"Type mismatch"},
      {static_cast<HRESULT>(0x800A005B), L"Object variable not set"},
      {static_cast<HRESULT>(0x800A01A8), L"Object required"},
      {static_cast<HRESULT>(0x800A01B6), L"Object doesn't support this property or method"},
      {static_cast<HRESULT>(0x800A01F4), L"Variable is undefined"},
  };
  for (const Known& known : kKnown) {
    if (known.code == code) return std::wstring(known.text) + L" (" + HexCode(code) + L")";
  }
  return L"Error " + HexCode(code);
}

std::wstring Text(BSTR value) {
  return value != nullptr ? std::wstring(value, SysStringLen(value)) : std::wstring();
}

// The exception record an engine or an object fills in; its strings are freed on every path.
class ExceptionRecord {
 public:
  ExceptionRecord() = default;
  ~ExceptionRecord() {
    SysFreeString(info_.bstrSource);
    SysFreeString(info_.bstrDescription);
    SysFreeString(info_.bstrHelpFile);
  }
  ExceptionRecord(const ExceptionRecord&) = delete;
  ExceptionRecord& operator=(const ExceptionRecord&) = delete;

  EXCEPINFO* get() { return &info_; }
  const EXCEPINFO& info() const { return info_; }
  // Some throwers leave the record to be filled in when it is read.
  void FillIn() {
    if (info_.pfnDeferredFillIn != nullptr) info_.pfnDeferredFillIn(&info_);
  }
  // "source: description", with words for `code` when the thrower gave no description.
  std::wstring Message(HRESULT code) const {
    std::wstring description = Text(info_.bstrDescription);
    if (description.empty()) description = DescribeCode(code);
    std::wstring source = Text(info_.bstrSource);
    return (source.empty() ? L"" : source + L": ") + description;
  }

 private:
  EXCEPINFO info_{};
};

// The same object reached through two interfaces compares equal only as IUnknown.
platform::com::ComPtr<IUnknown> Identity(IUnknown* object) {
  platform::com::ComPtr<IUnknown> identity;
  if (object != nullptr) object->QueryInterface(IID_IUnknown, identity.ReceiveVoid());
  return identity;
}

}  // namespace

struct ScriptHost::Connection {
  platform::com::ComPtr<IUnknown> identity;
  platform::com::ComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  EventSink* sink = nullptr;  // one reference held here

  // The sink is detached first: the object may keep it, or fire into it while it unadvises.
  void Close() {
    sink->Detach();
    point->Unadvise(cookie);
    sink->Release();
  }
};

// The engine's view of the host: it asks for the named item and reports errors here.
class ScriptHost::Site : public IActiveScriptSite {
 public:
  Site(ScriptHost& host, WScriptObject* wscript) : host_(host), wscript_(wscript) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScriptSite)) {
      *out = static_cast<IActiveScriptSite*>(this);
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

  HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item,
                                        ITypeInfo** info) override {
    if (item != nullptr) *item = nullptr;
    if (info != nullptr) *info = nullptr;
    if (name == nullptr || _wcsicmp(name, kWScriptItem) != 0 || wscript_ == nullptr) {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (mask & SCRIPTINFO_IUNKNOWN) {
      if (item == nullptr) return E_POINTER;
      wscript_->AddRef();
      *item = static_cast<IDispatch*>(wscript_);
    }
    // The object answers by name; it has no type information to give.
    if (mask & SCRIPTINFO_ITYPEINFO) return TYPE_E_ELEMENTNOTFOUND;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override {
    if (error != nullptr) host_.ReportScriptError(error);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

  // The engine may keep the site after Close; from then on there is no object to hand out.
  void Detach() { wscript_ = nullptr; }

 private:
  virtual ~Site() = default;
  ScriptHost& host_;
  WScriptObject* wscript_;
  std::atomic<ULONG> references_{1};
};

ScriptHost::ScriptHost(ScriptFile file, std::vector<std::wstring> arguments)
    : file_(std::move(file)), arguments_(std::move(arguments)) {}

ScriptHost::~ScriptHost() {
  DisconnectAll();
  if (engine_) {
    engine_->Close();
    engine_.Reset();
  }
  if (site_ != nullptr) {
    site_->Detach();
    site_->Release();
  }
  if (wscript_ != nullptr) wscript_->Release();
}

HRESULT ScriptHost::StartEngine() {
  CLSID engineClass{};
  HRESULT hr = CLSIDFromProgID(file_.engineProgId.c_str(), &engineClass);
  if (FAILED(hr)) {
    ReportHostError(L"No script engine named \"" + file_.engineProgId + L"\" (" + HexCode(hr) +
                    L")");
    return hr;
  }
  hr = CoCreateInstance(engineClass, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                        engine_.ReceiveVoid());
  if (FAILED(hr)) {
    ReportHostError(L"The script engine \"" + file_.engineProgId + L"\" cannot be started (" +
                    HexCode(hr) + L")");
    return hr;
  }
  platform::com::ComPtr<IActiveScriptParse32> parser;
  hr = engine_->QueryInterface(kIidActiveScriptParse32, parser.ReceiveVoid());
  if (FAILED(hr)) {
    ReportHostError(L"The script engine \"" + file_.engineProgId + L"\" cannot parse (" +
                    HexCode(hr) + L")");
    return hr;
  }
  wscript_ = new WScriptObject(*this);
  site_ = new Site(*this, wscript_);
  hr = engine_->SetScriptSite(site_);
  if (SUCCEEDED(hr)) hr = parser->InitNew();
  if (SUCCEEDED(hr)) hr = engine_->AddNamedItem(kWScriptItem, SCRIPTITEM_ISVISIBLE);
  if (FAILED(hr)) {
    ReportHostError(L"The script engine cannot be set up (" + HexCode(hr) + L")");
    return hr;
  }
  ExceptionRecord exception;
  const unsigned errorsBefore = errorsReported_;
  hr = parser->ParseScriptText(file_.text.c_str(), nullptr, nullptr, nullptr, 0, 0,
                               SCRIPTTEXT_ISVISIBLE, nullptr, exception.get());
  if (FAILED(hr)) {
    // A syntax error reaches the site first; anything else is said here.
    if (errorsReported_ == errorsBefore && !quitting_) {
      ReportHostError(file_.path + L": the script cannot be parsed (" + HexCode(hr) + L")");
    }
    return hr;
  }
  // The global code runs when the engine is started.
  hr = engine_->SetScriptState(SCRIPTSTATE_CONNECTED);
  if (FAILED(hr) && errorsReported_ == errorsBefore && !quitting_) {
    ReportHostError(file_.path + L": the script cannot be run (" + HexCode(hr) + L")");
  }
  return hr;
}

int ScriptHost::Run() {
  HRESULT hr = StartEngine();
  const bool failed = errorsReported_ > 0 || (FAILED(hr) && !quitting_);
  DisconnectAll();
  // Closing the engine releases the script's variables: the objects it created end here,
  // while COM is still up.
  if (engine_) {
    engine_->Close();
    engine_.Reset();
  }
  if (quitting_) return quitCode_;
  return failed ? 1 : 0;
}

void ScriptHost::RequestQuit(int code) {
  if (quitting_) return;
  quitting_ = true;
  quitCode_ = code;
}

bool ScriptHost::Sleep(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        RequestQuit(static_cast<int>(message.wParam));
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // An event procedure may have quit while the messages were dispatched.
    if (quitting_) return false;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

HRESULT ScriptHost::Connect(IDispatch* object, const std::wstring& prefix, std::wstring* error) {
  EventInterface events;
  HRESULT hr = FindEventInterface(object, &events, error);
  if (FAILED(hr)) return hr;
  platform::com::ComPtr<IConnectionPointContainer> container;
  hr = object->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid());
  if (FAILED(hr)) {
    *error = L"The object has no connection points";
    return hr;
  }
  Connection connection;
  hr = container->FindConnectionPoint(events.iid, connection.point.Receive());
  if (FAILED(hr)) {
    *error = L"The object has no connection point for its event interface";
    return hr;
  }
  connection.sink = new EventSink(*this, std::move(events), prefix);
  hr = connection.point->Advise(static_cast<IDispatch*>(connection.sink), &connection.cookie);
  if (FAILED(hr)) {
    connection.sink->Detach();
    connection.sink->Release();
    *error = L"The object refused the connection (" + HexCode(hr) + L")";
    return hr;
  }
  connection.identity = Identity(object);
  connections_.push_back(std::move(connection));
  return S_OK;
}

HRESULT ScriptHost::Disconnect(IDispatch* object) {
  platform::com::ComPtr<IUnknown> identity = Identity(object);
  bool found = false;
  // Unadvise may call back into an event procedure that connects or disconnects again:
  // take each connection out of the list before letting go of it.
  for (size_t i = 0; i < connections_.size();) {
    if (connections_[i].identity.get() != identity.get()) {
      ++i;
      continue;
    }
    Connection connection = std::move(connections_[i]);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    connection.Close();
    found = true;
  }
  return found ? S_OK : E_INVALIDARG;
}

void ScriptHost::DisconnectAll() {
  while (!connections_.empty()) {
    Connection connection = std::move(connections_.back());
    connections_.pop_back();
    connection.Close();
  }
}

HRESULT ScriptHost::CallScriptProcedure(const std::wstring& name, DISPPARAMS* params) {
  if (quitting_ || !engine_) return S_OK;
  platform::com::ComPtr<IDispatch> script;
  HRESULT hr = engine_->GetScriptDispatch(nullptr, script.Receive());
  if (FAILED(hr) || !script) return S_OK;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return S_OK;

  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ExceptionRecord exception;
  const unsigned errorsBefore = errorsReported_;
  hr = script->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                      params != nullptr ? params : &none, &result, exception.get(), nullptr);
  VariantClear(&result);
  exception.FillIn();
  const HRESULT code = exception.info().scode != 0 ? exception.info().scode : hr;
  if (FAILED(hr) && !quitting_ && code != kQuitting && errorsReported_ == errorsBefore) {
    ReportHostError(file_.path + L": error in " + name + L": " + exception.Message(code));
  }
  // A failing event procedure ends the script, as an error in the main code does.
  if (FAILED(hr) && !quitting_) RequestQuit(1);
  return S_OK;
}

void ScriptHost::ReportScriptError(IActiveScriptError* error) {
  ExceptionRecord exception;
  error->GetExceptionInfo(exception.get());
  exception.FillIn();
  const EXCEPINFO& info = exception.info();
  const HRESULT code = info.scode != 0 ? info.scode : static_cast<HRESULT>(info.wCode);
  // Quit unwinds the engine with an error of its own; that is no failure of the script.
  if (!quitting_ && code != kQuitting) {
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    std::wstring where = file_.path;
    if (SUCCEEDED(error->GetSourcePosition(&context, &line, &column))) {
      where += L"(" + std::to_wstring(line + 1) + L", " + std::to_wstring(column + 1) + L")";
    }
    WriteErrorLine(where + L" " + exception.Message(code));
    ++errorsReported_;
  }
}

void ScriptHost::ReportHostError(const std::wstring& text) {
  WriteErrorLine(text);
  ++errorsReported_;
}

}  // namespace scripthost
