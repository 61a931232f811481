/*
 * Measures the audio files, lays them end to end as a disc, looks that disc up and compares each
 * file's checksums with the answer. The files are gone through twice: the first pass needs just
 * their lengths, which give the track starts and the size each checksum object is built with, and
 * the second reads the audio. A problem in the first pass ends the run, while one in the second
 * costs that track alone. The disc's ids come from the CUE sheet if it has them, otherwise from
 * the layout.
 */
#include "tools/ripvane/verify_command.h"

#include <fstream>
#include <iterator>

#include "cddb/disc_toc.h"
#include "cddb/musicbrainz_id.h"
#include "tools/ripvane/accuraterip_lookup.h"
#include "tools/ripvane/audio_file.h"
#include "tools/ripvane/cue_sheet.h"
#include "tools/ripvane/rip_records.h"

namespace ripvane {
namespace {

struct FileTrack {
  int number = 0;
  std::string shown;  // the name as the user gave it or the sheet has it
  std::filesystem::path path;
  AudioForm form = AudioForm::kAnyWav;
  // Counted in units of four bytes, not in sectors; stays 0 until the layout loop has measured the
  // file.
  int64_t frames = 0;
};

// Hands the code back so that a caller can report and return in one statement, or merge the code
// with an earlier one.
int Fail(std::FILE* err, int code, const std::string& message) {
  std::fprintf(err, "ripvane: %s\n", message.c_str());
  return code;
}

}  // namespace

int VerifyRips(const VerifyOptions& options, std::FILE* out, std::FILE* err,
               HostServices services) {
  std::vector<FileTrack> tracks;
  cddb::AccurateRipIds ids;
  bool haveIds = false;
  int64_t pregap = options.pregap;
  if (!options.cue.empty()) {
    std::ifstream in(PathFromUtf8(options.cue), std::ios::binary);
    if (!in) return Fail(err, kExitFileError, options.cue + ": cannot be opened");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CueSheet sheet;
    std::string problem;
    if (!ParseCueSheet(text, &sheet, &problem))
      return Fail(err, kExitUsage, options.cue + ": " + problem);
    // A sheet whose id text does not parse is no error: haveIds stays false and the ids are worked
    // out from the files.
    haveIds = ParseAccurateRipIdText(sheet.accurateRipId, &ids);
    // File names in the sheet are taken relative to the sheet's own folder, not the current
    // directory.
    const std::filesystem::path folder = PathFromUtf8(options.cue).parent_path();
    for (const CueTrack& t : sheet.tracks) {
      // The sheet's value replaces the pregap option, but only if the sheet lists track 1.
      if (t.number == 1) pregap = t.pregapSectors;
      // Audio hidden before track 1 has a file of its own: track 1 starts after it.
      if (t.number == 1 && !t.hiddenFile.empty()) {
        const AudioExtent hidden =
            FindAudio(folder / PathFromUtf8(t.hiddenFile),
                      t.fileType == "BINARY" ? AudioForm::kRaw : AudioForm::kAnyWav);
        if (!hidden.problem.empty())
          return Fail(err, kExitFileError, t.hiddenFile + ": " + hidden.problem);
        pregap = static_cast<int64_t>(hidden.bytes / kSectorBytes);
      }
      tracks.push_back({t.number, t.file, folder / PathFromUtf8(t.file),
                        t.fileType == "BINARY" ? AudioForm::kRaw : AudioForm::kAnyWav, 0});
    }
  } else {
    for (size_t i = 0; i < options.files.size(); ++i) {
      const std::string& f = options.files[i];
      const bool raw = f.ends_with(".raw") || f.ends_with(".RAW") || f.ends_with(".bin");
      // The number is the position in the list, so files given this way pass the numbering check
      // below.
      tracks.push_back({static_cast<int>(i + 1), f, PathFromUtf8(f),
                        raw ? AudioForm::kRaw : AudioForm::kAnyWav, 0});
    }
  }

  // The layout of the disc from the files' lengths: the tracks one after another from the
  // pregap on, as a rip of an all-audio disc leaves them.
  cddb::DiscTocInfo toc;
  // With a pregap of 0 and files of 1000 and 2000 sectors, the tracks start at 0 and 1000 and the
  // lead-out is at 3000.
  int64_t at = pregap;
  for (FileTrack& t : tracks) {
    const AudioExtent extent = FindAudio(t.path, t.form);
    if (!extent.problem.empty()) return Fail(err, kExitFileError, t.shown + ": " + extent.problem);
    // Starts are whole sectors, so a remainder could not be placed in the layout.
    if (extent.bytes % kSectorBytes != 0) {
      return Fail(err, kExitFileError, t.shown + ": the audio is not a whole number of sectors");
    }
    t.frames = extent.bytes / 4;
    toc.tracks.push_back({t.number, static_cast<uint32_t>(at), true});
    at += extent.bytes / kSectorBytes;
  }
  toc.leadOutLba = static_cast<uint32_t>(at);
  std::string musicBrainz;
  // Ids from the sheet stand for the whole disc, so a sheet that lists only some tracks can still
  // be checked. Without them a missing track would shift the later starts and give the ids of
  // another disc. The MusicBrainz id is worked out only on this path.
  if (!haveIds) {
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (tracks[i].number != static_cast<int>(i + 1)) {
        return Fail(err, kExitUsage,
                    "the tracks are not the whole disc from track 1 on, and the "
                    "sheet holds no AccurateRip id");
      }
    }
    if (!cddb::AccurateRipIdsOf(toc, &ids)) return Fail(err, kExitUsage, "no audio track");
    musicBrainz = cddb::MusicBrainzDiscIdOf(toc);
  }
  std::fprintf(out, "disc ids: AccurateRip %s%s%s\n", ids.Text().c_str(),
               musicBrainz.empty() ? "" : ", MusicBrainz ", musicBrainz.c_str());

