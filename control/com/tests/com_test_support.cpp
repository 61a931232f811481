/*
 * Loads the module under test on first use and keeps its entry points in one table, so class
 * objects and controls come through DllGetClassObject without registration. A control is made by
 * fetching the class factory and asking it for an instance. The virtual drive helpers write a
 * description file and publish its path in the environment, so they must run before the control
 * first uses its disc layer.
 */
#include "control/com/tests/com_test_support.h"

#include <cstdlib>
#include <fstream>

namespace control::com::testing {
namespace {

// GetProcAddress hands out a generic function pointer; the exports' real types are known.
template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

const Server& TheServer() {
  static const Server server = [] {
    Server s{};
    // LoadLibrary looks in the program's own folder first, where the build puts the module.
    s.module = LoadLibraryW(L"KestrinRipvane.DLL");
    if (s.module == nullptr) {
      ADD_FAILURE() << "KestrinRipvane.DLL not found next to the test program";
      // ADD_FAILURE only records the failure, so the abort is what keeps callers from using a null
      // module.
      std::abort();
    }
    s.getClassObject = Entry<GetClassObjectFn>(s.module, "DllGetClassObject");
    s.canUnloadNow = Entry<CanUnloadNowFn>(s.module, "DllCanUnloadNow");
    s.registerServer = Entry<RegisterFn>(s.module, "DllRegisterServer");
    s.unregisterServer = Entry<RegisterFn>(s.module, "DllUnregisterServer");
    if (!s.getClassObject || !s.canUnloadNow || !s.registerServer || !s.unregisterServer) {
      ADD_FAILURE() << "an entry point is missing";
      std::abort();
    }
    return s;
  }();
  return server;
}

HRESULT GetFactory(IClassFactory** factory) {
  return TheServer().getClassObject(CLSID_Ripvane, IID_IClassFactory,
                                    reinterpret_cast<void**>(factory));
}

HRESULT CreateControl(REFIID iid, void** object) {
  Com<IClassFactory> factory;
  HRESULT hr = GetFactory(factory.Out());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, object);
}

SIZEL ConstructionExtent() {
  HDC screen = GetDC(nullptr);
  const int ppiX = GetDeviceCaps(screen, LOGPIXELSX);
  const int ppiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // Half the divisor is added to round to nearest: at 96 pixels per inch, 406448 / 96 gives 4233
  // and 50848 / 96 gives 529.
  return SIZEL{(160 * 2540 + ppiX / 2) / ppiX, (20 * 2540 + ppiY / 2) / ppiY};
}

std::string Narrow(const wchar_t* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(text[i]));
  return out;
}

std::wstring Text(BSTR text) {
  // SysStringLen gives 0 for a null BSTR, so the literal only serves as a valid pointer for the
  // constructor.
  return std::wstring(text != nullptr ? text : L"", SysStringLen(text));
}

void VirtualDrivesTest::UseDrives(const std::string& folder, const std::string& drives) {
  folder_ = std::filesystem::temp_directory_path() /
            (folder + "-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder_);
  const std::filesystem::path file = folder_ / "drives.txt";
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // variable names it.
  std::ofstream(file) << drives;
  // The library reads the variable when the control's disc layer first calls it.
  SetEnvironmentVariableW(L"RIPVANE_VIRTUAL_DRIVES", file.wstring().c_str());
}

void VirtualDrivesTest::TearDown() {
  SetEnvironmentVariableW(L"RIPVANE_VIRTUAL_DRIVES", L"");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  ComTest::TearDown();
}

}  // namespace control::com::testing
