// libFuzzer target: CUE sheets against a folder with two small BIN files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/disc.h"

namespace {

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / "ripvane-cue-fuzz";
    std::filesystem::create_directories(f);
    std::ofstream(f / "a.bin", std::ios::binary) << std::string(5 * sim::kSectorBytes, '\x11');
    std::ofstream(f / "B.BIN", std::ios::binary) << std::string(3 * sim::kSectorBytes + 7, '\x22');
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Sheets may name any file; keep the fuzzer to the folder's own.
  if (text.find("dev") != std::string::npos || text.find("..") != std::string::npos) return 0;
  const auto path = Folder() / "sheet.cue";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  std::string error;
  auto disc = sim::LoadCueSheet(path.string(), &error);
  if (disc) {
    // Every sector of a disc that loaded can be read.
    uint8_t sector[sim::kSectorBytes];
    const uint32_t leadOut = disc->LeadOut();
    for (uint32_t lba = 0; lba < leadOut && lba < 64; ++lba) disc->ReadRaw(lba, sector);
    if (leadOut) disc->ReadRaw(leadOut - 1, sector);
    if (!disc->Validate().empty()) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
