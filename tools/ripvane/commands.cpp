#include "tools/ripvane/commands.h"

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <memory>
#include <system_error>

#include "contract/contract_constants.h"
#include "tools/ripvane/audio_file.h"
#include "tools/ripvane/host.h"
#include "tools/ripvane/progress.h"
#include "tools/ripvane/rip_math.h"
#include "tools/ripvane/text.h"

namespace ripvane {
namespace {

bool Contains(const std::vector<int32_t>& codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

int32_t CddbSourceValue(const std::string& source) {
  if (source == "online") return contract::ONLINEDATABASE;
  if (source == "local") return contract::CDPLAYERINI;
  return contract::ALL;
}

// The more serious of two outcomes decides the exit status of a rip.
int Worse(int a, int b) {
  auto rank = [](int code) {
    switch (code) {
      case kExitCancelled: return 6;
      case kExitNoDisc: return 5;
      case kExitFileError: return 4;
      case kExitFailure: return 3;
      case kExitGivenUp: return 2;
      default: return code == kExitSuccess ? 0 : 1;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

}  // namespace

struct Commands::TrackResult {
  int track = 0;
  std::string file;  // the name, without the folder
  int64_t sectors = 0;
  int64_t retries = 0;
  GivenUp givenUp;
  std::optional<uint32_t> crc;
  std::string verify = "-";
  bool cancelled = false;
};

// One grab under way: its progress display and what its events told.
class Commands::GrabWatch {
 public:
  GrabWatch(std::FILE* out, bool terminal, int columns, std::string label, double seconds)
      : meter(out, terminal, columns, std::move(label), seconds) {}
  ProgressMeter meter;
  bool sawProgress = false;
};

Commands::Commands(Backend& control, std::FILE* out, std::FILE* err, bool terminal, int columns)
    : control_(control), out_(out), err_(err), terminal_(terminal), columns_(columns) {
  control_.SetEventHandler([this](const ControlEvent& event) { OnEvent(event); });
}

void Commands::OnEvent(const ControlEvent& event) {
  switch (event.kind) {
    case EventKind::Error:
      errors_.push_back(event.value);
      if (grab_ != nullptr) grab_->meter.Error(event.value);
      break;
    case EventKind::GrabBlock:
      if (grab_ != nullptr) {
        grab_->sawProgress = true;
        grab_->meter.Percent(event.value);
      }
      break;
    case EventKind::GrabRetry:
      if (grab_ != nullptr) grab_->meter.Retry();
      break;
    case EventKind::MediaChange:
      mediaChanged_ = true;
      break;
    default:
      break;
  }
  // Ctrl-C reaches the grab the one way the contract has: CancelGrab from an event handler.
  if (grab_ != nullptr && !cancelSent_ && Interrupted()) {
    cancelSent_ = true;
    control_.Call("CancelGrab");
  }
}

std::vector<int32_t> Commands::TakeErrors() {
  std::vector<int32_t> taken;
  taken.swap(errors_);
  return taken;
}

int Commands::Fail(int code, const std::string& message) {
  std::fprintf(err_, "ripvane: %s\n", message.c_str());
  std::fflush(err_);
  return code;
}

// ---- drives ----

int Commands::SelectDrive(int drive) {
  const int32_t count = control_.GetLong("driveCount");
  if (count == 0) {
    const int32_t error = control_.GetLong("LastErrorNum");
    return Fail(kExitNoDisc, error == contract::NOERRORS
                                 ? std::string("no CD drive found")
                                 : "no CD drive found (" + ErrorWords(error) + ")");
  }
  if (drive < 1 || drive > count) {
    return Fail(kExitNoDisc, "there is no drive " + std::to_string(drive) + ": " +
                                 std::to_string(count) + (count == 1 ? " drive" : " drives") +
                                 " found");
  }
  control_.PutLong("driveNum", drive);
  return kExitSuccess;
}

int Commands::Drives() {
  const int32_t count = control_.GetLong("driveCount");
  if (count == 0) return SelectDrive(1);
  for (int32_t d = 1; d <= count; ++d) {
    control_.PutLong("driveNum", d);
    const std::string name = control_.GetText("driveName");
    const std::string letter = control_.GetText("driveLetter");
    std::fprintf(out_, "drive %d: %s [%s]\n", d, name.c_str(), letter.c_str());
  }
  control_.PutLong("driveNum", 1);
  return kExitSuccess;
}

int Commands::Refresh(int drive, Disc* disc) {
  if (int rc = SelectDrive(drive); rc != kExitSuccess) return rc;
  control_.Pump();
  TakeErrors();
  mediaChanged_ = false;
  control_.Call("RefreshCD");
  const std::vector<int32_t> errors = TakeErrors();
  const std::string where = "drive " + std::to_string(drive);
  if (Contains(errors, contract::ASPIDRIVER)) {
    return Fail(kExitNoDisc, "no access to " + where + " (" + ErrorWords(contract::ASPIDRIVER) + ")");
  }
  if (Contains(errors, contract::INVALIDOPERATION)) {
    return Fail(kExitNoDisc, "no disc in " + where + " (" + ErrorWords(contract::INVALIDOPERATION) + ")");
  }
  if (!errors.empty()) {
    return Fail(kExitFailure, where + ": the disc cannot be examined (" + ErrorWords(errors[0]) + ")");
  }
  const int32_t count = control_.GetLong("trackCount");
  if (count < 1) {
    // A drive that answers but whose disc gives no table of contents is a drive without a disc:
    // the control then knows no disc type.
    const int32_t type = control_.GetLong("cdType");
    if (type == contract::UNRECOGNIZED) {
      return Fail(kExitNoDisc, "no disc in " + where + " (its table of contents cannot be read)");
    }
    return Fail(kExitNoDisc, "no audio track on the " + std::string(DiscTypeName(type)) +
                                 " disc in " + where);
  }
  disc->lengths.clear();
  for (int32_t t = 1; t <= count; ++t) {
    control_.PutLong("trackNum", t);
    disc->lengths.push_back(control_.GetLong("trackSamples") / kSamplesPerSector);
  }
  control_.PutLong("trackNum", 1);
  return kExitSuccess;
}

// ---- info ----

int Commands::Info(int drive) {
  Disc disc;
  if (int rc = Refresh(drive, &disc); rc != kExitSuccess) return rc;
  const std::string name = control_.GetText("driveName");
  const std::string letter = control_.GetText("driveLetter");
  const int32_t type = control_.GetLong("cdType");
  const int32_t id = control_.GetLong("cdID");
  std::fprintf(out_, "drive %d: %s [%s]\n", drive, name.c_str(), letter.c_str());
  std::fprintf(out_, "disc type: %s\n", DiscTypeName(type));
  std::fprintf(out_, "cdID: %" PRId32 "\n", id);
  if (id != 0) {
    std::fprintf(out_, "CDDB disc id: %s\n", Hex8(static_cast<uint32_t>(id)).c_str());
  } else {
    // The control had no identifier to give; the one of an all-audio disc of these tracks.
    std::fprintf(out_, "CDDB disc id: %s (from the track table)\n",
                 Hex8(CddbIdOfAudioDisc(disc.lengths)).c_str());
  }
  std::fprintf(out_, "audio tracks: %zu\n\n", disc.lengths.size());
  std::fprintf(out_, "track  first sector  sectors  length      samples\n");
  const std::vector<int64_t> first = FirstSectors(disc.lengths);
  for (size_t i = 0; i < disc.lengths.size(); ++i) {
    std::fprintf(out_, "%5zu  %12lld  %7lld  %s  %9lld\n", i + 1,
                 static_cast<long long>(first[i]), static_cast<long long>(disc.lengths[i]),
                 FormatSectors(disc.lengths[i]).c_str(),
                 static_cast<long long>(disc.lengths[i] * kSamplesPerSector));
  }
  return kExitSuccess;
}

// ---- cddb ----

int Commands::Lookup(int drive, const Disc& disc, const CddbOptions& options, CddbResult* result) {
  if (options.server) control_.PutText("cddbServerAddress", *options.server);
  if (options.port) control_.PutLong("cddbServerHTTPPort", *options.port);
  if (options.cgi) control_.PutText("cddbCGIScript", *options.cgi);
  TakeErrors();
  const bool found = control_.GetCDDBInfo(CddbSourceValue(options.source));
  const std::vector<int32_t> errors = TakeErrors();
  if (!errors.empty()) {
    return Fail(errors[0] == contract::ASPIDRIVER || errors[0] == contract::INVALIDOPERATION ? kExitNoDisc
                                                                           : kExitFailure,
                "drive " + std::to_string(drive) + ": the CDDB lookup cannot run (" +
                    ErrorWords(errors[0]) + ")");
  }
  if (!found) {
    const int32_t id = control_.GetLong("cdID");
    return Fail(kExitFailure, "no CDDB entry found for disc " +
                                  Hex8(static_cast<uint32_t>(id)) + " (source " +
                                  options.source + ")");
  }
  result->artist = control_.GetText("cddbInfoArtist");
  result->album = control_.GetText("cddbInfoAlbum");
  result->genre = control_.GetText("cddbInfoGenre");
  result->titles.clear();
  for (size_t t = 1; t <= disc.lengths.size(); ++t) {
    control_.PutLong("trackNum", static_cast<int32_t>(t));
    result->titles.push_back(control_.GetText("cddbInfoTitle"));
  }
  control_.PutLong("trackNum", 1);
  return kExitSuccess;
}

int Commands::Cddb(int drive, const CddbOptions& options) {
  Disc disc;
  if (int rc = Refresh(drive, &disc); rc != kExitSuccess) return rc;
  CddbResult found;
  if (int rc = Lookup(drive, disc, options, &found); rc != kExitSuccess) return rc;
  std::fprintf(out_, "artist: %s\nalbum:  %s\ngenre:  %s\n", found.artist.c_str(),
               found.album.c_str(), found.genre.c_str());
  for (size_t t = 0; t < found.titles.size(); ++t) {
    std::fprintf(out_, "track %s: %s\n", TwoDigits(static_cast<int>(t + 1)).c_str(),
                 found.titles[t].c_str());
  }
  return kExitSuccess;
}

// ---- eject ----

int Commands::Eject(int drive) {
  if (int rc = SelectDrive(drive); rc != kExitSuccess) return rc;
  // Eject works through the control's drive handle: setting the read type it has opens one on
  // the selected drive, with or without a disc.
  control_.PutLong("driveReadType", control_.GetLong("driveReadType"));
  TakeErrors();
  control_.Call("Eject");
  const std::vector<int32_t> errors = TakeErrors();
  const std::string where = "drive " + std::to_string(drive);
  if (!errors.empty()) {
    return Fail(kExitNoDisc, (errors[0] == contract::ASPIDRIVER ? "no access to " + where
                                                       : where + " cannot eject now") +
                                 " (" + ErrorWords(errors[0]) + ")");
  }
  std::fprintf(out_, "%s: ejected\n", where.c_str());
  return kExitSuccess;
}

// ---- rip ----

int Commands::ApplyRipSettings(const RipOptions& options) {
  const PresetInfo* preset = FindPreset(options.preset);
  TakeErrors();
  control_.PutLong("grabModePreset", preset->value);
  if (options.onError) control_.PutLong("grabOnErrorAction", FindErrorAction(*options.onError)->value);
  if (options.retries) control_.PutLong("grabOnErrorRetries", *options.retries);
  if (options.speed) control_.PutLong("driveSpeed", *options.speed);
  if (options.spinUp) control_.PutLong("driveSpinUpTime", *options.spinUp);
  const std::vector<int32_t> errors = TakeErrors();
  if (!errors.empty()) {
    return Fail(kExitFailure, "the control refused the grab settings (" + ErrorWords(errors[0]) + ")");
  }
  const int32_t action = control_.GetLong("grabOnErrorAction");
  std::string actionName = std::to_string(action);
  for (const char* name : {"stop", "silence", "cut", "correct"}) {
    if (FindErrorAction(name)->value == action) actionName = name;
  }
  std::fprintf(out_, "preset %s, on error %s, %d retries, speed %dx, spin-up %d ms, %s files\n",
               preset->name.data(), actionName.c_str(), control_.GetLong("grabOnErrorRetries"),
               control_.GetLong("driveSpeed"), control_.GetLong("driveSpinUpTime"),
               options.format == "raw" ? "RAW" : "WAV");
  return kExitSuccess;
}

int Commands::RipTrack(const RipOptions& options, int track, int64_t sectors,
                       const std::string& base, TrackResult* result) {
  const bool wav = options.format != "raw";
  const std::filesystem::path folder = PathFromUtf8(options.outputDir);
  auto nameIn = [&](const std::string& b) {
    const std::u8string joined = (folder / PathFromUtf8(b)).u8string();
    return FileNameForControl(std::string(joined.begin(), joined.end()));
  };
  const std::string name = nameIn(base);
  const std::string file = name + (wav ? ".wav" : ".raw");
  {
    const std::u8string leaf = PathFromUtf8(file).filename().u8string();
    result->file.assign(leaf.begin(), leaf.end());
  }
  result->track = track;
  // The control takes names of up to 1024 bytes with the extension and the closing zero.
  if (file.size() + 1 > 1024) return Fail(kExitFileError, "the file name is too long: " + file);
  const PresetInfo* preset = FindPreset(options.preset);
  const int32_t action = control_.GetLong("grabOnErrorAction");
  const int32_t retryLimit = control_.GetLong("grabOnErrorRetries");
  const double seconds = static_cast<double>(sectors) / 75.0;
  control_.PutLong("trackNum", track);

  // One grab with its progress; the errors it fired come back.
  auto grab = [&](const char* method, const std::string& target, const std::string& label,
                  bool* sawProgress) {
    TakeErrors();
    GrabWatch watch(out_, terminal_, columns_, label, seconds);
    grab_ = &watch;
    cancelSent_ = false;
    try {
      control_.Grab(method, target);
    } catch (...) {
      grab_ = nullptr;
      throw;
    }
    grab_ = nullptr;
    watch.meter.Finish();
    result->retries += watch.meter.retries();
    *sawProgress = watch.sawProgress;
    if (Interrupted()) result->cancelled = true;
    return TakeErrors();
  };

  bool sawProgress = false;
  const std::vector<int32_t> errors =
      grab(wav ? "GrabTrackToWav" : "GrabTrackToRaw", name, "track " + TwoDigits(track), &sawProgress);
  const int64_t firstRetries = result->retries;
  const std::string what = "track " + std::to_string(track);
  if (Contains(errors, contract::FILEACCESS)) {
    return Fail(kExitFileError, "cannot write " + file + " (" + ErrorWords(contract::FILEACCESS) + ")");
  }
  if (Contains(errors, contract::ASPIDRIVER)) {
    return Fail(kExitNoDisc, what + ": no access to the drive (" + ErrorWords(contract::ASPIDRIVER) + ")");
  }
  bool stoppedByError = false;
  if (Contains(errors, contract::INVALIDOPERATION)) {
    if (action != contract::SILENCE && action != contract::CUT && action != contract::CORRECT && sawProgress) {
      stoppedByError = true;  // the block that could not be read ended the grab
    } else {
      return Fail(kExitNoDisc, what + ": the drive cannot be read now (" +
                                   ErrorWords(contract::INVALIDOPERATION) + ")");
    }
  } else if (!errors.empty()) {
    return Fail(kExitFailure, what + ": the grab failed (" + ErrorWords(errors[0]) + ")");
  }

  const AudioData data = ReadGrabbedFile(PathFromUtf8(file), wav);
  if (!data.problem.empty()) return Fail(kExitFileError, file + ": " + data.problem);
  result->sectors = static_cast<int64_t>(data.bytes.size()) / kSectorBytes;
  result->crc = Crc32(data.bytes.data(), data.bytes.size());
  int64_t zeroSectors = 0;
  for (int64_t s = 0; s < result->sectors; ++s) {
    const auto from = data.bytes.begin() + s * kSectorBytes;
    if (std::all_of(from, from + kSectorBytes, [](uint8_t b) { return b == 0; })) ++zeroSectors;
  }
  if (result->cancelled) {
    result->verify = "cancelled";
    return kExitCancelled;
  }
  result->givenUp = BlocksGivenUp({action, sectors, preset->framesPerRead, result->sectors,
                                   zeroSectors, firstRetries, retryLimit, stoppedByError});
  int outcome = result->givenUp.blocks > 0 ? kExitGivenUp : kExitSuccess;
  if (stoppedByError) {
    Fail(kExitGivenUp, what + ": a block could not be read and the grab stopped (" +
                           ErrorWords(contract::INVALIDOPERATION) + ")");
  }
  if (!options.verify || stoppedByError) return outcome;

  // Test and copy: the track read again, into a file of its own, and compared.
  const std::string checkName = nameIn(base + ".verify");
  const std::string checkFile = checkName + ".raw";
  const std::vector<int32_t> checkErrors =
      grab("GrabTrackToRaw", checkName, "verify " + TwoDigits(track), &sawProgress);
  const AudioData again = ReadGrabbedFile(PathFromUtf8(checkFile), false);
  std::error_code ignored;
  std::filesystem::remove(PathFromUtf8(checkFile), ignored);
  if (result->cancelled) {
    result->verify = "cancelled";
    return kExitCancelled;
  }
  if (!checkErrors.empty() && !Contains(checkErrors, contract::INVALIDOPERATION)) {
    return Worse(outcome, Fail(Contains(checkErrors, contract::FILEACCESS) ? kExitFileError : kExitNoDisc,
                               what + ": the second read failed (" + ErrorWords(checkErrors[0]) + ")"));
  }
  if (!again.problem.empty()) {
    return Worse(outcome, Fail(kExitFileError, checkFile + ": " + again.problem));
  }
  if (auto at = FirstDifferingSector(data.bytes, again.bytes)) {
    result->verify = "DIFFERS at sector " + std::to_string(*at);
    Fail(kExitGivenUp, what + ": the second read differs from sector " + std::to_string(*at) +
                           " of the track on");
    return Worse(outcome, kExitGivenUp);
  }
  result->verify = "same";
  return outcome;
}

int Commands::Rip(const RipOptions& options) {
  Disc disc;
  if (int rc = Refresh(options.drive, &disc); rc != kExitSuccess) return rc;
  std::vector<int> tracks;
  if (options.tracks.empty()) {
    for (size_t t = 1; t <= disc.lengths.size(); ++t) tracks.push_back(static_cast<int>(t));
  } else {
    std::string problem;
    auto parsed = ParseTrackList(options.tracks, static_cast<int>(disc.lengths.size()), &problem);
    if (!parsed) return Fail(kExitUsage, "--tracks: " + problem);
    tracks = *parsed;
  }
  if (int rc = ApplyRipSettings(options); rc != kExitSuccess) return rc;

  CddbResult names;
  if (options.cddb) {
    if (Lookup(options.drive, disc, options.cddbOptions, &names) == kExitSuccess) {
      std::fprintf(out_, "CDDB: %s / %s (%s)\n", names.artist.c_str(), names.album.c_str(),
                   names.genre.c_str());
    } else {
      std::fprintf(err_, "ripvane: the files get their numbers as names\n");
      names.titles.clear();
    }
  }
  std::error_code made;
  std::filesystem::create_directories(PathFromUtf8(options.outputDir), made);
  if (made) {
    return Fail(kExitFileError, "cannot make the folder " + options.outputDir + " (" +
                                    made.message() + ")");
  }

  int outcome = kExitSuccess;
  std::vector<TrackResult> results;
  for (int track : tracks) {
    control_.Pump();
    if (mediaChanged_) {
      outcome = Worse(outcome, Fail(kExitNoDisc, "the disc in drive " +
                                                     std::to_string(options.drive) +
                                                     " changed: the rip stops"));
      break;
    }
    if (Interrupted()) {
      outcome = Worse(outcome, kExitCancelled);
      break;
    }
    const size_t index = static_cast<size_t>(track - 1);
    const std::string title = index < names.titles.size() ? names.titles[index] : std::string();
    TrackResult result;
    const int rc = RipTrack(options, track, disc.lengths[index], TrackFileBase(track, title),
                            &result);
    outcome = Worse(outcome, rc);
    if (result.crc || result.cancelled) results.push_back(result);
    if (rc == kExitCancelled || rc == kExitNoDisc || rc == kExitFileError) break;
  }
  if (Interrupted()) outcome = Worse(outcome, kExitCancelled);
  PrintSummary(results);
  std::fprintf(out_, "files in %s\n", options.outputDir.c_str());
  if (outcome == kExitCancelled) std::fprintf(err_, "ripvane: cancelled\n");
  return outcome;
}

void Commands::PrintSummary(const std::vector<TrackResult>& results) {
  size_t width = 4;
  for (const TrackResult& r : results) width = std::max(width, r.file.size());
  std::fprintf(out_, "\ntrack  audio     %-*s  retries  given up  crc32     verify\n",
               static_cast<int>(width), "file");
  for (const TrackResult& r : results) {
    const std::string givenUp =
        (r.givenUp.exact ? std::string() : std::string("<=")) + std::to_string(r.givenUp.blocks);
    std::fprintf(out_, "%5d  %s  %-*s  %7lld  %8s  %s  %s\n", r.track,
                 FormatSectors(r.sectors).c_str(), static_cast<int>(width), r.file.c_str(),
                 static_cast<long long>(r.retries), r.cancelled ? "-" : givenUp.c_str(),
                 r.crc ? Hex8(*r.crc).c_str() : "--------", r.verify.c_str());
  }
}

}  // namespace ripvane
