// scripthost SCRIPT.vbs|SCRIPT.js [ARGUMENTS...]
// Runs one script through the system's script engine for its extension, with a WScript object.
// Exit status: the script's WScript.Quit code; 1 after a script error; 2 when the script cannot
// be read or its language is unknown.
#include "platform/win32/windows_lean.h"

#include <objbase.h>
#include <shellapi.h>

#include <cwctype>
#include <string>
#include <vector>

#include "tools/scripthost/console_output.h"
#include "tools/scripthost/script_host.h"
#include "tools/scripthost/script_text.h"

namespace {

constexpr int kUsageError = 2;

std::vector<std::wstring> CommandLineArguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* values = CommandLineToArgvW(GetCommandLineW(), &count);
  if (values == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(values[i]);
  LocalFree(values);
  return arguments;
}

int RunScript(const std::vector<std::wstring>& arguments) {
  using namespace scripthost;
  if (arguments.empty()) {
    WriteErrorLine(L"usage: scripthost SCRIPT.vbs|SCRIPT.js [ARGUMENTS...]");
    return kUsageError;
  }
  ScriptFile file;
  file.path = arguments[0];
  file.engineProgId = EngineForFile(file.path);
  if (file.engineProgId.empty()) {
    WriteErrorLine(file.path + L": no script engine for this file's extension (.vbs or .js)");
    return kUsageError;
  }
  std::wstring error;
  if (!ReadScriptFile(file.path, &file.text, &error)) {
    WriteErrorLine(file.path + L": " + error);
    return kUsageError;
  }
  wchar_t full[MAX_PATH * 4] = {};
  LPWSTR namePart = nullptr;
  DWORD length =
      GetFullPathNameW(file.path.c_str(), static_cast<DWORD>(std::size(full)), full, &namePart);
  if (length > 0 && length < std::size(full)) {
    file.fullPath = full;
    file.name = namePart != nullptr ? namePart : full;
  } else {
    file.fullPath = file.path;
    file.name = file.path;
  }

  ScriptHost host(std::move(file),
                  std::vector<std::wstring>(arguments.begin() + 1, arguments.end()));
  return host.Run();
}

}  // namespace

int main() {
  // Apartment-threaded: the controls scripts create expect their events and timers on this
  // thread, delivered while WScript.Sleep dispatches messages.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    scripthost::WriteErrorLine(L"COM cannot be started");
    return kUsageError;
  }
  int code = RunScript(CommandLineArguments());
  CoUninitialize();
  return code;
}
