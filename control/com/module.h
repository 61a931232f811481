#pragma once
// The module object: the instance handle of the DLL and the lock count that decides whether
// DllCanUnloadNow may let the DLL go. Every live control and every LockServer(TRUE) holds one
// lock.
#include "platform/win32/windows_lean.h"

#include <string>

namespace control::com {

class Module {
 public:
  void SetInstance(HINSTANCE instance) { instance_ = instance; }
  HINSTANCE Instance() const { return instance_; }

  void Lock() { InterlockedIncrement(&locks_); }
  void Unlock() { InterlockedDecrement(&locks_); }
  LONG LockCount() const { return locks_; }

  // The full path of the module file, as the registry and the type library loader need it.
  std::wstring Path() const;
  std::wstring Directory() const;

 private:
  HINSTANCE instance_ = nullptr;
  volatile LONG locks_ = 0;
};

Module& TheModule();

// Holds one module lock for as long as it lives.
class ModuleLock {
 public:
  ModuleLock() { TheModule().Lock(); }
  ~ModuleLock() { TheModule().Unlock(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace control::com
