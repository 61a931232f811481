// `ripvane rip`: whole, offset-corrected grabs with their checksums from the control, test and
// copy, the AccurateRip verdicts, the passes of accurate mode, and the log and CUE sheet.
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "contract/contract_constants.h"
#include "tools/ripvane/atomic_file.h"
#include "tools/ripvane/audio_file.h"
#include "tools/ripvane/cue_sheet.h"
#include "tools/ripvane/host.h"
#include "tools/ripvane/name_template.h"
#include "tools/ripvane/path_reasons.h"
#include "tools/ripvane/rip_log.h"
#include "tools/ripvane/rip_records.h"
#include "tools/ripvane/terminal_text.h"
#include "tools/ripvane/text.h"

namespace ripvane {
namespace {

// Accurate mode's passes: as fast as the drive goes first, careful only where the database does
// not confirm the first pass.
constexpr const char* kAccuratePasses[] = {"burst", "secure", "paranoid"};

// The last component of a UTF-8 path. The copy is needed because u8string() yields char8_t text,
// which does not convert to std::string.
std::string Leaf(const std::string& path) {
  const std::u8string leaf = PathFromUtf8(path).filename().u8string();
  return std::string(leaf.begin(), leaf.end());
}

// For cleaning up: a file that is missing or cannot be deleted is no error, so the caller's own
// result stands.
void RemoveQuietly(const std::string& file) {
  std::error_code ignored;
  std::filesystem::remove(PathFromUtf8(file), ignored);
}

}  // namespace

std::string Commands::TrackJob::NameInFolder(const std::string& leaf) const {
  const std::u8string joined = (PathFromUtf8(options.outputDir) / PathFromUtf8(leaf)).u8string();
  return std::string(joined.begin(), joined.end());
}

// Performs one grab from start to finish: directs the control's events to a local watch, runs the
// grab, moves the file to its own name if need be, and collects errors, retries and checksums.
// Both the first read and the verification reads come through here, so they are measured alike.
Commands::ReadResult Commands::ReadOnce(const char* method, const std::string& name,
                                        const std::string& label, double seconds) {
  ReadResult read;
  // Empties the error list, so that what is taken after the grab belongs to this grab.
  TakeErrors();
  GrabWatch watch(quiet_ ? nullptr : err_, terminal_, columns_, label, seconds);
  // `grab_` points at a local object. It has to be cleared on the normal path and in the catch
  // block, or it would dangle once this function is left.
  grab_ = &watch;
  cancelSent_ = false;
  const bool wavGrab = std::string_view(method) == "GrabTrackToWav";
  const std::string extension = wavGrab ? ".wav" : ".raw";
  // The control may need a stand-in name for the file, which then moves to its own.
  const std::string forControl = FileNameForControl(name);
  if (wavGrab) SetWavUnderWay(forControl + extension);
  try {
    control_.Grab(method, forControl);
  } catch (...) {
    grab_ = nullptr;
    ClearWavUnderWay();
    throw;
  }
  ClearWavUnderWay();
  grab_ = nullptr;
  // A grab that failed before creating a file leaves nothing to move; its errors are collected
  // below.
  if (forControl != name && std::filesystem::exists(PathFromUtf8(forControl + extension))) {
    const std::string problem = MoveGrabbedFile(forControl + extension, name + extension);
    if (!problem.empty()) {
      Fail(kExitFileError, "cannot move the file to " + name + extension + " (" + problem + ")");
    }
  }
  watch.meter.Finish();
  read.retries = watch.meter.retries();
  read.sawProgress = watch.sawProgress;
  read.errors = TakeErrors();
  // The control worked the checksums out as the blocks went to the file: nothing is read back.
  read.crc = static_cast<uint32_t>(control_.GetLong("lastGrabCRC32"));
  // These values belong to the last grab and the next one replaces them, so they are copied into
  // the result here. VerifyTrack depends on having each read's own sums.
  read.v1 = static_cast<uint32_t>(control_.GetLong("lastGrabAccurateRipV1"));
  read.v2 = static_cast<uint32_t>(control_.GetLong("lastGrabAccurateRipV2"));
  return read;
}

// Gathers what holds for the whole disc: lengths, drive, read offset, ids and database reply. Only
// a refused setting ends the rip here; a failed lookup is recorded in `setup` and printed, and the
// rip goes on without confirmation.
int Commands::SetUpRip(const RipOptions& options, const Disc& disc, RipSetup* setup) {
  setup->lengths = disc.lengths;
  setup->drive = ParseDriveName(control_.GetText("driveName"));
  const SettingsFile settings(services_.profile);
  if (options.classic) {
    setup->offsetSource = "none: the grab of whole blocks (--classic)";
  } else {
    // An offset on the command line goes before the saved one. With neither, the offset in `setup`
    // keeps its initial value and is still sent to the control.
    if (options.offset) {
      setup->offset = *options.offset;
      setup->offsetSource = "command line";
    } else if (auto saved = settings.DriveOffset(setup->drive)) {
      setup->offset = *saved;
      setup->offsetSource = "saved for this drive";
    } else {
      setup->offsetSource = "none saved for this drive";
    }
    // The list is emptied first, so that errors found after the three settings were raised by
    // them.
    TakeErrors();
    control_.PutFlag("wholeTrack", true);
    control_.PutLong("readOffset", setup->offset);
    control_.PutFlag("overread", options.overread);
    const std::vector<int32_t> refused = TakeErrors();
    if (!refused.empty()) {
      return Fail(kExitUsage, "the control refused the read offset " +
                                  std::to_string(setup->offset) + " (" + ErrorWords(refused[0]) +
                                  ")");
    }
  }
  setup->cddbId = Hex8(static_cast<uint32_t>(control_.GetLong("cdID")));
  setup->accurateRipId = control_.GetText("accurateRipDiscId");
  setup->musicBrainzId = control_.GetText("musicBrainzDiscId");
  std::fprintf(err_, "read offset %+d samples (%s)%s\n", setup->offset, setup->offsetSource.c_str(),
               options.overread ? ", overread" : "");
  std::fprintf(err_, "disc ids: CDDB %s, AccurateRip %s, MusicBrainz %s\n", setup->cddbId.c_str(),
               setup->accurateRipId.empty() ? "-" : setup->accurateRipId.c_str(),
               setup->musicBrainzId.empty() ? "-" : setup->musicBrainzId.c_str());
  if (!options.accurateRip.enabled) return kExitSuccess;

  cddb::AccurateRipIds ids;
  // Without a readable id there is nothing to ask for: the outcome becomes a failure with its own
  // text, and no server is contacted.
  if (!ParseAccurateRipIdText(setup->accurateRipId, &ids)) {
    setup->lookup.outcome = LookupOutcome::kFailed;
    setup->lookup.failure = "the disc has no AccurateRip id";
  } else {
    setup->lookup = LookUpDisc(services_.sockets, services_.clock, options.accurateRip, ids);
  }
  if (setup->lookup.outcome == LookupOutcome::kFound) {
    // The control compares each grab with the entry it fetches itself.
    const AccurateRipOptions& ar = options.accurateRip;
    TakeErrors();
    // Values not given on the command line are not sent, so the control's own settings stay in
    // force for them.
    if (ar.server) control_.PutText("accurateRipServer", *ar.server);
    if (ar.port) control_.PutLong("accurateRipPort", *ar.port);
    if (ar.timeOut) control_.PutLong("accurateRipTimeOut", *ar.timeOut);
    control_.Call("AccurateRipLookup");
    const std::vector<int32_t> errors = TakeErrors();
    // Decides later in Rip where the confidences come from: from the control when its lookup
    // worked, otherwise from comparing the sums with the reply fetched above.
    setup->controlLookup = errors.empty();
    if (!errors.empty()) {
      std::fprintf(err_,
                   "ripvane: the control's AccurateRip lookup failed (%s); the rip's sums "
                   "are compared here\n",
                   ErrorWords(errors[0]).c_str());
    }
    std::fprintf(err_, "AccurateRip: the disc is in the database (%zu %s)\n",
                 setup->lookup.reply.blocks.size(),
                 setup->lookup.reply.blocks.size() == 1 ? "block" : "blocks");
  } else if (setup->lookup.outcome == LookupOutcome::kNotInDatabase) {
    std::fprintf(err_, "AccurateRip: the disc is not in the database\n");
  } else {
    std::fprintf(err_, "AccurateRip: lookup failed (%s)\n", setup->lookup.failure.c_str());
  }
  return kExitSuccess;
}

// Takes one track through grab, classification, measurement and, if wanted, verification. The
// returned status may be kExitGivenUp with a usable file and a filled result, so callers must look
// at `result` as well as at the status.
int Commands::RipTrack(const RipOptions& options, const std::string& presetName, bool verify,
                       int track, int64_t sectors, const std::string& base, TrackResult* result) {
  const bool wav = options.format != "raw";
  TrackJob job{options,
               track,
               sectors,
               wav,
               wav ? "GrabTrackToWav" : "GrabTrackToRaw",
               wav ? ".wav" : ".raw"};
  job.name = job.NameInFolder(base);
  job.file = job.name + job.extension;
  job.what = "track " + std::to_string(track);
  *result = TrackResult();
  result->file = Leaf(job.file);
  result->track = track;
  // The control takes names of up to 1024 bytes with the extension and the closing zero.
  if (job.file.size() + 1 + 16 > 1024)
    return Fail(kExitFileError, "the file name is too long: " + job.file);
  // `presetName` must be the name of a known preset, as the returned pointer is followed directly.
  job.framesPerRead = FindPreset(presetName)->framesPerRead;
  job.action = control_.GetLong("grabOnErrorAction");
  job.retryLimit = control_.GetLong("grabOnErrorRetries");
  // CD audio holds 75 sectors a second: 13500 sectors are 180 seconds.
  job.seconds = static_cast<double>(sectors) / 75.0;
  job.base = base;
  control_.PutLong("trackNum", track);

  const ReadResult first = GrabTrack(job, result);
  bool stoppedByError = false;
  // Comes before the file is opened: after a write or drive error there may be no file to measure,
  // and the control's error explains more than a missing file would.
  if (int rc = ClassifyGrab(job, first, &stoppedByError); rc != kExitSuccess) return rc;
  const int outcome = MeasureTrack(job, first, stoppedByError, result);
  // Given-up blocks still leave a file to verify, so that status passes; a cancelled or unreadable
  // one ends here.
  if (outcome != kExitSuccess && outcome != kExitGivenUp) return outcome;
  if (stoppedByError) {
    Fail(kExitGivenUp, job.what + ": a block could not be read and the grab stopped (" +
                           ErrorWords(contract::INVALIDOPERATION) + ")");
  }
  // A track cut short by an error is not read again. One that ran to its end with given-up blocks
  // is, and its status goes along as `outcome` so that agreeing reads cannot turn it into success.
  if (!verify || stoppedByError) return outcome;
  return VerifyTrack(job, first, outcome, result);
}

// The first read of a track. An interrupt is noted in the result at once, because MeasureTrack
// uses it to decide how far to go.
Commands::ReadResult Commands::GrabTrack(const TrackJob& job, TrackResult* result) {
  const ReadResult read =
      ReadOnce(job.method, job.name, "track " + TwoDigits(job.track), job.seconds);
  result->retries = read.retries;
  if (Interrupted()) result->cancelled = true;
  return read;
}

// Turns the errors of the first read into an exit status. The tests run in order, so a list with
// both a file error and a drive error is reported as the file error. A success status may come
// with `stoppedByError` set: the grab ended early, but what was written is still worth measuring.
int Commands::ClassifyGrab(const TrackJob& job, const ReadResult& read, bool* stoppedByError) {
  const std::vector<int32_t>& errors = read.errors;
  *stoppedByError = false;
  if (Contains(errors, contract::FILEACCESS)) {
    return Fail(kExitFileError,
                "cannot write " + job.file + " (" + ErrorWords(contract::FILEACCESS) + ")");
  }
  if (Contains(errors, contract::ASPIDRIVER)) {
    return Fail(kExitNoDisc,
                job.what + ": no access to the drive (" + ErrorWords(contract::ASPIDRIVER) + ")");
  }
  if (Contains(errors, contract::INVALIDOPERATION)) {
    const int32_t action = job.action;
    // Under these three actions a bad block does not end the grab, so the error must mean that the
    // drive itself cannot be read. The same holds when no progress was seen, since then no block
    // had been delivered.
    if (action != contract::SILENCE && action != contract::CUT && action != contract::CORRECT &&
        read.sawProgress) {
      *stoppedByError = true;  // the block that could not be read ended the grab
    } else {
      return Fail(kExitNoDisc, job.what + ": the drive cannot be read now (" +
                                   ErrorWords(contract::INVALIDOPERATION) + ")");
    }
  } else if (!errors.empty()) {
    return Fail(kExitFailure, job.what + ": the grab failed (" + ErrorWords(errors[0]) + ")");
  }
  return kExitSuccess;
}

// Records size and checksums of the finished file and estimates how many blocks were given up. It
// returns kExitGivenUp for one or more such blocks, which callers treat as a flawed but present
// track.
int Commands::MeasureTrack(const TrackJob& job, const ReadResult& first, bool stoppedByError,
                           TrackResult* result) {
  const AudioForm form = job.wav ? AudioForm::kControlWav : AudioForm::kRaw;
  const AudioExtent extent = FindAudio(PathFromUtf8(job.file), form);
  if (!extent.problem.empty()) return Fail(kExitFileError, job.file + ": " + extent.problem);
  // Integer division: an incomplete sector at the end is not counted.
  result->sectors = extent.bytes / kSectorBytes;
  result->crc = first.crc;
  result->accurateRipV1 = first.v1;
  result->accurateRipV2 = first.v2;
  // No other grab has run since, so the control's confidences still describe this file.
  // VerifyTrack sets this anew after its reads.
  result->keptIsLastGrab = true;
  // Size and checksums are stored before this return, so a cancelled track can still appear in the
  // summary and the log. Counting given-up blocks would say nothing about a partial file.
  if (result->cancelled) {
    result->verify = "cancelled";
    return kExitCancelled;
  }
  // Given-up blocks of SILENCE and CORRECT are zeros in the file; only when the retries say one
  // may have been given up is the file looked through for them, a piece at a time.
  int64_t zeroSectors = 0;
  // With a limit of 5 retries and 3 counted, no block can have used up its retries, and the scan
  // is skipped; with 7 counted, one may have. A limit of 0 means a block can be given up without a
  // retry being counted, so the file is scanned then as well.
  const bool zerosMatter = (job.action == contract::SILENCE || job.action == contract::CORRECT) &&
                           (job.retryLimit == 0 || first.retries >= job.retryLimit);
  if (zerosMatter) {
    const AudioScan scan = ScanAudio(PathFromUtf8(job.file), form);
    if (!scan.problem.empty()) return Fail(kExitFileError, job.file + ": " + scan.problem);
    zeroSectors = scan.zeroSectors;
  }
  // The fields are filled by position, so their order must match the declaration. Sectors asked
  // for and sectors found go in separately, and the last field is true for whole-track grabs.
  result->givenUp =
      BlocksGivenUp({job.action, job.sectors, job.framesPerRead, result->sectors, zeroSectors,
                     first.retries, job.retryLimit, stoppedByError, !job.options.classic});
  return result->givenUp.blocks > 0 ? kExitGivenUp : kExitSuccess;
}

// `reads` holds the track's own file at index 0 and the verification reads after it, in order.
// `winner` is the index of the earlier read whose CRC32 equals that of the latest one. The paths
// in `reads` must follow each rename, since the cleanup at the end deletes by path.
int Commands::VerifyTrack(const TrackJob& job, const ReadResult& first, int outcome,
                          TrackResult* result) {
  // Test and copy: the track read again, into a file of its own, and the CRC32s compared. While
  // they differ the track is read again, up to --retries-verify times; a CRC32 that two reads
  // agree on wins, and its file becomes the track's.
  const std::string& file = job.file;
  std::vector<std::pair<uint32_t, std::string>> reads{{first.crc, file}};  // CRC32, file
  std::optional<size_t> winner;
  std::string kept;  // the verification read kept beside the track's file
  // One verification read takes place in any case; a setting of 2 allows three of them, four reads
  // in all. Negative settings count as 0.
  const int32_t allowed = 1 + std::max(job.options.verifyRetries, 0);
  for (int32_t again = 1; again <= allowed && !winner; ++again) {
    const std::string checkName = job.NameInFolder(job.base + ".verify" + std::to_string(again));
    const ReadResult check =
        ReadOnce(job.method, checkName, "verify " + TwoDigits(job.track), job.seconds);
    result->retries += check.retries;
    // Entered before the interrupt and error tests, so that the cleanup also finds the file of an
    // unfinished read.
    reads.emplace_back(check.crc, checkName + job.extension);
    if (Interrupted()) {
      result->cancelled = true;
      break;
    }
    // A read that hit an unreadable block is kept and compared like the others; its CRC32 decides.
    // Other errors end the verification. The cleanup starts at index 1, which spares the track's
    // first file.
    if (!check.errors.empty() && !Contains(check.errors, contract::INVALIDOPERATION)) {
      for (size_t i = 1; i < reads.size(); ++i) RemoveQuietly(reads[i].second);
      return Worse(
          outcome,
          Fail(Contains(check.errors, contract::FILEACCESS) ? kExitFileError : kExitNoDisc,
               job.what + ": the second read failed (" + ErrorWords(check.errors[0]) + ")"));
    }
    // Compares with the earlier reads and stops short of the latest, which would match itself.
    // With CRC32s A, B, C, B the winner becomes 1 at the fourth read.
    for (size_t i = 0; i + 1 < reads.size(); ++i) {
      if (reads[i].first == check.crc) {
        winner = i;
        break;
      }
    }
    // When the winner is 0 the first file was right: it is already in place and its sums are
    // already in the result.
    if (winner && *winner != 0) {
      // Two later reads agree where the first did not: their file replaces the first's, and its
      // AccurateRip sums (the last grab's) are the track's.
      std::error_code moved;
      std::filesystem::rename(PathFromUtf8(reads.back().second), PathFromUtf8(file), moved);
      if (moved) {
        for (size_t i = 1; i < reads.size(); ++i) RemoveQuietly(reads[i].second);
        return Worse(outcome, Fail(kExitFileError, "cannot put the agreeing read in place of " +
                                                       file + " (" + moved.message() + ")"));
      }
      // The entry now names the track's file, which makes the cleanup loop pass over it.
      reads.back().second = file;
      result->crc = check.crc;
      result->accurateRipV1 = check.v1;
      result->accurateRipV2 = check.v2;
    }
  }
  // With --keep-copy the read that confirmed the track's file (with none, the last read) stays
  // beside it, for a look at what the drive gave the second time.
  if (job.options.keepCopy && !result->cancelled) {
    // If a later pair won, the latest read has become the track's file, so the earlier one of the
    // pair is kept. Otherwise it is the last read, which either confirmed the first or is simply
    // the latest. At least one verification read exists, so the index is never 0 and the track's
    // file is not moved away.
    const size_t copy = winner && *winner != 0 ? *winner : reads.size() - 1;
    const std::string copyFile = job.name + ".copy" + job.extension;
    std::error_code moved;
    std::filesystem::rename(PathFromUtf8(reads[copy].second), PathFromUtf8(copyFile), moved);
    if (moved) {
      outcome = Worse(outcome, Fail(kExitFileError, "cannot keep the verification read as " +
                                                        copyFile + " (" + moved.message() + ")"));
    } else {
      reads[copy].second = copyFile;
      kept = copyFile;
    }
  }
  // Deletes the verification reads except one that became the track's file and one kept as the
  // copy. Both are recognised by the paths updated above.
  for (size_t i = 1; i < reads.size(); ++i) {
    if (reads[i].second != file && reads[i].second != kept) RemoveQuietly(reads[i].second);
  }
  // The test CRC is that of the first verification read, even if later reads decided: with A, B,
  // C, C it is B, while `result->crc` is C.
  result->crcTest = reads[1 < reads.size() ? 1 : 0].first;
  // The control's confidences are those of its last grab: the kept file's when a read agreed.
  result->keptIsLastGrab = winner.has_value();
  if (result->cancelled) {
    result->verify = "cancelled";
    return kExitCancelled;
  }
  // Index 1 exists here because the loop ran at least once. The first read's file and sums stay as
  // the track's, and the status tells that they are unconfirmed.
  if (!winner) {
    result->verify = "DIFFERS";
    Fail(kExitGivenUp, job.what + ": " + std::to_string(reads.size()) +
                           " reads and no two CRC32s agree (" + Hex8(reads[0].first) + ", " +
                           Hex8(reads[1].first) + (reads.size() > 2 ? ", ..." : "") + ")");
    return Worse(outcome, kExitGivenUp);
  }
  result->verify =
      reads.size() == 2 ? "same" : "same after " + std::to_string(reads.size()) + " reads";
  return outcome;
}

// Runs the whole rip: settles tracks, offset, names and folder first, so that bad arguments are
// refused before the first grab, then goes through the passes and finally reports and writes the
// log and CUE sheet. `outcome` gathers the statuses through Worse, so a later success does not
// hide an earlier failure.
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
  if (options.nameTemplate) {
    std::string problem;
    if (!CheckNameTemplate(*options.nameTemplate, &problem))
      return Fail(kExitUsage, "--name: " + problem);
  }
  RipSetup setup;
  if (int rc = SetUpRip(options, disc, &setup); rc != kExitSuccess) return rc;

