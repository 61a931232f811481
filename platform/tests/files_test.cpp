// The operating system's files: the exclusive, truncating creation the diagnostic log relies on,
// the seek the WAV sizes need, and the WAV layout of the system's writer.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/direct_wave_files.h"
#include "platform/memory_files.h"
#include "platform/wave_files.h"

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

TEST_F(SystemFilesTest, ASeekMovesTheNextWriteWhichOverwritesOrExtends) {
  FileHandle file = files.CreateExclusive(path);
  ASSERT_NE(file, kInvalidFile);
  ASSERT_TRUE(files.Write(file, "abcdef", 6));
  ASSERT_TRUE(files.Seek(file, 2));
  ASSERT_TRUE(files.Write(file, "XY", 2));
  ASSERT_TRUE(files.Seek(file, 8));
  ASSERT_TRUE(files.Write(file, "Z", 1));
  files.Close(file);
  EXPECT_EQ(ReadAll(path), std::string("abXYef\0\0Z", 9));
  EXPECT_FALSE(files.Seek(kInvalidFile, 0));
}

// The same bytes through the system's WAV calls (the multimedia file calls on Windows) and
// through the direct writer over memory files: the RIFF layout with sizes filled in on ascent.
TEST_F(SystemFilesTest, WavFilesGetTheSameLayoutFromEitherWriter) {
  const auto write = [](WaveFiles& waves, const std::string& name) {
    const WaveHandle file = waves.Create(name);
    if (file == kNoWave) return false;
    const uint8_t format[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
    const std::string audio(2352 * 2, '\x5A');
    bool ok = waves.CreateRiffChunk(file, "WAVE") && waves.CreateChunk(file, "fmt ") &&
              waves.Write(file, format, 18) == 18 && waves.Ascend(file) &&
              waves.CreateChunk(file, "data") &&
              waves.Write(file, audio.data(), static_cast<int32_t>(audio.size())) ==
                  static_cast<int32_t>(audio.size()) &&
              waves.Ascend(file) && waves.Ascend(file);
    return waves.Close(file) && ok;
  };
  std::unique_ptr<WaveFiles> system = WaveFilesOver(files);
  ASSERT_TRUE(write(*system, path));
  MemoryFiles memory;
  DirectWaveFiles direct(memory);
  ASSERT_TRUE(write(direct, "direct.wav"));

  const std::string bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 46u + 2 * 2352u);
  EXPECT_TRUE(bytes == memory.Contents("direct.wav"));
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(38, 4), "data");
  uint32_t riff = 0, data = 0;
  std::memcpy(&riff, bytes.data() + 4, 4);
  std::memcpy(&data, bytes.data() + 42, 4);
  EXPECT_EQ(riff, bytes.size() - 8);
  EXPECT_EQ(data, 2u * 2352u);
}

}  // namespace
}  // namespace platform
