#pragma once
// The named item "WScript" that every script sees.
#include "tools/scripthost/arguments_object.h"
#include "tools/scripthost/dispatch_base.h"

namespace scripthost {

class ScriptHost;

// What the engine sees when the script has asked to quit: a failure that unwinds whatever is
// running (top level or an event procedure). The host never reports it as an error.
constexpr HRESULT kQuitting = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0200);

class WScriptObject : public DispatchBase {
 public:
  // Starts with one reference, owned by the caller. The host outlives every call into it:
  // the engine, the only caller, is closed before the host goes.
  explicit WScriptObject(ScriptHost& host);

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                                   UINT* argumentError) override;

 private:
  ~WScriptObject() override;

  HRESULT Echo(DISPPARAMS* params);
  HRESULT Quit(DISPPARAMS* params, EXCEPINFO* info);
  HRESULT CreateObject(DISPPARAMS* params, VARIANT* result, EXCEPINFO* info);
  HRESULT ConnectObject(DISPPARAMS* params, EXCEPINFO* info);
  HRESULT DisconnectObject(DISPPARAMS* params, EXCEPINFO* info);
  HRESULT Sleep(DISPPARAMS* params, EXCEPINFO* info);
  HRESULT Arguments(DISPPARAMS* params, VARIANT* result, EXCEPINFO* info);

  ScriptHost& host_;
  ArgumentsObject* arguments_;
};

}  // namespace scripthost
