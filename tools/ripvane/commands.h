#pragma once
// The commands of the command-line host, over whichever control the platform gives.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/ripvane/backend.h"

namespace ripvane {

// The exit status of every command (also in --help and the README).
enum ExitCode : int {
  kExitSuccess = 0,
  kExitFailure = 1,    // the control failed otherwise (or found no CDDB entry)
  kExitUsage = 2,      // the command line is wrong
  kExitNoDisc = 3,     // no drive, no drive access, or no audio disc
  kExitGivenUp = 4,    // blocks were given up, or a verification found a difference
  kExitCancelled = 5,  // Ctrl-C
  kExitFileError = 6,  // a file could not be written or read back
};

struct CddbOptions {
  std::string source = "all";  // all | online | local
  std::optional<std::string> server;
  std::optional<int32_t> port;
  std::optional<std::string> cgi;
};

struct RipOptions {
  int drive = 1;
  std::string tracks;  // empty: every audio track
  std::string preset = "burst";
  std::optional<std::string> onError;
  std::optional<int32_t> retries;
  std::optional<int32_t> speed;
  std::optional<int32_t> spinUp;
  std::string format = "wav";
  std::string outputDir = ".";
  bool cddb = false;
  bool verify = false;
  CddbOptions cddbOptions;
};

class Commands {
 public:
  Commands(Backend& control, std::FILE* out, std::FILE* err, bool terminal, int columns);

  int Drives();
  int Info(int drive);
  int Rip(const RipOptions& options);
  int Cddb(int drive, const CddbOptions& options);
  int Eject(int drive);

  // No progress output (-q).
  void SetQuiet(bool quiet) { quiet_ = quiet; }

 private:
  struct Disc {
    std::vector<int64_t> lengths;  // sectors of each audio track
  };
  struct CddbResult {
    std::string artist, album, genre;  // genre: the entry's DGENRE, else the server's category
    std::vector<std::string> titles;
  };
  struct TrackResult;
  class GrabWatch;

  int SelectDrive(int drive);
  int Refresh(int drive, Disc* disc);
  int Lookup(int drive, const Disc& disc, const CddbOptions& options, CddbResult* result);
  int ApplyRipSettings(const RipOptions& options);
  int RipTrack(const RipOptions& options, int track, int64_t sectors, const std::string& base,
               TrackResult* result);
  void PrintSummary(const std::vector<TrackResult>& results);
  // Lets the control's media-check timer run for up to `wait` (it tests the drive every
  // 800 ms); true when it fired MediaChange.
  bool MediaChangeWithin(std::chrono::milliseconds wait);
  // After MediaChange during a rip: says whether the disc was taken out or changed.
  int DiscGone(int drive);

  // Errors the control fired since the last call; cleared by it.
  std::vector<int32_t> TakeErrors();
  int Fail(int code, const std::string& message);
  void OnEvent(const ControlEvent& event);

  Backend& control_;
  std::FILE* out_;
  std::FILE* err_;
  bool terminal_;
  int columns_;
  std::vector<int32_t> errors_;
  bool mediaChanged_ = false;
  GrabWatch* grab_ = nullptr;  // the grab under way, which hears GrabBlock and GrabRetry
  bool cancelSent_ = false;
  bool quiet_ = false;
  int cddbQueries_ = 0;         // CDDBQueryStatus QUERY events of the lookup under way
  bool cddbAnswered_ = false;   // and PROCESSANSWER: a query found the disc
};

}  // namespace ripvane
