/*
 * Checks that the log setting is read from the file named by RIPVANE_LOG_SETTING, where the first
 * line is the value and a file without content counts as no value.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/log_setting.h"

namespace platform {
namespace {

class PosixLogSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time from sharing a file.
    path = std::filesystem::temp_directory_path() /
           ("ripvane_log_setting_" + std::to_string(::getpid()));
    setenv("RIPVANE_LOG_SETTING", path.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("RIPVANE_LOG_SETTING");
    std::filesystem::remove(path);
  }
  void Store(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::filesystem::path path;
};

TEST_F(PosixLogSettingTest, ReadsTheFirstLineWithoutItsLineEnd) {
  struct Case {
    const char* stored;
    const char* value;
  };
  // Only the line end is dropped: blanks stay, and an empty first line gives an empty string, not
  // nothing.
  for (const Case& c : {Case{"Extended\n", "Extended"}, Case{"Normal", "Normal"},
                        Case{"Normal\r\nExtended\r\n", "Normal"}, Case{" Normal \n", " Normal "},
                        Case{"\nNormal\n", ""}}) {
    SCOPED_TRACE(c.stored);
    Store(c.stored);
    EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::optional<std::string>(c.value));
  }
}

TEST_F(PosixLogSettingTest, MissingOrEmptyFileGivesNothing) {
  // Nothing has been stored yet, so the file does not exist.
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::nullopt);
  Store("");
  EXPECT_EQ(SystemLogSetting().ReadLogValue(), std::nullopt);
}

}  // namespace
}  // namespace platform
