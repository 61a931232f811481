// The grab files on a real disk that fills up in the middle of a block: the operating system's
// files, and on Windows the multimedia file calls, over a folder of a few hundred kilobytes
// (run_on_a_full_disk.sh makes one and names it in RIPVANE_FULL_FOLDER). The write that does
// not fit fails, and the file left is whole blocks, a WAV file with chunk sizes that say so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "grab/file_grab.h"
#include "platform/files.h"
#include "platform/wave_files.h"

namespace grab {
namespace {

constexpr uint32_t kBlockBytes = 26 * 2352;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Block `index` of a signal in which no two blocks are alike.
std::vector<uint8_t> Block(uint32_t index) {
  std::vector<uint8_t> bytes(kBlockBytes);
  for (uint32_t i = 0; i < kBlockBytes; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + index * 13 + i / 251);
  return bytes;
}

TEST(FullDiskTest, AWriteThatDoesNotFitLeavesWholeBlocksAndTrueChunkSizes) {
  const char* folder = std::getenv("RIPVANE_FULL_FOLDER");
  if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no size-limited folder to write in";
  platform::Files& files = platform::SystemFiles();
  const auto waves = platform::WaveFilesOver(files);
  for (const FileKind kind : {FileKind::Wav, FileKind::Raw}) {
    // The folder's name ends in its separator.
    const std::string path =
        std::string(folder) + (kind == FileKind::Wav ? "full.wav" : "full.raw");
    SCOPED_TRACE(path);
    FileOpen opened = FileOpen::CannotCreate;
    std::unique_ptr<GrabFile> file = CreateGrabFile(kind, path, files, *waves, &opened);
    ASSERT_EQ(opened, FileOpen::Ok);
    uint32_t written = 0;
    for (; written < 100; ++written) {
      const auto block = Block(written);
      if (!file->Put(block.data(), kBlockBytes)) break;
    }
    ASSERT_LT(written, 100u) << "the folder never filled up";
    EXPECT_EQ(file->Close(), 0) << "closing a full file fails";
    file.reset();

    const std::string bytes = ReadAll(path);
    const size_t header = kind == FileKind::Wav ? 46 : 0;
    ASSERT_GE(bytes.size(), header);
    EXPECT_EQ(bytes.size() - header, size_t{written} * kBlockBytes)
        << "the file holds more or less than the blocks written whole";
    if (kind == FileKind::Wav) {
      EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
      EXPECT_EQ(Le32(bytes, 42), bytes.size() - 46);
    }
    for (uint32_t b = 0; b < written && header + (b + 1) * size_t{kBlockBytes} <= bytes.size();
         ++b) {
      const auto block = Block(b);
      ASSERT_EQ(0, bytes.compare(header + b * size_t{kBlockBytes}, kBlockBytes,
                                 reinterpret_cast<const char*>(block.data()), kBlockBytes))
          << "block " << b;
    }
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace grab