  if (options.cddb) {
    CddbResult names;
    // A failed lookup does not end the rip; its status is dropped and the titles stay empty.
    if (Lookup(options.drive, disc, options.cddbOptions, &names) == kExitSuccess) {
      std::fprintf(err_, "CDDB: %s / %s, genre %s\n", TerminalText(names.artist).c_str(),
                   TerminalText(names.album).c_str(), TerminalText(names.genre).c_str());
      setup.artist = names.artist;
      setup.album = names.album;
      setup.titles = names.titles;
    } else {
      std::fprintf(err_, "ripvane: the files get their numbers as names\n");
    }
  }
  // Every track its own file: a template that names two tracks alike is refused before a grab.
  std::map<int, std::string> bases;
  std::set<std::string> taken;
  for (int track : tracks) {
    const size_t index = static_cast<size_t>(track - 1);
    // Track numbers start at 1 and the list at 0. The database may name fewer tracks than the disc
    // has, and those left over get an empty title.
    const std::string title = index < setup.titles.size() ? setup.titles[index] : std::string();
    std::string base =
        options.nameTemplate
            ? ExpandNameTemplate(*options.nameTemplate, {track, title, setup.artist, setup.album})
            : TrackFileBase(track, title);
    // Names are compared in lower case, because "Song" and "song" are one file on a file system
    // that ignores case. The cast to unsigned char is needed, as tolower is undefined for negative
    // values such as bytes of UTF-8 text.
    std::string folded = base;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!taken.insert(folded).second) {
      return Fail(kExitUsage, "--name: tracks would share the file name \"" + base + "\"");
    }
    bases[track] = base;
  }
  if (const std::string problem = FolderProblem(options.outputDir); !problem.empty()) {
    return Fail(kExitFileError, "cannot make the folder " + options.outputDir + ": " + problem);
  }
  std::error_code made;
  std::filesystem::create_directories(PathFromUtf8(options.outputDir), made);
  if (made) {
    return Fail(kExitFileError,
                "cannot make the folder " + options.outputDir + " (" + made.message() + ")");
  }

  // Accurate mode rips a disc the database knows in passes; any other disc, and preset mode,
  // in one pass with the preset asked for (accurate mode then reads every track twice).
  const bool accurateMode = options.mode ? *options.mode == "accurate" : !options.presetGiven;
  // Without a mode on the command line, accurate mode applies unless a preset was named.
  const bool passes = accurateMode && setup.lookup.outcome == LookupOutcome::kFound;
  std::vector<std::string> presets;
  if (passes) {
    // The cap of 3 is the length of kAccuratePasses; a limit of 2 gives burst and secure.
    for (int p = 0; p < std::min<int32_t>(options.maxPasses, 3); ++p)
      presets.push_back(kAccuratePasses[p]);
  } else {
    presets.push_back(options.preset);
  }
  // Where the database cannot confirm a track, two agreeing reads take its place.
  const bool verify = options.verify || (accurateMode && !passes);
  std::string passList;
  for (const std::string& p : presets) passList += (passList.empty() ? "" : ", ") + p;
  setup.presets = passList;
  if (passes) {
    std::fprintf(err_, "accurate mode: up to %zu passes (%s) until the database confirms a track\n",
                 presets.size(), passList.c_str());
  } else if (accurateMode) {
    std::fprintf(err_, "accurate mode: the disc cannot be confirmed, so %s with test and copy\n",
                 options.preset.c_str());
  }

  int outcome = kExitSuccess;
  std::map<int, TrackResult> done;
  std::vector<int> pending = tracks;
  bool stop = false;
  // `pending` starts with all wanted tracks and shrinks to those the previous pass left
  // unconfirmed, so a confirmed track is not read again.
  for (size_t pass = 0; pass < presets.size() && !pending.empty() && !stop; ++pass) {
    if (int rc = ApplyRipSettings(options, presets[pass], &setup.settingsLine);
        rc != kExitSuccess) {
      return rc;
    }
    std::vector<int> again;
    for (int track : pending) {
      // Pumped before the flag is tested, so that a disc change reported in this call stops the
      // loop ahead of the next grab.
      control_.Pump();
      if (mediaChanged_) {
        outcome = Worse(outcome, DiscGone(options.drive));
        stop = true;
        break;
      }
      if (Interrupted()) {
        outcome = Worse(outcome, kExitCancelled);
        stop = true;
        break;
      }
      const size_t index = static_cast<size_t>(track - 1);
      TrackResult result;
      const int rc = RipTrack(options, presets[pass], verify, track, disc.lengths[index],
                              bases[track], &result);
      if (presets.size() > 1) result.pass = std::to_string(pass + 1) + " (" + presets[pass] + ")";
      // A track without a checksum never got as far as being measured, and the sums of a cancelled
      // one cover only part of it, so neither is compared.
      if (result.crc && !result.cancelled) {
        TrackAgreement agreement;
        // The control's confidences describe its last grab. If the kept file came from an earlier
        // read, as when no two reads agreed, the sums stored in the result are compared instead.
        // Negative answers count as confidence 0.
        if (setup.controlLookup && result.keptIsLastGrab) {
          agreement.confidenceV1 =
              std::max(control_.CallLong("accurateRipConfidence", track, 1), 0);
          agreement.confidenceV2 =
              std::max(control_.CallLong("accurateRipConfidence", track, 2), 0);
          agreement.entries = cddb::AccurateRipEntryCount(setup.lookup.reply, track);
        } else {
          agreement = AgreementOf(setup.lookup, track, result.accurateRipV1.value_or(0),
                                  result.accurateRipV2.value_or(0));
        }
        result.accurate = IsAccurate(setup.lookup.outcome, agreement);
        result.accurateRip = AccurateRipLine(setup.lookup.outcome, setup.lookup.failure, agreement);
      }
      const bool last = pass + 1 == presets.size();
      // Another pass is due, so this pass's status is not merged: if burst gives up a block and
      // secure is confirmed, the track does not spoil the exit status. In the last pass the status
      // is merged whatever the database says.
      if (passes && !result.accurate && !last && (rc == kExitSuccess || rc == kExitGivenUp)) {
        std::fprintf(err_, "track %s: %s: again with %s\n", TwoDigits(track).c_str(),
                     result.accurateRip.c_str(), presets[pass + 1].c_str());
        again.push_back(track);
      } else {
        outcome = Worse(outcome, rc);
      }
      // A later pass overwrites the entry, so the report shows the latest measured read of each
      // track.
      if (result.crc || result.cancelled) done[track] = result;
      if (rc == kExitCancelled || rc == kExitFileError) {
        stop = true;
        break;
      }
      // A grab that struggled may have lost its disc: the control's next test of the drive, a
      // tick of its media-check timer, tells. The grabs after it would only read an empty drive.
      const bool struggled = rc != kExitSuccess || result.retries > 0;
      // The wait of up to 1.2 seconds is spent only after a failure or a retry; a track read
      // without either goes straight on.
      if (struggled && MediaChangeWithin(std::chrono::milliseconds(1200))) {
        outcome = Worse(outcome, DiscGone(options.drive));
        stop = true;
        break;
      }
      // Comes after the wait above, so that a disc taken out is reported as such and not just as a
      // drive that cannot be read.
      if (rc == kExitNoDisc) {
        stop = true;
        break;
      }
    }
    // After a break this list may be incomplete, but `stop` then ends the outer loop as well.
    pending = again;
  }
  // Catches an interrupt that came after the last test inside the loop.
  if (Interrupted()) outcome = Worse(outcome, kExitCancelled);

  std::vector<TrackResult> results;
  // Follows the order in which the tracks were asked for, and leaves out those with no entry.
  for (int track : tracks) {
    if (done.count(track)) results.push_back(done[track]);
  }
  if (!results.empty()) PrintSummary(results);
  size_t accurate = 0;
  for (const TrackResult& r : results) {
    if (!r.accurateRip.empty()) {
      std::fprintf(out_, "track %s: %s%s\n", TwoDigits(r.track).c_str(), r.accurateRip.c_str(),
                   r.pass.empty() ? "" : (", pass " + r.pass).c_str());
    }
    accurate += r.accurate ? 1 : 0;
  }
  // A rip that was stopped already has its reason, so the requirement is tested only on one that
  // ran through. With 8 of 10 tracks confirmed the message says "2 of 10".
  if (options.accurateRip.enabled && options.accurateRip.require && !stop &&
      accurate < results.size()) {
    outcome = Worse(outcome,
                    Fail(kExitGivenUp, std::to_string(results.size() - accurate) + " of " +
                                           std::to_string(results.size()) +
                                           " tracks not accurately ripped (--require-accurate)"));
  }
  std::vector<std::string> summary;
  summary.push_back(std::to_string(results.size()) + " of " + std::to_string(tracks.size()) +
                    " tracks ripped, " + std::to_string(accurate) + " accurately ripped");
  // This line goes into the log, so it has to be composed before WriteRipFiles and holds the
  // status of the rip up to that point.
  summary.push_back("exit status " + std::to_string(outcome));
  if (!results.empty()) {
    outcome = Worse(outcome, WriteRipFiles(options, setup, results, summary));
    std::fprintf(out_, "read offset %+d samples (%s), %s\n", setup.offset,
                 setup.offsetSource.c_str(), summary[0].c_str());
    std::fprintf(out_, "files in %s\n", options.outputDir.c_str());
  }
  if (outcome == kExitCancelled) std::fprintf(err_, "ripvane: cancelled\n");
  return outcome;
}

