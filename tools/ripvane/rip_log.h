#pragma once
// The rip log beside the files: what a reader of the rip needs to judge it later (program,
// drive, offset, settings, disc ids, per track the checksums and the verdicts), as UTF-8 text of
// "name: value" lines that a program can read back as easily as a person.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ripvane/settings_file.h"

namespace ripvane {

struct RipLogTrack {
  int number = 0;
  std::string file;
  int64_t sectors = 0;
  int64_t retries = 0;
  std::string givenUp = "0";        // blocks given up ("<=2" for a bound)
  std::optional<uint32_t> crcTest;  // the first read's CRC32, when --verify read twice
  std::optional<uint32_t> crcCopy;  // the CRC32 of the file kept
  std::optional<uint32_t> accurateRipV1, accurateRipV2;
  std::string accurateRip;  // the per-track line: "accurately ripped (confidence 12, v2)", ...
  std::string pass;         // which pass the file came from ("1 (burst)"); empty: one pass
};

struct RipLog {
  std::string program = "ripvane";
  std::string version;
  DriveIdentity drive;
  int32_t readOffset = 0;
  std::string offsetSource;  // "command line", "saved for this drive", "none saved (0)"
  bool overread = false;
  bool wholeTracks = true;
  std::string preset;
  std::string settings;  // the settings line of the rip
  std::string cddbId, accurateRipId, musicBrainzId;
  std::string artist, album;
  std::vector<RipLogTrack> tracks;
  std::vector<std::string> summary;  // the closing lines
};

std::string RipLogText(const RipLog& log);

}  // namespace ripvane
