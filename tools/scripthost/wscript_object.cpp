#include "platform/win32/windows_lean.h"

#include "tools/scripthost/wscript_object.h"

#include <iterator>
#include <string>

#include "platform/win32/com/com_ptr.h"
#include "tools/scripthost/console_output.h"
#include "tools/scripthost/script_host.h"
#include "tools/scripthost/variant_args.h"

namespace scripthost {
namespace {

// These ids tie the name table to the switch in Invoke; a new member needs an entry in both.
enum : DISPID {
  kEcho = 1,
  kQuit,
  kCreateObject,
  kConnectObject,
  kDisconnectObject,
  kSleep,
  kArguments,
  kScriptName,
  kScriptFullName,
  kName,
};

constexpr MemberName kMembers[] = {
    {L"Echo", kEcho},
    {L"Quit", kQuit},
    {L"CreateObject", kCreateObject},
    {L"ConnectObject", kConnectObject},
    {L"DisconnectObject", kDisconnectObject},
    {L"Sleep", kSleep},
    {L"Arguments", kArguments},
    {L"ScriptName", kScriptName},
    {L"ScriptFullName", kScriptFullName},
    {L"Name", kName},
};

// With an exception record the engine gets DISP_E_EXCEPTION and finds kQuitting in scode; without
// one, kQuitting is the return value itself.
HRESULT RaiseQuitting(EXCEPINFO* info) {
  return RaiseError(info, kQuitting, L"The script has quit");
}

std::wstring GuidText(REFGUID guid) {
  // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, static_cast<int>(std::size(text)));
  return text;
}

}  // namespace

WScriptObject::WScriptObject(ScriptHost& host)
    : DispatchBase(kMembers, std::size(kMembers)),
      host_(host),
      arguments_(new ArgumentsObject(host.arguments())) {}

// Gives up the reference held since construction. A script that still holds the collection has its
// own, added by ReturnDispatch.
WScriptObject::~WScriptObject() { arguments_->Release(); }

HRESULT WScriptObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* info, UINT*) {
  // No member can be assigned to, so property puts are turned away before the result or the host
  // is touched.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
  // Gives the Return helpers a result that owns nothing, and leaves it empty for methods that
  // return no value, such as Echo.
  if (result != nullptr) VariantInit(result);
  if (host_.quitting()) return RaiseQuitting(info);
  switch (id) {
    case kEcho:
      return Echo(params);
    case kQuit:
      return Quit(params, info);
    case kCreateObject:
      return CreateObject(params, result, info);
    case kConnectObject:
      return ConnectObject(params, info);
    case kDisconnectObject:
      return DisconnectObject(params, info);
    case kSleep:
      return Sleep(params, info);
    case kArguments:
      return Arguments(params, result, info);
    case kScriptName:
      ReturnText(result, host_.file().name);
      return S_OK;
    case kScriptFullName:
      ReturnText(result, host_.file().fullPath);
      return S_OK;
    case kName:
      ReturnText(result, L"KestrinRipvane Script Host");
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// Joins the arguments with single spaces and writes them as one line. The line is written only
// after every conversion has succeeded, so a bad argument prints nothing. An omitted argument
// still gets its separator: 1, missing, 3 gives "1", two spaces, "3". No arguments give an empty
// line.
HRESULT WScriptObject::Echo(DISPPARAMS* params) {
  std::wstring line;
  unsigned count = params != nullptr ? params->cArgs : 0;
  for (unsigned i = 0; i < count; ++i) {
    std::wstring text;
    HRESULT hr = ArgumentToText(ArgumentAt(params, i), &text);
    if (FAILED(hr)) return hr;
    if (i > 0) line += L' ';
    line += text;
  }
  WriteOutputLine(line);
  return S_OK;
}

// The exit code defaults to 0. A code that can't be converted returns before RequestQuit, so the
// script goes on running. On success the call still returns a failure, which is what stops the
// script at this statement.
HRESULT WScriptObject::Quit(DISPPARAMS* params, EXCEPINFO* info) {
  LONG code = 0;
  HRESULT hr = ArgumentToLong(ArgumentAt(params, 0), &code);
  if (FAILED(hr)) return hr;
  host_.RequestQuit(static_cast<int>(code));
  return RaiseQuitting(info);
}

HRESULT WScriptObject::CreateObject(DISPPARAMS* params, VARIANT* result, EXCEPINFO* info) {
  const VARIANT* progIdArgument = ArgumentAt(params, 0);
  if (progIdArgument == nullptr) return DISP_E_BADPARAMCOUNT;
  std::wstring progId;
  std::wstring prefix;
  HRESULT hr = ArgumentToText(progIdArgument, &progId);
  if (SUCCEEDED(hr)) hr = ArgumentToText(ArgumentAt(params, 1), &prefix);
  if (FAILED(hr)) return hr;

  CLSID clsid{};
  hr = CLSIDFromProgID(progId.c_str(), &clsid);
  if (FAILED(hr)) {
    return RaiseError(info, hr, L"Could not locate automation class named \"" + progId + L"\"");
  }
  platform::com::ComPtr<IDispatch> object;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        object.ReceiveVoid());
  if (FAILED(hr)) {
    return RaiseError(
        info, hr, L"Could not create object named \"" + progId + L"\" (" + GuidText(clsid) + L")");
  }
  if (!prefix.empty()) {
    std::wstring error;
    hr = host_.Connect(object.get(), prefix, &error);
    if (FAILED(hr)) return RaiseError(info, hr, error);
  }
  ReturnDispatch(result, object.get());
  return S_OK;
}

HRESULT WScriptObject::ConnectObject(DISPPARAMS* params, EXCEPINFO* info) {
  platform::com::ComPtr<IDispatch> object;
  HRESULT hr = ArgumentToDispatch(ArgumentAt(params, 0), object.Receive());
  if (FAILED(hr)) return hr;
  if (!object) return RaiseError(info, E_INVALIDARG, L"ConnectObject needs an object");
  std::wstring prefix;
  hr = ArgumentToText(ArgumentAt(params, 1), &prefix);
  if (FAILED(hr)) return hr;
  std::wstring error;
  hr = host_.Connect(object.get(), prefix, &error);
  if (FAILED(hr)) return RaiseError(info, hr, error);
  return S_OK;
}

HRESULT WScriptObject::DisconnectObject(DISPPARAMS* params, EXCEPINFO* info) {
  platform::com::ComPtr<IDispatch> object;
  HRESULT hr = ArgumentToDispatch(ArgumentAt(params, 0), object.Receive());
  if (FAILED(hr)) return hr;
  if (!object) return RaiseError(info, E_INVALIDARG, L"DisconnectObject needs an object");
  hr = host_.Disconnect(object.get());
  if (FAILED(hr)) return RaiseError(info, hr, L"The object is not connected");
  return S_OK;
}

HRESULT WScriptObject::Sleep(DISPPARAMS* params, EXCEPINFO* info) {
  LONG milliseconds = 0;
  HRESULT hr = ArgumentToLong(ArgumentAt(params, 0), &milliseconds);
  if (FAILED(hr)) return hr;
  // Must come before the cast to DWORD: -1 would turn into 4294967295, which Windows waits treat
  // as INFINITE.
  if (milliseconds < 0) return RaiseError(info, E_INVALIDARG, L"Sleep needs a time of 0 or more");
  // A false return from the host is passed on as quitting, so the script unwinds here and doesn't
  // run its next statement.
  if (!host_.Sleep(static_cast<DWORD>(milliseconds))) {
    return RaiseQuitting(info);
  }
  return S_OK;
}

HRESULT WScriptObject::Arguments(DISPPARAMS* params, VARIANT* result, EXCEPINFO* info) {
  // WScript.Arguments(i) reaches here with the index as the argument.
  if (const VARIANT* index = ArgumentAt(params, 0)) return arguments_->Item(index, result, info);
  // Without an index the script gets the collection itself, the same object each time.
  ReturnDispatch(result, arguments_);
  return S_OK;
}

}  // namespace scripthost
