#pragma once
// One script run: the engine, its site, the WScript object and the event connections the
// script made. Everything runs on the thread that created it (a single-threaded apartment).
#include "platform/win32/windows_lean.h"

#include <activscp.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/com/com_ptr.h"

namespace scripthost {

class EventSink;
class WScriptObject;

struct ScriptFile {
  std::wstring path;  // as given on the command line; error messages name it so
  std::wstring fullPath;
  std::wstring name;  // file name without folder
  std::wstring engineProgId;
  std::wstring text;
};

class ScriptHost {
 public:
  ScriptHost(ScriptFile file, std::vector<std::wstring> arguments);
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Runs the script to its end; returns the process exit code.
  int Run();

  const ScriptFile& file() const { return file_; }
  const std::vector<std::wstring>& arguments() const { return arguments_; }

  // WScript.Quit: the first request wins; the engine is then unwound by failing every call
  // into the host, since an engine cannot be stopped from inside its own call stack.
  void RequestQuit(int code);
  bool quitting() const { return quitting_; }

  // WScript.Sleep: dispatches messages while it waits, so that window-less timers of the
  // objects the script created fire. False when the script asked to quit meanwhile.
  bool Sleep(DWORD milliseconds);

  // WScript.ConnectObject; `error` gets a description on failure.
  HRESULT Connect(IDispatch* object, const std::wstring& prefix, std::wstring* error);
  // WScript.DisconnectObject: drops every connection made to that object.
  HRESULT Disconnect(IDispatch* object);

  // Called by a sink: runs the script procedure `name` with the event's arguments. A missing
  // procedure is not an error: scripts handle only the events they care about.
  HRESULT CallScriptProcedure(const std::wstring& name, DISPPARAMS* params);

  // The site reports engine errors through these.
  void ReportScriptError(IActiveScriptError* error);
  void ReportHostError(const std::wstring& text);

 private:
  class Site;
  struct Connection;

  HRESULT StartEngine();
  void DisconnectAll();

  ScriptFile file_;
  std::vector<std::wstring> arguments_;
  platform::com::ComPtr<IActiveScript> engine_;
  Site* site_ = nullptr;
  WScriptObject* wscript_ = nullptr;
  std::vector<Connection> connections_;
  bool quitting_ = false;
  int quitCode_ = 0;
  unsigned errorsReported_ = 0;
};

}  // namespace scripthost
