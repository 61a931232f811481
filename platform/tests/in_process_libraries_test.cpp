/*
 * Checks the in-process library table: providers are registered with named entry points, loaded by
 * name, asked for symbols and freed. Library names are matched loosely, symbol names exactly, and
 * withdrawing a provider also cuts off modules loaded earlier.
 */
#include <gtest/gtest.h>

#include "platform/libraries.h"

namespace platform {
namespace {

int Answer() { return 42; }

TEST(InProcessLibrariesTest, LoadsRegisteredProvidersByNameWithoutRegardToCase) {
  InProcessLibraries libraries;
  int marker = 0;
  libraries.Register("WNASPI32.DLL", {{"GetASPI32SupportInfo", reinterpret_cast<void*>(&Answer)},
                                      {"SendASPI32Command", &marker}});
  // The last spelling has no extension and must still find the .DLL registration.
  for (const char* name : {"WNASPI32.DLL", "wnaspi32.dll", "WnAspi32.Dll", "wnaspi32"}) {
    SCOPED_TRACE(name);
    LibraryModule module = libraries.Load(name);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(libraries.Symbol(module, "GetASPI32SupportInfo"), reinterpret_cast<void*>(&Answer));
    EXPECT_EQ(libraries.Symbol(module, "SendASPI32Command"), &marker);
    // Entry points match exactly, as GetProcAddress does.
    EXPECT_EQ(libraries.Symbol(module, "sendaspi32command"), nullptr);
    EXPECT_EQ(libraries.Symbol(module, "Missing"), nullptr);
    libraries.Free(module);
  }
  // Four names loaded once each; Free does not lower the count, and the failed load below does not
  // raise it.
  EXPECT_EQ(libraries.LoadCount(), 4);
  EXPECT_EQ(libraries.Load("OTHER.DLL"), nullptr);
  EXPECT_EQ(libraries.LoadCount(), 4);
}

TEST(InProcessLibrariesTest, AnUnregisteredProviderCanNoLongerBeLoadedOrUsed) {
  InProcessLibraries libraries;
  int marker = 0;
  libraries.Register("a.dll", {{"f", &marker}});
  LibraryModule stale = libraries.Load("A.DLL");
  ASSERT_NE(stale, nullptr);
  libraries.Unregister("A.dll");
  EXPECT_EQ(libraries.Load("a.dll"), nullptr);
  // The module pointer is still non-null here, but its provider is gone, so the lookup yields
  // null.
  EXPECT_EQ(libraries.Symbol(stale, "f"), nullptr);
  EXPECT_EQ(libraries.Symbol(nullptr, "f"), nullptr);
}

}  // namespace
}  // namespace platform
