/*
 * Holds a SAFEARRAY's data locked for the life of a scoped object; the destructor unlocks only
 * what the constructor locked. Test ok() before using data(), which stays null for a null array.
 */
#pragma once
// Direct access to the data of a SAFEARRAY, released again on every path.
#include "platform/win32/windows_lean.h"

#include <ole2.h>

namespace platform::com {

class SafeArrayAccess {
 public:
  explicit SafeArrayAccess(SAFEARRAY* array) : array_(array) {
    if (array_ != nullptr) result_ = SafeArrayAccessData(array_, &data_);
  }
  ~SafeArrayAccess() {
    if (ok()) SafeArrayUnaccessData(array_);
  }
  SafeArrayAccess(const SafeArrayAccess&) = delete;
  SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;

  bool ok() const { return array_ != nullptr && SUCCEEDED(result_); }
  HRESULT result() const { return result_; }
  template <class T>
  T* data() const {
    return static_cast<T*>(data_);
  }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
  // Stands when the array is null, so result() is a failure without any call made.
  HRESULT result_ = E_POINTER;
};

}  // namespace platform::com
