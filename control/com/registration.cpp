#include "control/com/registration.h"

#include <oleauto.h>

#include "KestrinRipvane_h.h"
#include "control/com/com_toolkit.h"
#include "control/com/module.h"
#include "control/com/registrar.h"

namespace control::com {

HRESULT RegisterServer() {
  const std::wstring path = TheModule().Path();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT result = RegisterFromResource(TheModule().Instance(), path, true);
  if (FAILED(result)) return result;

  ComPtr<ITypeLib> library;
  result = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Receive());
  if (FAILED(result)) return result;
  const std::wstring directory = TheModule().Directory();
  return RegisterTypeLib(library.get(), const_cast<wchar_t*>(path.c_str()),
                         directory.empty() ? nullptr : const_cast<wchar_t*>(directory.c_str()));
}

HRESULT UnregisterServer() {
  const std::wstring path = TheModule().Path();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  // The class and ProgID keys go first, so that a type library that cannot be unregistered
  // leaves no class behind that names it. Its failure is still the caller's to see.
  HRESULT result = RegisterFromResource(TheModule().Instance(), path, false);
  if (FAILED(result)) return result;

  ComPtr<ITypeLib> library;
  result = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Receive());
  if (FAILED(result)) return result;
  TLIBATTR* attributes = nullptr;
  result = library->GetLibAttr(&attributes);
  if (SUCCEEDED(result)) {
    result = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                               attributes->lcid, attributes->syskind);
    library->ReleaseTLibAttr(attributes);
  }
  return result;
}

}  // namespace control::com
