#pragma once
// An automation string that frees itself. Release() hands ownership to a caller (an out
// parameter); a null string is a valid, empty value.
#include "platform/win32/windows_lean.h"

#include <ole2.h>

namespace platform::com {

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(BSTR owned) : value_(owned) {}
  ~Bstr() { Reset(); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : value_(other.Release()) {}
  Bstr& operator=(Bstr&& other) noexcept {
    if (this != &other) {
      Reset();
      value_ = other.Release();
    }
    return *this;
  }

  BSTR get() const { return value_; }
  BSTR* Receive() {
    Reset();
    return &value_;
  }
  BSTR Release() {
    BSTR value = value_;
    value_ = nullptr;
    return value;
  }
  void Reset() {
    if (value_ != nullptr) SysFreeString(value_);
    value_ = nullptr;
  }

 private:
  BSTR value_ = nullptr;
};

}  // namespace platform::com
