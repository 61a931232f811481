#pragma once
// What the COM server tests share: the module loaded from the program's folder, its entry
// points, a reference holder, and a fixture that runs each test in an OLE apartment.
#include "platform/win32/windows_lean.h"

#include <gtest/gtest.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <filesystem>
#include <string>

#include "KestrinRipvane_h.h"

namespace control::com::testing {

// One reference, released when the holder goes.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { Reset(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
using RegisterFn = HRESULT(STDAPICALLTYPE*)();

// The module, loaded once for the whole program and never freed (COM objects of it may still be
// referenced by a failing test).
struct Server {
  HMODULE module;
  GetClassObjectFn getClassObject;
  CanUnloadNowFn canUnloadNow;
  RegisterFn registerServer;
  RegisterFn unregisterServer;
};
const Server& TheServer();

// The module's class object for Ripvane.
HRESULT GetFactory(IClassFactory** factory);
// A new stand-alone control, asked for `iid`.
HRESULT CreateControl(REFIID iid, void** object);

template <class T>
void Create(REFIID iid, Com<T>& out) {
  ASSERT_EQ(S_OK, CreateControl(iid, out.OutVoid()));
  ASSERT_TRUE(out);
}

// The control's extent at construction: 160 x 20 pixels at the screen's resolution, in HIMETRIC.
SIZEL ConstructionExtent();

std::string Narrow(const wchar_t* text, size_t length);
// An automation string as it stands, embedded NULs and all; a null string is empty.
std::wstring Text(BSTR text);

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  void TearDown() override { OleUninitialize(); }
};

// A test over virtual drives of its own making: their description goes into a folder of the
// test's, which RIPVANE_VIRTUAL_DRIVES names to the virtual drive's library; TearDown takes
// both away again.
class VirtualDrivesTest : public ComTest {
 protected:
  // From SetUp, after ComTest::SetUp. `folder` names the folder under the temporary one.
  void UseDrives(const std::string& folder, const std::string& drives);
  void TearDown() override;

  std::filesystem::path folder_;
};

}  // namespace control::com::testing
