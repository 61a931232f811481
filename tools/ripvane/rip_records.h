#pragma once
// What the commands' files share: the records of a rip under way and small formatting helpers.
// Private to the commands (commands.cpp and the files of each command).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/ripvane/commands.h"
#include "tools/ripvane/progress.h"
#include "tools/ripvane/rip_math.h"

namespace ripvane {

inline bool Contains(const std::vector<int32_t>& codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

inline std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

inline std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// The more serious of two outcomes decides the exit status of a rip.
inline int Worse(int a, int b) {
  auto rank = [](int code) {
    switch (code) {
      case kExitCancelled:
        return 6;
      case kExitNoDisc:
        return 5;
      case kExitFileError:
        return 4;
      case kExitFailure:
        return 3;
      case kExitGivenUp:
        return 2;
      default:
        return code == kExitSuccess ? 0 : 1;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

struct Commands::TrackResult {
  int track = 0;
  std::string file{};  // the name, without the folder
  int64_t sectors = 0;
  int64_t retries = 0;
  GivenUp givenUp;
  std::optional<uint32_t> crc;      // of the file kept
  std::optional<uint32_t> crcTest;  // of the first read, when the track was read twice
  std::optional<uint32_t> accurateRipV1, accurateRipV2;
  std::string verify = "-";
  std::string accurateRip;  // the AccurateRip line
  bool accurate = false;
  std::string pass;             // "2 (secure)" in accurate mode
  bool keptIsLastGrab = false;  // the file kept is the control's last grab of the track
  bool cancelled = false;
};

// One read of a track: what the control said of it.
struct Commands::ReadResult {
  std::vector<int32_t> errors;
  bool sawProgress = false;
  int64_t retries = 0;
  uint32_t crc = 0;
  uint32_t v1 = 0;
  uint32_t v2 = 0;
};

// One track's rip: what its steps (grab, classify, measure, verify) share.
struct Commands::TrackJob {
  const RipOptions& options;
  int track = 0;
  int64_t sectors = 0;
  bool wav = true;
  const char* method = nullptr;     // the control's grab
  const char* extension = nullptr;  // ".wav" or ".raw"
  std::string base{};               // the file's name, without folder and extension
  std::string name{};               // with the folder, without the extension
  std::string file{};               // name and extension
  std::string what{};               // "track N", as messages say it
  int32_t framesPerRead = 0;        // the preset's
  int32_t action = 0;               // grabOnErrorAction
  int32_t retryLimit = 0;           // grabOnErrorRetries
  double seconds = 0;               // the track's playing time, for the progress display

  // A file name in the output folder, as UTF-8.
  std::string NameInFolder(const std::string& leaf) const;
};

// What a rip knows before its first grab.
struct Commands::RipSetup {
  DriveIdentity drive;
  int32_t offset = 0;
  std::string offsetSource;
  std::string cddbId, accurateRipId, musicBrainzId;
  std::string artist, album;
  std::vector<std::string> titles;
  DiscLookup lookup;           // the CLI's own, for the entry counts
  bool controlLookup = false;  // the control's AccurateRipLookup succeeded
  std::string settingsLine;
  std::string presets;  // the passes' presets, "burst, secure, paranoid"
  std::vector<int64_t> lengths;
};

// One grab under way: its progress display and what its events told.
class Commands::GrabWatch {
 public:
  GrabWatch(std::FILE* out, bool terminal, int columns, std::string label, double seconds)
      : meter(out, terminal, columns, std::move(label), seconds) {}
  ProgressMeter meter;
  bool sawProgress = false;
};

}  // namespace ripvane