// Builds log and CUE sheet side by side from the same results. One CueTrack is added per result,
// so index i means the same track in both lists; AddDiscFacts relies on this when it places the
// gaps.
int Commands::WriteRipFiles(const RipOptions& options, const RipSetup& setup,
                            const std::vector<TrackResult>& results,
                            const std::vector<std::string>& summary) {
  RipLog log;
  log.version = RIPVANE_VERSION;
  log.drive = setup.drive;
  log.readOffset = setup.offset;
  log.offsetSource = setup.offsetSource;
  log.overread = options.overread;
  log.wholeTracks = !options.classic;
  log.preset = setup.presets;
  log.settings = setup.settingsLine;
  log.cddbId = setup.cddbId;
  log.accurateRipId = setup.accurateRipId;
  log.musicBrainzId = setup.musicBrainzId;
  log.artist = setup.artist;
  log.album = setup.album;
  log.summary = summary;
  CueSheet sheet;
  sheet.discId = setup.cddbId;
  sheet.accurateRipId = setup.accurateRipId;
  sheet.performer = setup.artist;
  sheet.title = setup.album;
  for (const TrackResult& r : results) {
    RipLogTrack t;
    t.number = r.track;
    t.file = r.file;
    t.sectors = r.sectors;
    t.retries = r.retries;
    // An inexact count is an upper bound and is marked so: "<=3" means three blocks at most.
    t.givenUp =
        (r.givenUp.exact ? std::string() : std::string("<=")) + std::to_string(r.givenUp.blocks);
    t.crcTest = r.crcTest;
    t.crcCopy = r.crc;
    t.accurateRipV1 = r.accurateRipV1;
    t.accurateRipV2 = r.accurateRipV2;
    t.accurateRip = r.cancelled ? "cancelled" : r.accurateRip;
    t.pass = r.pass;
    log.tracks.push_back(t);
    const size_t index = static_cast<size_t>(r.track - 1);
    CueTrack cueTrack;
    cueTrack.number = r.track;
    cueTrack.file = r.file;
    cueTrack.fileType = options.format == "raw" ? "BINARY" : "WAVE";
    cueTrack.title = index < setup.titles.size() ? setup.titles[index] : "";
    sheet.tracks.push_back(cueTrack);
  }
  std::vector<std::string> facts;
  // Has to run before the texts are made below, since it fills in titles, ISRCs and gaps in
  // `sheet`.
  int outcome = AddDiscFacts(options, results, &sheet, &facts);
  // The disc's facts go ahead of the track count and exit status already in the summary.
  log.summary.insert(log.summary.begin(), facts.begin(), facts.end());
  // Without an album name the CDDB id serves as the file name, preceded by "disc".
  const std::string base = setup.album.empty()
                               ? "disc " + setup.cddbId
                               : SafeFileComponent(setup.artist + " - " + setup.album);
  const std::filesystem::path folder = PathFromUtf8(options.outputDir);
  for (const auto& [extension, text] :
       {std::pair<std::string, std::string>{".log", RipLogText(log)},
        {".cue", CueSheetText(sheet)}}) {
    if (extension == ".cue" && sheet.tracks.empty()) continue;
    const std::filesystem::path path = folder / PathFromUtf8(base + extension);
    std::string problem;
    // A failure is reported and merged into the status, and the loop goes on, so a log that cannot
    // be written does not cost the CUE sheet.
    if (!WriteFileAtomically(path, text, &problem)) {
      outcome = Worse(outcome, Fail(kExitFileError, base + extension + " " + problem));
    } else {
      std::fprintf(out_, "%s: %s\n", extension == ".log" ? "log" : "CUE sheet",
                   TerminalText(base + extension).c_str());
    }
  }
  return outcome;
}

