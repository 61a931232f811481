// `ripvane offset`: the drive's read offset from the disc's AccurateRip entries. Each long enough
// track with an entry is read with offset 0 as far as its sector 450 and the search's margin
// (the grab is cancelled there), and the entry's 450-frame sum is looked for around that sector.
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "contract/contract_constants.h"
#include "tools/ripvane/audio_file.h"
#include "tools/ripvane/host.h"
#include "tools/ripvane/offset_finder.h"
#include "tools/ripvane/rip_records.h"
#include "tools/ripvane/text.h"

namespace ripvane {
namespace {

// Sectors a grab must have delivered before it may stop: sector 450, the largest offset after
// it, and a block of the preset for good measure.
constexpr int64_t kSectorsNeeded = kOffsetMinimumTrackSectors + 26;

std::string Join(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

}  // namespace

// Looks the disc up first, since without entries there is nothing to compare with, then picks the
// tracks worth reading, grabs the start of each into a scratch folder and lets AgreeOnOffset
// choose among the matches. Every early return before the scratch folder exists has nothing to
// clean up; after that, the loop is left by `break` so that the folder is still removed.
int Commands::Offset(const OffsetOptions& options) {
  Disc disc;
  if (int rc = Refresh(options.drive, &disc); rc != kExitSuccess) return rc;
  const DriveIdentity drive = ParseDriveName(control_.GetText("driveName"));
  const std::string idText = control_.GetText("accurateRipDiscId");
  cddb::AccurateRipIds ids;
  if (!ParseAccurateRipIdText(idText, &ids))
    return Fail(kExitFailure, "the disc has no AccurateRip id");
  const DiscLookup lookup =
      LookUpDisc(services_.sockets, services_.clock, options.accurateRip, ids);
  if (lookup.outcome == LookupOutcome::kNotInDatabase) {
    return Fail(kExitFailure, "the disc " + idText +
                                  " is not in the AccurateRip database: its "
                                  "entries are what the offset is found from");
  }
  if (lookup.outcome != LookupOutcome::kFound) {
    return Fail(kExitFailure, "AccurateRip lookup failed (" + lookup.failure + ")");
  }

  // The tracks to read: long enough, and with an entry whose 450-frame sum is known.
  struct Candidate {
    int track;
    uint32_t sum450;
    int confidence;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < disc.lengths.size(); ++i) {
    const int track = static_cast<int>(i + 1);
    if (disc.lengths[i] < kOffsetMinimumTrackSectors) continue;
    // Keeps the entry of highest confidence: of 3, 12 and 12 the first 12 wins, as a tie does not
    // replace it. A sum of 0 counts as unknown, and an entry of confidence 0 cannot beat the
    // starting value. A block may list fewer tracks than the disc has.
    Candidate best{track, 0, 0};
    for (const cddb::AccurateRipBlock& block : lookup.reply.blocks) {
      if (track > static_cast<int>(block.tracks.size())) continue;
      const cddb::AccurateRipTrackEntry& entry = block.tracks[static_cast<size_t>(track - 1)];
      if (entry.crc450 != 0 && entry.confidence > best.confidence) {
        best = {track, entry.crc450, entry.confidence};
      }
    }
    if (best.confidence > 0) candidates.push_back(best);
  }
  if (candidates.size() < 2) {
    return Fail(kExitFailure,
                "too few tracks to find the offset from: " + std::to_string(candidates.size()) +
                    " of " + std::to_string(disc.lengths.size()) + " tracks are at least " +
                    std::to_string(kOffsetMinimumTrackSectors) +
                    " sectors long with a database entry, and two must agree");
  }

  // Discards errors left from earlier calls, so that the check below sees only those of these
  // settings.
  TakeErrors();
  control_.PutLong("grabModePreset", contract::BURST);
  control_.PutFlag("wholeTrack", true);
  // The file has to show the samples where the drive itself puts them; a correction here would
  // shift the offset that is being measured.
  control_.PutLong("readOffset", 0);
  control_.PutFlag("overread", false);
  if (const std::vector<int32_t> errors = TakeErrors(); !errors.empty()) {
    return Fail(kExitFailure,
                "the control refused the settings of the search (" + ErrorWords(errors[0]) + ")");
  }
  std::error_code made;
  // The random number keeps the folders of separate runs apart.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path(made) /
      ("ripvane-offset-" + std::to_string(std::random_device()() % 1000000));
  std::filesystem::create_directories(scratch, made);
  if (made) return Fail(kExitFileError, "cannot make a scratch folder (" + made.message() + ")");

  std::vector<TrackOffsets> found;
  int outcome = kExitSuccess;
  for (const Candidate& c : candidates) {
    const int64_t sectors = disc.lengths[static_cast<size_t>(c.track - 1)];
    control_.PutLong("trackNum", c.track);
    const std::u8string file = (scratch / ("track" + std::to_string(c.track))).u8string();
    // The same UTF-8 bytes in a plain string, as ReadOnce takes them. The name has no extension;
    // the file is opened below with ".raw" added.
    const std::string name(file.begin(), file.end());
    // Rounds the needed share up and adds one percent. If 500 of 20,000 sectors were needed, 2.5
    // would become 3 and then 4. For a track shorter than kSectorsNeeded the result lies above
    // 100.
    cancelAtPercent_ = static_cast<int>((kSectorsNeeded * 100 + sectors - 1) / sectors) + 1;
    const ReadResult read = ReadOnce("GrabTrackToRaw", name, "track " + TwoDigits(c.track),
                                     static_cast<double>(sectors) / 75.0);
    // Back to no limit before anything else is read.
    cancelAtPercent_ = -1;
    if (Interrupted()) {
      outcome = kExitCancelled;
      break;
    }
    // A frame is 4 bytes, two 16-bit samples. The read may come up short, or find no file at all,
    // so gcount() and not the window's size tells how many frames there are.
    std::vector<uint8_t> window(static_cast<size_t>(4 * kOffsetWindowFrames));
    std::ifstream in(PathFromUtf8(name + ".raw"), std::ios::binary);
    in.seekg(4 * kOffsetWindowFirstFrame);
    in.read(reinterpret_cast<char*>(window.data()), static_cast<std::streamsize>(window.size()));
    const size_t frames = static_cast<size_t>(in.gcount()) / 4;
    in.close();
    // 588 frames are one sector; with less there is no whole sector to sum. The track is skipped
    // and the search goes on with the others. Errors of the read are only reported here, as the
    // amount of data decides whether it was of use.
    if (frames < 588) {
      std::fprintf(err_, "ripvane: track %d: the read ended before sector 450 (%s)\n", c.track,
                   read.errors.empty() ? "no error" : ErrorWords(read.errors[0]).c_str());
      continue;
    }
    // Added even when no offset matches, so the count in the failure message below is of tracks
    // searched, not of tracks matched.
    found.push_back({c.track, c.confidence, OffsetsMatching(window.data(), frames, c.sum450)});
    std::string list;
    for (int32_t o : found.back().offsets) list += (list.empty() ? "" : ", ") + std::to_string(o);
    std::fprintf(err_, "track %s: the entry of confidence %d matches at %s\n",
                 TwoDigits(c.track).c_str(), c.confidence,
                 list.empty() ? "no offset" : ("offset " + list).c_str());
  }
  std::filesystem::remove_all(scratch, made);
  if (outcome == kExitCancelled) {
    std::fprintf(err_, "ripvane: cancelled\n");
    return outcome;
  }
  const OffsetVerdict verdict = AgreeOnOffset(found);
  if (!verdict.offset) {
    return Fail(kExitFailure, "no offset that two tracks agree on (" +
                                  std::to_string(found.size()) + " tracks searched)");
  }
  // The sign is printed for positive values too, as in "+30". The result comes out before the
  // save, so it is not lost when the settings file cannot be written.
  std::fprintf(out_, "read offset: %+d samples (tracks %s agree; confidence %s)\n", *verdict.offset,
               Join(verdict.tracks).c_str(), Join(verdict.confidences).c_str());
  if (options.save) {
    SettingsFile settings(services_.profile);
    if (!settings.SaveDriveOffset(drive, *verdict.offset)) {
      return Fail(kExitFileError, "cannot write the offset into " + std::string(kSettingsFileName));
    }
    std::fprintf(out_, "saved for %s %s %s in %s\n", drive.vendor.c_str(), drive.product.c_str(),
                 drive.revision.c_str(), kSettingsFileName);
  }
  return kExitSuccess;
}

}  // namespace ripvane
