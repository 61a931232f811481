// The system loader through SystemLibraries: a library beside the program is found, one that
// is only in the current directory is not, whichever form of the search the loader supports.
#include "platform/win32/windows_lean.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/libraries.h"
#include "platform/win32/library_search.h"

namespace platform {
namespace {

using Probe = int (*)();

std::string ApplicationDirectory() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full(path, length);
  return full.substr(0, full.find_last_of('\\'));
}

int CallProbe(Libraries& libraries, LibraryModule module) {
  auto probe = reinterpret_cast<Probe>(libraries.Symbol(module, "RvProbeAnswer"));
  return probe != nullptr ? probe() : -1;
}

TEST(SystemLibrariesTest, LoadsFromTheApplicationDirectoryAndTheSystem) {
  Libraries& libraries = SystemLibraries();
  for (const char* name : {"rvprobe.dll", "RVPROBE.DLL", "rvprobe"}) {
    SCOPED_TRACE(name);
    LibraryModule module = libraries.Load(name);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(CallProbe(libraries, module), 42);
    EXPECT_EQ(libraries.Symbol(module, "NoSuchExport"), nullptr);
    libraries.Free(module);
  }
  LibraryModule kernel = libraries.Load("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(libraries.Symbol(kernel, "GetTickCount"), nullptr);
  libraries.Free(kernel);
  EXPECT_EQ(libraries.Load("rv_no_such_library.dll"), nullptr);
}

class CurrentDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    dir = std::string(temp) + "ripvane_cwd_probe";
    CreateDirectoryA(dir.c_str(), nullptr);
    planted = dir + "\\rvplanted.dll";
    ASSERT_TRUE(
        CopyFileA((ApplicationDirectory() + "\\rvprobe.dll").c_str(), planted.c_str(), FALSE));
    GetCurrentDirectoryA(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryA(saved);
    DeleteFileA(planted.c_str());
    RemoveDirectoryA(dir.c_str());
  }
  std::string dir;
  std::string planted;
  char saved[MAX_PATH] = {};
};

TEST_F(CurrentDirectoryTest, ALibraryOnlyInTheCurrentDirectoryIsNotLoaded) {
  // The classic search would take it: the setup is effective.
  HMODULE classic = LoadLibraryA("rvplanted.dll");
  ASSERT_NE(classic, nullptr);
  FreeLibrary(classic);

  EXPECT_EQ(SystemLibraries().Load("rvplanted.dll"), nullptr);
  EXPECT_EQ(win32::LoadFromApplicationOrSystemDirectory("rvplanted.dll"), nullptr);
  // The spelled-out search still finds what is beside the program.
  HMODULE beside = win32::LoadFromApplicationOrSystemDirectory("rvprobe.dll");
  ASSERT_NE(beside, nullptr);
  FreeLibrary(beside);
}

}  // namespace
}  // namespace platform
