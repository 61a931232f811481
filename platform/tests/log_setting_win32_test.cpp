// The log setting through the real registry of the Wine prefix. The key is created here and
// removed again; other tests that touch it hold the same lock.
#include "platform/win32/windows_lean.h"

#include <gtest/gtest.h>

#include "platform/log_setting.h"
#include "platform/win32/registry_key.h"

namespace platform {
namespace {

constexpr const char* kKey = "Software\\Kestrin\\KestrinRipvane\\1.00";

class RegistryLogSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::RegistryKey probe;
    keyExisted = probe.Open(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = sizeof saved;
    hadValue = RegQueryValueExA(key.get(), "Log", nullptr, &type, reinterpret_cast<BYTE*>(saved),
                                &size) == ERROR_SUCCESS;
    savedType = type;
    savedSize = size;
  }
  void TearDown() override {
    if (hadValue) {
      RegSetValueExA(key.get(), "Log", 0, savedType, reinterpret_cast<BYTE*>(saved), savedSize);
    } else {
      RegDeleteValueA(key.get(), "Log");
    }
    key.Reset();
    if (!keyExisted) {
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    }
  }
  void StoreBytes(DWORD type, const void* bytes, DWORD size) {
    ASSERT_EQ(RegSetValueExA(key.get(), "Log", 0, type, static_cast<const BYTE*>(bytes), size),
              ERROR_SUCCESS);
  }
  void Store(const std::string& text) { StoreBytes(REG_SZ, text.c_str(), DWORD(text.size() + 1)); }

  win32::RegistryKey key;
  bool keyExisted = false;
  bool hadValue = false;
  DWORD savedType = 0;
  DWORD savedSize = 0;
  char saved[1024] = {};
};

TEST_F(RegistryLogSettingTest, ReadsTheStringValueAsStored) {
  for (const char* text : {"Normal", "Extended", "normal", "No", ""}) {
    SCOPED_TRACE(text);
    Store(text);
    EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::optional<std::string>(text));
  }
  // Stored without its terminating zero, it still reads as the text alone.
  StoreBytes(REG_SZ, "Extended", 8);
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::optional<std::string>("Extended"));
}

TEST_F(RegistryLogSettingTest, MissingValueWrongTypeOrOversizeGivesNothing) {
  RegDeleteValueA(key.get(), "Log");
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::nullopt);

  const DWORD two = 2;
  StoreBytes(REG_DWORD, &two, sizeof two);
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::nullopt);
  StoreBytes(REG_EXPAND_SZ, "Normal", 7);
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::nullopt);

  // Longer than the 1024-byte buffer: the query fails rather than cutting the text.
  Store(std::string(2000, 'N'));
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::nullopt);
}

TEST_F(RegistryLogSettingTest, MissingKeyGivesNothing) {
  if (keyExisted) GTEST_SKIP() << "the key belongs to the installation";
  key.Reset();
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::nullopt);
  // Put it back for TearDown's restore.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.Receive(), nullptr),
            ERROR_SUCCESS);
}

}  // namespace
}  // namespace platform
