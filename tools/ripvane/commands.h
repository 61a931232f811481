#pragma once
// The commands of the command-line host, over whichever control the platform gives.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/sockets.h"
#include "tools/ripvane/accuraterip_lookup.h"
#include "tools/ripvane/backend.h"
#include "tools/ripvane/settings_file.h"

namespace ripvane {

struct CueSheet;

// The exit status of every command (also in --help and the README).
enum ExitCode : int {
  kExitSuccess = 0,
  kExitFailure = 1,    // the control failed otherwise (or found no CDDB entry)
  kExitUsage = 2,      // the command line is wrong
  kExitNoDisc = 3,     // no drive, no drive access, or no audio disc
  kExitGivenUp = 4,    // blocks were given up, a verification found a difference, or (with
                       // --require-accurate) a track is not accurately ripped
  kExitCancelled = 5,  // Ctrl-C
  kExitFileError = 6,  // a file could not be written or read back
};

struct CddbOptions {
  std::string source = "all";  // all | online | local
  std::optional<std::string> server;
  std::optional<int32_t> port;
  std::optional<std::string> cgi;
  std::optional<std::string>
      email;  // the hello field; else the settings file's, else the control's
  std::optional<std::string> agent;
};

struct RipOptions {
  int drive = 1;
  std::string tracks;  // empty: every audio track
  std::string preset = "secure";
  bool presetGiven = false;         // -p on the command line: one pass with it, unless --mode says
  std::optional<std::string> mode;  // accurate | preset
  std::optional<std::string> onError;
  std::optional<int32_t> retries;
  std::optional<int32_t> speed;
  std::optional<int32_t> spinUp;
  std::string format = "wav";
  std::string outputDir = ".";
  bool cddb = false;
  bool verify = false;
  bool keepCopy = false;          // test and copy keeps its read as "<name>.copy.wav"
  int32_t verifyRetries = 2;      // further reads of a track whose two reads differ
  int32_t maxPasses = 3;          // accurate mode: burst, secure, paranoid
  std::optional<int32_t> offset;  // samples; else the one saved for the drive, else 0
  bool overread = false;
  bool classic = false;  // the grab of IRipvane alone: whole blocks, no offset
  // The CUE sheet keeps the gaps: each track's pregap found from Q (INDEX 00 at the end of the
  // previous track's file, PREGAP for a silent one before track 1) and the audio hidden before
  // track 1 ripped as file 00. On by default, as the CUE sheet is written with every rip; the
  // search reads Q around each track's start (a few dozen reads a disc).
  bool gaps = true;
  std::optional<std::string> nameTemplate;
  CddbOptions cddbOptions;
  AccurateRipOptions accurateRip;
};

struct VerifyOptions {
  std::string cue;                 // a CUE sheet this program wrote, or
  std::vector<std::string> files;  // WAV files, one per track, in disc order
  int64_t pregap = 0;              // sectors before the first track (with files)
  AccurateRipOptions accurateRip;
};

struct OffsetOptions {
  int drive = 1;
  bool save = false;
  AccurateRipOptions accurateRip;
};

// What the commands reach beyond the control: the settings file, and the network for the
// CLI's own AccurateRip lookups. The system's by default; tests bring doubles.
struct HostServices {
  platform::Profile& profile;
  platform::Sockets& sockets;
  platform::Clock& clock;
};
HostServices SystemServices();

class Commands {
 public:
  Commands(Backend& control, std::FILE* out, std::FILE* err, bool terminal, int columns,
           HostServices services = SystemServices());

  int Drives();
  // With `gaps`, the slow search of every track's pregap and of hidden audio before track 1.
  int Info(int drive, bool gaps = false);
  int Rip(const RipOptions& options);
  int Cddb(int drive, const CddbOptions& options);
  int Eject(int drive);
  int Offset(const OffsetOptions& options);

  // No progress output (-q).
  void SetQuiet(bool quiet) { quiet_ = quiet; }

 private:
  // What `info` shows of the disc's own codes and texts, and with `gaps` its gaps.
  void PrintDiscFacts(size_t tracks, bool gaps);
  struct Disc {
    std::vector<int64_t> lengths;  // sectors of each audio track
  };
  struct CddbResult {
    std::string artist, album, genre;  // genre: the entry's DGENRE, else the server's category
    std::vector<std::string> titles;
  };
  struct TrackResult;
  struct ReadResult;
  struct TrackJob;
  struct RipSetup;
  class GrabWatch;

  int SelectDrive(int drive);
  int Refresh(int drive, Disc* disc);
  int Lookup(int drive, const Disc& disc, const CddbOptions& options, CddbResult* result);
  int ApplyRipSettings(const RipOptions& options, const std::string& preset, std::string* line);
  int SetUpRip(const RipOptions& options, const Disc& disc, RipSetup* setup);
  ReadResult ReadOnce(const char* method, const std::string& name, const std::string& label,
                      double seconds);
  int RipTrack(const RipOptions& options, const std::string& preset, bool verify, int track,
               int64_t sectors, const std::string& base, TrackResult* result);
  // RipTrack's steps, each giving its outcome. Grab: one read of the track into its file.
  ReadResult GrabTrack(const TrackJob& job, TrackResult* result);
  // Classify: the control's errors of that read as an exit status; a read that a block ended
  // (the preset stops at one) sets `stoppedByError` and goes on.
  int ClassifyGrab(const TrackJob& job, const ReadResult& read, bool* stoppedByError);
  // Measure: the file's audio, its zeros where given-up blocks leave them, the blocks given up.
  int MeasureTrack(const TrackJob& job, const ReadResult& first, bool stoppedByError,
                   TrackResult* result);
  // Verify: test and copy, the reads again until two CRC32s agree, the winner's file in place.
  int VerifyTrack(const TrackJob& job, const ReadResult& first, int outcome, TrackResult* result);
  void PrintSummary(const std::vector<TrackResult>& results);
  // What the CUE sheet and the log keep of the disc's own codes, texts and (with --gaps) gaps;
  // the hidden audio is ripped here, beside the tracks. Lines for the log in `lines`.
  int AddDiscFacts(const RipOptions& options, const std::vector<TrackResult>& results,
                   CueSheet* sheet, std::vector<std::string>* lines);
  int WriteRipFiles(const RipOptions& options, const RipSetup& setup,
                    const std::vector<TrackResult>& results,
                    const std::vector<std::string>& summary);
  void ApplyHello(const CddbOptions& options);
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
  int cancelAtPercent_ = -1;  // a grab that has got this far is cancelled (offset's reads)
  HostServices services_;
  bool quiet_ = false;
  int cddbQueries_ = 0;        // CDDBQueryStatus QUERY events of the lookup under way
  bool cddbAnswered_ = false;  // and PROCESSANSWER: a query found the disc
};

}  // namespace ripvane
