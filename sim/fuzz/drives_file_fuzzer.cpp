// libFuzzer target: the drives file and the generated-disc text it can hold.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/virtual_clock.h"
#include "sim/disc.h"
#include "sim/drives_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto disc = sim::ParseDiscDescription(text, &error); disc && !disc->Validate().empty())
    __builtin_trap();
  // A drives file may name files to read and a command log to write anywhere; keep the fuzzer
  // inside a folder of its own and away from writing.
  std::string lower = text;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* risky : {"/", "\\", "..", "command-log"})
    if (lower.find(risky) != std::string::npos) return 0;
  static const std::string folder = [] {
    auto f = std::filesystem::temp_directory_path() / "ripvane-drives-fuzz";
    std::filesystem::create_directories(f);
    return f.string();
  }();
  platform::VirtualClock clock;
  error.clear();
  auto bus = sim::ParseDrivesText(text, folder, &error, clock);
  if (!bus && error.empty()) __builtin_trap();  // a refusal always says why
  return 0;
}
