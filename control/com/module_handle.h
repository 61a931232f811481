#pragma once
// A loaded library that is freed when its owner goes.
#include "platform/win32/windows_lean.h"

namespace control::com {

class ModuleHandle {
 public:
  ModuleHandle() = default;
  explicit ModuleHandle(HMODULE owned) : module_(owned) {}
  ~ModuleHandle() { Reset(); }
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;

  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  void Reset(HMODULE owned = nullptr) {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = owned;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace control::com
