#pragma once
// What DllRegisterServer and DllUnregisterServer do: the registration script of the module's
// resources, then the type library.
#include "platform/win32/windows_lean.h"

namespace control::com {

HRESULT RegisterServer();
HRESULT UnregisterServer();

}  // namespace control::com
