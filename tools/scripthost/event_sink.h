#pragma once
// What WScript.ConnectObject advises on an object's default source interface: every event
// becomes a call of the script procedure named prefix + event name.
#include "platform/win32/windows_lean.h"

#include <oaidl.h>

#include <map>
#include <string>

#include "platform/win32/com/com_ptr.h"
#include "tools/scripthost/dispatch_base.h"

namespace scripthost {

class ScriptHost;

// The object's default source dispinterface and the names of its events by DISPID.
struct EventInterface {
  IID iid{};
  std::map<DISPID, std::wstring> names;
};

// Looks the source interface up through the object's class information (IProvideClassInfo2,
// then IProvideClassInfo) or, for objects without it, the type library of its own interface.
HRESULT FindEventInterface(IDispatch* object, EventInterface* events, std::wstring* error);

// Answers to IDispatch and to the event interface itself; its names are the events'.
class EventSink : public DispatchBase {
 public:
  // Starts with one reference, owned by the caller.
  EventSink(ScriptHost& host, EventInterface events, std::wstring prefix);

  // After this the sink ignores events: the object may keep it past the host's end.
  void Detach() { host_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                                   UINT* argumentError) override;

 private:
  ~EventSink() override = default;

  ScriptHost* host_;
  EventInterface events_;
  std::wstring prefix_;
};

}  // namespace scripthost
