#pragma once
// A VARIANT that is initialised on construction and cleared on every path.
#include "platform/win32/windows_lean.h"

#include <ole2.h>

namespace platform::com {

class Variant {
 public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }
  void Clear() { VariantClear(&value_); }

 private:
  VARIANT value_;
};

}  // namespace platform::com
