#pragma once
// The module's registrar: runs the registration script (resource REGISTRY 102, syntax described
// at the top of resources/KestrinRipvane.rgs) against a registry root, forwards or backwards.
#include "platform/win32/windows_lean.h"

#include <string>
#include <vector>

namespace control::com {

struct RegistryStatement {
  enum class Kind { Key, Fresh, Value, Keep };
  Kind kind = Kind::Key;
  std::wstring path;
  std::wstring name;   // Value only
  std::wstring value;  // with %MODULE% already substituted
  bool hasValue = false;
  int line = 0;
};

// A script that does not parse gives HRESULT_FROM_WIN32(ERROR_INVALID_DATA), and *errorLine
// (when given) names the offending line.
HRESULT ParseRegistrationScript(const std::wstring& script, const std::wstring& modulePath,
                                std::vector<RegistryStatement>* statements,
                                int* errorLine = nullptr);

// Registration (install true) or removal below `root`. The first registry error ends the run
// and is returned as HRESULT_FROM_WIN32.
HRESULT RunRegistrationScript(HKEY root, const std::vector<RegistryStatement>& statements,
                              bool install);

// Loads the script resource of `module`, substitutes the module's path and runs it under
// HKEY_CLASSES_ROOT.
HRESULT RegisterFromResource(HMODULE module, const std::wstring& modulePath, bool install);

}  // namespace control::com