  // Failing to find the disc does not stop the run: the checksums are still computed and printed,
  // and the exit code tells of it at the end.
  const DiscLookup lookup = LookUpDisc(services.sockets, services.clock, options.accurateRip, ids);
  if (lookup.outcome == LookupOutcome::kFailed) {
    std::fprintf(out, "AccurateRip: lookup failed (%s)\n", lookup.failure.c_str());
  } else if (lookup.outcome == LookupOutcome::kNotInDatabase) {
    std::fprintf(out, "AccurateRip: the disc is not in the database\n");
  }
  int outcome = kExitSuccess;
  size_t accurate = 0;
  for (const FileTrack& t : tracks) {
    // The first and last tracks are flagged because AccurateRip leaves samples at the disc's outer
    // edges out of its sums. The last one is known by the disc's track count, not by the end of
    // the list, which may be partial.
    grab::TrackChecksums sums(static_cast<uint64_t>(t.frames), t.number == 1,
                              t.number == ids.trackCount);
    const AudioScan scan = ScanAudio(t.path, t.form, &sums);
    if (!scan.problem.empty()) {
      outcome = Worse(outcome, Fail(err, kExitFileError, t.shown + ": " + scan.problem));
      continue;
    }
    const TrackAgreement agreement =
        AgreementOf(lookup, t.number, sums.AccurateRipV1(), sums.AccurateRipV2());
    const bool ok = IsAccurate(lookup.outcome, agreement);
    accurate += ok ? 1 : 0;
    std::fprintf(out, "track %s: %s: CRC32 %s, AccurateRip v1 %s, v2 %s: %s\n",
                 TwoDigits(t.number).c_str(), t.shown.c_str(), Hex8(sums.Crc32()).c_str(),
                 Hex8(sums.AccurateRipV1()).c_str(), Hex8(sums.AccurateRipV2()).c_str(),
                 AccurateRipLine(lookup.outcome, lookup.failure, agreement).c_str());
  }
  std::fprintf(out, "%zu of %zu tracks accurately ripped\n", accurate, tracks.size());
  // A file error outranks a lookup without a result, and that outranks tracks that do not match.
  if (outcome != kExitSuccess) return outcome;
  if (lookup.outcome != LookupOutcome::kFound) return kExitFailure;
  return accurate == tracks.size() ? kExitSuccess : kExitGivenUp;
}

}  // namespace ripvane
