// The operating system's files: the exclusive, truncating creation the diagnostic log relies on.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SystemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() / ("ripvane_files_" + std::string(info->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / "test.log").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string path;
  Files& files = SystemFiles();
};

TEST_F(SystemFilesTest, SecondCreationFailsWhileOpenAndLeavesTheContentsAlone) {
  FileHandle first = files.CreateExclusive(path);
  ASSERT_NE(first, kInvalidFile);
  ASSERT_NE(first, kNoFile);
  ASSERT_TRUE(files.Write(first, "abc", 3));
  ASSERT_TRUE(files.Flush(first));

  EXPECT_EQ(files.CreateExclusive(path), kInvalidFile);
  ASSERT_TRUE(files.Write(first, "de", 2));
  files.Close(first);
  // Had the refused creation truncated the file, the first three bytes would be gone.
  EXPECT_EQ(ReadAll(path), "abcde");

  // Once closed, it can be created again, and is created empty.
  FileHandle second = files.CreateExclusive(path);
  ASSERT_NE(second, kInvalidFile);
  files.Close(second);
  EXPECT_EQ(ReadAll(path), "");
}

TEST_F(SystemFilesTest, TruncatesAnExistingFileAndRefusesBadHandles) {
  { std::ofstream(path, std::ios::binary) << "old contents that are longer"; }
  FileHandle file = files.CreateExclusive(path);
  ASSERT_NE(file, kInvalidFile);
  EXPECT_TRUE(files.Write(file, "new", 3));
  files.Close(file);
  EXPECT_EQ(ReadAll(path), "new");

  EXPECT_FALSE(files.Write(kInvalidFile, "x", 1));
  EXPECT_FALSE(files.Flush(kInvalidFile));
  EXPECT_FALSE(files.Write(kNoFile, "x", 1));
  files.Close(kInvalidFile);  // harmless
  EXPECT_EQ(files.CreateExclusive((dir / "missing" / "x.log").string()), kInvalidFile);
}

}  // namespace
}  // namespace platform