// Completes the sheet with what the disc itself tells and describes the findings in `lines` for
// the log. With gaps wanted it also places the pregaps and grabs audio hidden before track 1.
// Missing data is no failure; only an unsuccessful hidden grab changes the status.
int Commands::AddDiscFacts(const RipOptions& options, const std::vector<TrackResult>& results,
                           CueSheet* sheet, std::vector<std::string>* lines) {
  sheet->catalog = control_.GetText("discCatalogNumber");
  if (!sheet->catalog.empty()) lines->push_back("catalogue number " + sheet->catalog);
  // CDDB's names first; the disc's own CD-Text where there are none.
  if (sheet->title.empty()) sheet->title = control_.CallText("cdTextTitle", {0});
  // Number 0 asks for the text of the disc as a whole; the loop below uses the track numbers.
  if (sheet->performer.empty()) sheet->performer = control_.CallText("cdTextPerformer", {0});
  for (CueTrack& t : sheet->tracks) {
    t.isrc = control_.CallText("trackISRC", {t.number});
    t.preEmphasis = control_.CallNumber("trackPreEmphasis", {t.number}) != 0;
    if (t.title.empty()) t.title = control_.CallText("cdTextTitle", {t.number});
    t.performer = control_.CallText("cdTextPerformer", {t.number});
    if (!t.isrc.empty()) lines->push_back("track " + TwoDigits(t.number) + ": ISRC " + t.isrc);
    if (t.preEmphasis) lines->push_back("track " + TwoDigits(t.number) + ": pre-emphasis");
  }
  // The test for an empty sheet also protects the uses of `tracks[0]` further down.
  if (!options.gaps || sheet->tracks.empty()) return kExitSuccess;

  // An incomplete detection is noted in the log, and the pregaps that are known are still used.
  if (control_.CallNumber("DetectGaps", {}) == 0) {
    lines->push_back("gaps: the drive gave no Q sub-channel for some sectors");
  }
  int outcome = kExitSuccess;
  for (size_t i = 0; i < sheet->tracks.size(); ++i) {
    CueTrack& t = sheet->tracks[i];
    const int32_t pregap = control_.CallNumber("trackPregap", {t.number});
    if (pregap <= 0) continue;
    lines->push_back("track " + TwoDigits(t.number) + ": pregap " + std::to_string(pregap) +
                     " sectors");
    // The gap can be placed only if the track just before it was ripped too and its file is long
    // enough. With 20000 sectors in that file and a pregap of 150, index 0 lies at sector 19850.
    // The length test keeps the position from going negative.
    if (t.number == 1) {
      t.pregapSectors = pregap;  // silence, unless the hidden audio below takes its place
    } else if (i > 0 && sheet->tracks[i - 1].number == t.number - 1 &&
               results[i - 1].sectors >= pregap) {
      // The gap lies at the end of the previous track's file, as whole tracks hold it.
      t.index0At = results[i - 1].sectors - pregap;
    }
  }
  const int32_t hidden = control_.GetLong("hiddenTrackAudio");
  // The hidden file is attached to the sheet's first entry, so that entry must be track 1.
  if (hidden > 0 && sheet->tracks[0].number == 1 && !options.classic) {
    lines->push_back("hidden audio: " + std::to_string(hidden) +
                     " sectors before track 1, file 00");
    const bool wav = options.format != "raw";
    const std::string base = "00 - Hidden audio";
    const std::u8string joined = (PathFromUtf8(options.outputDir) / PathFromUtf8(base)).u8string();
    control_.PutFlag("wholeTrack", true);
    control_.PutLong("trackNum", 0);
    // Discards older errors, so that those taken after the grab are its own.
    TakeErrors();
    control_.Grab(wav ? "GrabTrackToWav" : "GrabTrackToRaw",
                  FileNameForControl(std::string(joined.begin(), joined.end())));
    if (const std::vector<int32_t> errors = TakeErrors(); !errors.empty()) {
      // On failure the sheet is left alone, and track 1 keeps a pregap of silence if one was set
      // above.
      outcome = Fail(kExitFailure, "the hidden audio before track 1 was not ripped (" +
                                       ErrorWords(errors[0]) + ")");
    } else {
      // The gap now comes from the file, starting at its first sector. The silent pregap is set to
      // 0, or the same stretch would be counted twice.
      sheet->tracks[0].hiddenFile = base + (wav ? ".wav" : ".raw");
      sheet->tracks[0].index0At = 0;
      sheet->tracks[0].pregapSectors = 0;
      std::fprintf(out_, "hidden audio: %s\n", sheet->tracks[0].hiddenFile.c_str());
    }
    // Track number 0 was set for the hidden audio alone; the control is put back on track 1
    // whether or not the grab worked.
    control_.PutLong("trackNum", 1);
  }
  return outcome;
}

// Prints the table of tracks. The file column starts at 4, the length of its heading, and grows to
// the longest name; the `*` in the format takes that width as an int, hence the casts.
void Commands::PrintSummary(const std::vector<TrackResult>& results) {
  size_t width = 4;
  for (const TrackResult& r : results) width = std::max(width, r.file.size());
  std::fprintf(out_, "\ntrack  audio     %-*s  retries  given up  crc32     verify\n",
               static_cast<int>(width), "file");
  for (const TrackResult& r : results) {
    const std::string givenUp =
        (r.givenUp.exact ? std::string() : std::string("<=")) + std::to_string(r.givenUp.blocks);
    // A cancelled track shows "-" for its given-up blocks, as they were not counted, and eight
    // dashes hold the column where there is no CRC32.
    std::fprintf(out_, "%5d  %s  %-*s  %7lld  %8s  %s  %s\n", r.track,
                 FormatSectors(r.sectors).c_str(), static_cast<int>(width),
                 TerminalText(r.file).c_str(), static_cast<long long>(r.retries),
                 r.cancelled ? "-" : givenUp.c_str(), r.crc ? Hex8(*r.crc).c_str() : "--------",
                 r.verify.c_str());
  }
}

}  // namespace ripvane
