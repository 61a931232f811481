/*
 * Hands out the single class object, a function-local static built on first use, and passes
 * creation requests on to RipvaneObject::Create. Its reference count decides when the module is
 * locked and never destroys the object.
 */
#include "control/com/class_factory.h"

#include "platform/win32/com/guarded_call.h"
#include "control/com/module.h"
#include "control/com/ripvane_object.h"

namespace com {

RipvaneClassFactory& TheClassFactory() {
  static RipvaneClassFactory factory;
  return factory;
}

HRESULT RipvaneClassFactory::QueryInterface(REFIID iid, void** object) {
  return QueryOneInterface(static_cast<IClassFactory*>(this), IID_IClassFactory, iid, object);
}

ULONG RipvaneClassFactory::AddRef() {
  LONG refs = InterlockedIncrement(&refs_);
  // Only the step from 0 to 1 locks: three AddRef calls followed by three Release calls make one
  // Lock and one Unlock.
  if (refs == 1) TheModule().Lock();
  return static_cast<ULONG>(refs);
}

ULONG RipvaneClassFactory::Release() {
  LONG refs = InterlockedDecrement(&refs_);
  if (refs == 0) TheModule().Unlock();
  return static_cast<ULONG>(refs);
}

HRESULT RipvaneClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  return RipvaneObject::Create(outer, iid, object);
}

HRESULT RipvaneClassFactory::LockServer(BOOL lock) {
  if (lock) {
    TheModule().Lock();
  } else {
    TheModule().Unlock();
  }
  return S_OK;
}

}  // namespace com
