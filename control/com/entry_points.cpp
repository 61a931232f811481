// The module's entry point and its four exports.
#include <ole2.h>

#include "KestrinRipvane_h.h"
#include "control/com/class_factory.h"
#include "platform/win32/com/guarded_call.h"
#include "control/com/core_services.h"
#include "control/com/module.h"
#include "control/com/registration.h"
#include "control/com/ripvane_object.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    com::TheModule().SetInstance(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Freed while the process goes on: no window of ours may outlive the procedure. At process
    // exit the system takes the class away itself.
    com::RipvaneObject::UnregisterWindowClass();
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (com::TheModule().LockCount() != 0) return S_FALSE;
  return com::Guarded([]() -> HRESULT {
    // Whichever kind of ScsiManager the last control left loaded goes now; unloading the kind
    // that is not loaded does nothing.
    disc::DiscAccess& disc = com::ProcessDisc();
    disc.ManageScsiManager(0, 0);
    disc.ManageScsiManager(0, 1);
    return S_OK;
  });
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_Ripvane)) return CLASS_E_CLASSNOTAVAILABLE;
  return com::TheClassFactory().QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return com::RegisterServer(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return com::UnregisterServer(); }
