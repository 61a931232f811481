/*
 * Carries out the commands on one control and prints their results to out_ and their failures to
 * err_, with an exit code as the return value. The control reports trouble through events that
 * fire inside a call, so OnEvent collects them in errors_ and the commands bracket a call with
 * TakeErrors: once before to drop old errors, once after to read its own. Drive and track are
 * selections held by the control, so they have to be set before a property that depends on them is
 * read. Refresh comes before work on a disc and fills the track lengths the rest relies on.
 */
#include "tools/ripvane/commands.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "contract/contract_constants.h"
#include "tools/ripvane/audio_file.h"
#include "tools/ripvane/cddb_server.h"
#include "tools/ripvane/host.h"
#include "tools/ripvane/path_reasons.h"
#include "tools/ripvane/progress.h"
#include "tools/ripvane/rip_math.h"
#include "tools/ripvane/rip_records.h"
#include "tools/ripvane/terminal_text.h"
#include "tools/ripvane/text.h"
#include "tools/ripvane/text_encoding.h"

namespace ripvane {
namespace {

// A source other than "online" and "local" falls through to ALL, so a misspelt one is not reported
// here.
int32_t CddbSourceValue(const std::string& source) {
  if (source == "online") return contract::ONLINEDATABASE;
  if (source == "local") return contract::CDPLAYERINI;
  return contract::ALL;
}

}  // namespace

HostServices SystemServices() {
  return {platform::SystemProfile(), platform::SystemSockets(), platform::SystemClock()};
}

Commands::Commands(Backend& control, std::FILE* out, std::FILE* err, bool terminal, int columns,
                   HostServices services)
    : control_(control),
      out_(out),
      err_(err),
      terminal_(terminal),
      columns_(columns),
      services_(services) {
  // The handler holds this, so the object must stay at its address and must exist for as long as
  // the control can fire events.
  control_.SetEventHandler([this](const ControlEvent& event) { OnEvent(event); });
}

// Runs inside a call to the control, on the stack of the command that made it. It records what
// happened for that command to read afterwards; CancelGrab is the one call it makes back into the
// control.
void Commands::OnEvent(const ControlEvent& event) {
  switch (event.kind) {
    case EventKind::Error:
      // Kept even when no grab is running, since the other commands learn of failures from this
      // list too.
      errors_.push_back(event.value);
      if (grab_ != nullptr) grab_->meter.Error(event.value);
      break;
    case EventKind::GrabBlock:
      // After CancelGrab the control still reports 100: the bar keeps where the grab stopped.
      if (grab_ != nullptr && !cancelSent_) {
        grab_->sawProgress = true;
        grab_->meter.Percent(event.value);
        // A negative cancelAtPercent_ turns this off. With 50, the first block at 50 or above
        // cancels, even if the percentages jump from 49 to 51.
        if (cancelAtPercent_ >= 0 && event.value >= cancelAtPercent_ && !cancelSent_) {
          // Set before the call, because CancelGrab may fire events that come back into this
          // handler; the flag keeps them from cancelling a second time.
          cancelSent_ = true;
          control_.Call("CancelGrab");
        }
      }
      break;
    case EventKind::GrabRetry:
      if (grab_ != nullptr) grab_->meter.Retry();
      break;
    case EventKind::MediaChange:
      mediaChanged_ = true;
      break;
    case EventKind::CDDBQueryStatus:
      // Lookup zeroes both before it asks and reads them afterwards: the number of queries tells
      // whether the server was reached for, and the flag whether it had sent an answer to process.
      if (event.value == contract::QUERY) ++cddbQueries_;
      if (event.value == contract::PROCESSANSWER) cddbAnswered_ = true;
      break;
    default:
      break;
  }
  // Ctrl-C reaches the grab the one way the contract has: CancelGrab from an event handler.
  if (grab_ != nullptr && !cancelSent_ && Interrupted()) {
    cancelSent_ = true;
    control_.Call("CancelGrab");
    // Tested again because the call above can run this handler, and other code, before it returns.
    if (grab_ != nullptr) grab_->meter.Cancelled();
  }
}

// Returns true at once for a change already noted, since the flag is not cleared here; Refresh and
// DiscGone clear it.
bool Commands::MediaChangeWithin(std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    control_.Pump();
    // The test follows the pump, so even a wait of 0 gives the media monitor one chance to run.
    // Otherwise it is polled every 20 ms until the deadline, on a clock that does not jump when
    // the system time is set.
    if (mediaChanged_ || std::chrono::steady_clock::now() >= until) return mediaChanged_;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int Commands::DiscGone(int drive) {
  // The control is locked after MediaChange until RefreshCD; RefreshCD also tells whether a
  // disc came back or another one is in.
  TakeErrors();
  control_.Call("RefreshCD");
  const std::vector<int32_t> errors = TakeErrors();
  // Cleared after RefreshCD, so that a change reported during that call is not taken for a further
  // one later.
  mediaChanged_ = false;
  const std::string where = "drive " + std::to_string(drive);
  // An error or a disc without audio tracks counts as removed; a readable disc means it was
  // exchanged or put back. Both end the rip with the same exit code, only the message differs.
  if (!errors.empty() || control_.GetLong("trackCount") < 1) {
    return Fail(kExitNoDisc, "the disc was removed from " + where + ": the rip stops");
  }
  return Fail(kExitNoDisc, "the disc in " + where + " changed: the rip stops");
}

// The swap leaves errors_ empty, so an error is handed out once and cannot be blamed on a later
// call.
std::vector<int32_t> Commands::TakeErrors() {
  std::vector<int32_t> taken;
  taken.swap(errors_);
  return taken;
}

// Returns the code it was given, so that a command can print its reason and leave in one
// statement.
int Commands::Fail(int code, const std::string& message) {
  std::fprintf(err_, "ripvane: %s\n", message.c_str());
  std::fflush(err_);
  return code;
}

// ---- drives ----

int Commands::SelectDrive(int drive) {
  const int32_t count = control_.GetLong("driveCount");
  if (count == 0) {
    // Tells a machine without drives from one whose drives could not be listed: the reason is
    // added only when the control recorded an error.
    const int32_t error = control_.GetLong("LastErrorNum");
    const std::string hint = NoDriveHint();
    return Fail(kExitNoDisc,
                (error == contract::NOERRORS ? std::string("no CD drive found")
                                             : "no CD drive found (" + ErrorWords(error) + ")") +
                    (hint.empty() ? "" : ": " + hint));
  }
  // Drives count from 1. The number is checked here, before the control sees it, so the user reads
  // how many drives there are.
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
  // With no drives this always takes the failing branch of SelectDrive, which has the message and
  // the hint.
  if (count == 0) return SelectDrive(1);
  for (int32_t d = 1; d <= count; ++d) {
    control_.PutLong("driveNum", d);
    const std::string name = control_.GetText("driveName");
    const std::string letter = control_.GetText("driveLetter");
    std::fprintf(out_, "drive %d: %s [%s]\n", d, TerminalText(name).c_str(),
                 TerminalText(letter).c_str());
  }
  // Listing changed the selection of the control, so it is put back to the first drive.
  control_.PutLong("driveNum", 1);
  return kExitSuccess;
}

// Selects the drive, has the control read its disc and stores the length of each audio track in
// sectors. *disc is written only once all checks have passed; after a failure it is as it was.
int Commands::Refresh(int drive, Disc* disc) {
  if (int rc = SelectDrive(drive); rc != kExitSuccess) return rc;
  // Lets a media change that is already waiting fire now, so that it is cleared below and not
  // mistaken later for a disc taken out during the work.
  control_.Pump();
  TakeErrors();
  mediaChanged_ = false;
  control_.Call("RefreshCD");
  const std::vector<int32_t> errors = TakeErrors();
  const std::string where = "drive " + std::to_string(drive);
  // The two errors with a plain cause for the user come first, wherever they stand in the list;
  // for the others the first one is reported, under a different exit code.
  if (Contains(errors, contract::ASPIDRIVER)) {
    return Fail(kExitNoDisc,
                "no access to " + where + " (" + ErrorWords(contract::ASPIDRIVER) + ")");
  }
  if (Contains(errors, contract::INVALIDOPERATION)) {
    return Fail(kExitNoDisc,
                "no disc in " + where + " (" + ErrorWords(contract::INVALIDOPERATION) + ")");
  }
  if (!errors.empty()) {
    return Fail(kExitFailure,
                where + ": the disc cannot be examined (" + ErrorWords(errors[0]) + ")");
  }
  const int32_t count = control_.GetLong("trackCount");
  if (count < 1) {
    // A drive that answers but whose disc gives no table of contents is a drive without a disc:
    // the control then knows no disc type.
    const int32_t type = control_.GetLong("cdType");
    // Separates a disc that cannot be read from one that can but has no audio, such as a pure data
    // disc, whose type is then named.
    if (type == contract::UNRECOGNIZED) {
      return Fail(kExitNoDisc, "no disc in " + where + " (its table of contents cannot be read)");
    }
    return Fail(kExitNoDisc,
                "no audio track on the " + std::string(DiscTypeName(type)) + " disc in " + where);
  }
  disc->lengths.clear();
  for (int32_t t = 1; t <= count; ++t) {
    control_.PutLong("trackNum", t);
    // trackSamples belongs to the track selected on the line above. A five-minute track has
    // 13230000 samples, and divided by 588 that is 22500 sectors, 75 for each of its 300 seconds.
    disc->lengths.push_back(control_.GetLong("trackSamples") / kSamplesPerSector);
  }
  control_.PutLong("trackNum", 1);
  return kExitSuccess;
}

// ---- info ----

int Commands::Info(int drive, bool gaps) {
  Disc disc;
  if (int rc = Refresh(drive, &disc); rc != kExitSuccess) return rc;
  const std::string name = control_.GetText("driveName");
  const std::string letter = control_.GetText("driveLetter");
  const int32_t type = control_.GetLong("cdType");
  const int32_t id = control_.GetLong("cdID");
  std::fprintf(out_, "drive %d: %s [%s]\n", drive, TerminalText(name).c_str(),
               TerminalText(letter).c_str());
  std::fprintf(out_, "disc type: %s\n", DiscTypeName(type));
  std::fprintf(out_, "cdID: %" PRId32 "\n", id);
  // cdID is a signed number, the CDDB id its unsigned bits: -1811207667 on the line above is
  // 940b2a0d in hex. 0 stands for no id and takes the other branch.
  if (id != 0) {
    std::fprintf(out_, "CDDB disc id: %s\n", Hex8(static_cast<uint32_t>(id)).c_str());
  } else {
    // The control had no identifier to give; the one of an all-audio disc of these tracks.
    std::fprintf(out_, "CDDB disc id: %s (from the track table)\n",
                 Hex8(CddbIdOfAudioDisc(disc.lengths)).c_str());
  }
  std::fprintf(out_, "audio tracks: %zu\n", disc.lengths.size());
  // The control lists audio tracks only; the CDDB id counts every track of the disc, so the
  // rest are data tracks: before the audio on a mixed-mode disc, after it otherwise.
  const size_t allTracks = static_cast<uint32_t>(id) & 0xFF;
  // The low byte of a CDDB id is the number of tracks: an id ending in 0d means 13, so with 12
  // audio tracks one data track remains. The comparison keeps the unsigned subtraction from
  // wrapping, and without an id the number is unknown and taken as 0.
  const size_t dataTracks =
      id != 0 && allTracks > disc.lengths.size() ? allTracks - disc.lengths.size() : 0;
  if (dataTracks > 0)
    std::fprintf(out_, "data tracks: %zu (not read by the control)\n", dataTracks);
  const bool dataFirst = type == contract::YELLOWBOOK;
  auto dataRows = [&] {
    // Data tracks get dashes, as their number is known but not their place or length.
    for (size_t i = 0; i < dataTracks; ++i) {
      std::fprintf(out_, "%5s  %12s  %7s  %-8s  %9s\n", "data", "-", "-", "-", "-");
    }
  };
  std::fprintf(out_, "\ntrack  first sector  sectors  length      samples\n");
  if (dataFirst) dataRows();
  const std::vector<int64_t> first = FirstSectors(disc.lengths);
  for (size_t i = 0; i < disc.lengths.size(); ++i) {
    std::fprintf(out_, "%5zu  %12lld  %7lld  %s  %9lld\n", i + 1, static_cast<long long>(first[i]),
                 static_cast<long long>(disc.lengths[i]), FormatSectors(disc.lengths[i]).c_str(),
                 static_cast<long long>(disc.lengths[i] * kSamplesPerSector));
  }
  if (!dataFirst) dataRows();
  PrintDiscFacts(disc.lengths.size(), gaps);
  return kExitSuccess;
}

// Prints what the disc says of itself, apart from the track table. The gap scan runs only on
// request, and the pregap column appears only with it.
void Commands::PrintDiscFacts(size_t tracks, bool gaps) {
  const auto orNone = [](const std::string& s) { return s.empty() ? std::string("none") : s; };
  const auto text = [](const std::string& title, const std::string& performer) {
    return performer.empty() ? title : title + " / " + performer;
  };
  std::fprintf(out_, "\ncatalogue number: %s\n",
               orNone(control_.GetText("discCatalogNumber")).c_str());
  // Track 0 stands for the disc as a whole in these two methods.
  const std::string discText =
      text(control_.CallText("cdTextTitle", {0}), control_.CallText("cdTextPerformer", {0}));
  std::fprintf(out_, "CD-Text: %s\n", orNone(discText).c_str());
  bool complete = true;
  if (gaps) {
    // Run before hiddenTrackAudio and trackPregap are asked for, as those are results of this
    // scan. A 0 means an incomplete scan; the values are still printed, with a note below.
    complete = control_.CallNumber("DetectGaps", {}) != 0;
    const int32_t hidden = control_.GetLong("hiddenTrackAudio");
    if (hidden > 0) {
      std::fprintf(out_, "hidden audio: %" PRId32 " sectors before track 1 (rip it as track 0)\n",
                   hidden);
    } else {
      std::fprintf(out_, "hidden audio: none\n");
    }
    if (!complete) std::fprintf(out_, "gaps: the drive gave no Q sub-channel for some sectors\n");
  }
  std::fprintf(out_, "\ntrack  ISRC          emphasis%s  CD-Text\n", gaps ? "  pregap" : "");
  for (size_t i = 1; i <= tracks; ++i) {
    const int32_t t = static_cast<int32_t>(i);
    const std::string isrc = control_.CallText("trackISRC", {t});
    const bool emphasis = control_.CallNumber("trackPreEmphasis", {t}) != 0;
    std::string pregap;
    if (gaps) {
      char column[16];
      // Two spaces and six places match the eight characters of "  pregap" in the heading. The
      // longest 32-bit number has 11 characters, so with the spaces and the terminator 14 of the
      // 16 bytes are used.
      std::snprintf(column, sizeof column, "  %6" PRId32, control_.CallNumber("trackPregap", {t}));
      pregap = column;
    }
    const std::string cdText =
        text(control_.CallText("cdTextTitle", {t}), control_.CallText("cdTextPerformer", {t}));
    std::fprintf(out_, "%5zu  %-12s  %-8s%s  %s\n", i, isrc.empty() ? "-" : isrc.c_str(),
                 emphasis ? "yes" : "no", pregap.c_str(), cdText.c_str());
  }
}

// ---- cddb ----

int Commands::Lookup(int drive, const Disc& disc, const CddbOptions& options, CddbResult* result) {
  // Only options that were given are put, so the control keeps its own value for the others.
  if (options.server) control_.PutText("cddbServerAddress", *options.server);
  if (options.port) control_.PutLong("cddbServerHTTPPort", *options.port);
  if (options.cgi) control_.PutText("cddbCGIScript", *options.cgi);
  ApplyHello(options);
  // Drops errors from the settings above and zeroes the counters, so that what is read after the
  // lookup belongs to the lookup alone.
  TakeErrors();
  cddbQueries_ = 0;
  cddbAnswered_ = false;
  const auto started = std::chrono::steady_clock::now();
  const bool found = control_.GetCDDBInfo(CddbSourceValue(options.source));
  const auto took = std::chrono::steady_clock::now() - started;
  const std::vector<int32_t> errors = TakeErrors();
  // The control asks cdplayer.ini first with "all", the server only for a disc not there: a
  // second query, or the one of "online", went to the server.
  const bool askedServer =
      options.source == "online" || (options.source == "all" && cddbQueries_ >= 2);
  // Read back from the control instead of taken from the options, so that the checks and the genre
  // request use the same server as the lookup, defaults included.
  CddbServer server;
  server.host = control_.GetText("cddbServerAddress");
  server.port = control_.GetLong("cddbServerHTTPPort");
  server.cgi = control_.GetText("cddbCGIScript");
  server.agent = control_.GetText("cddbAgentName");
  server.email = control_.GetText("cddbUserEMail");
  server.timeOutMs = control_.GetLong("cddbTimeOut");
  // Errors are looked at before the result: a lookup that could not run is a different failure
  // from a disc that is not listed.
  if (!errors.empty()) {
    return Fail(errors[0] == contract::ASPIDRIVER || errors[0] == contract::INVALIDOPERATION
                    ? kExitNoDisc
                    : kExitFailure,
                "drive " + std::to_string(drive) + ": the CDDB lookup cannot run (" +
                    ErrorWords(errors[0]) + ")");
  }
  const std::string discId = Hex8(static_cast<uint32_t>(control_.GetLong("cdID")));
  if (!found && askedServer) {
    // The control says nothing more of a failed lookup than that it found nothing: whether the
    // server answered is told by the time it took and by trying the server.
    const std::string where = server.host + ":" + std::to_string(server.port & 0xFFFF);
    const uint32_t waitMs = CddbAnswerWaitMs(server.timeOutMs);
    // The causes are tried from the surest to the weakest: an answer was seen, the time ran out,
    // no connection can be made. If none fits, the server was reachable and simply had no entry,
    // which is the general message further down.
    if (cddbAnswered_) {
      return Fail(kExitFailure, "the CDDB server " + where + " knows disc " + discId +
                                    " but its entry cannot be read from it");
    }
    // Nine tenths leave room for a wait that ends a little early: with 20000 ms, 18000 ms already
    // count as silence. A wait of 0 means for ever, so the time then proves nothing.
    if (waitMs > 0 && took >= std::chrono::milliseconds(waitMs * 9 / 10)) {
      return Fail(kExitFailure, "the CDDB server " + where + " did not answer within " +
                                    std::to_string(waitMs) + " ms (cddbTimeOut " +
                                    std::to_string(server.timeOutMs) + " ms)");
    }
    if (auto unreachable = CddbServerUnreachable(server)) {
      return Fail(kExitFailure, "no CDDB lookup: " + *unreachable);
    }
  }
  if (!found) {
    return Fail(kExitFailure,
                "no CDDB entry found for disc " + discId + " (source " + options.source + ")");
  }
  // The server's text, in UTF-8 whichever encoding it came in.
  auto text = [&](const char* property) {
    return Utf8FromServerText(ControlTextBytes(control_.GetText(property)));
  };
  result->artist = text("cddbInfoArtist");
  result->album = text("cddbInfoAlbum");
  // The control's genre is the server's category for an entry from the server, and a fixed
  // word for one from cdplayer.ini, which keeps no genre. The entry's own DGENRE is what a user
  // means by its genre; the category stands in where the entry has none.
  if (askedServer) {
    const std::string category = control_.GetText("cddbInfoGenre");
    const std::string own = Utf8FromServerText(CddbEntryGenre(server, category, discId));
    // Both are shown when the entry has its own genre, for example "Shoegaze (category rock)"; the
    // category alone means that none was found.
    result->genre = own.empty() ? category : own + " (category " + category + ")";
  } else {
    result->genre = "- (cdplayer.ini keeps no genre)";
  }
  result->titles.clear();
  for (size_t t = 1; t <= disc.lengths.size(); ++t) {
    // cddbInfoTitle answers for the selected track, so the selection has to move before each read.
    // It goes back to track 1 after the loop, as Refresh leaves it.
    control_.PutLong("trackNum", static_cast<int32_t>(t));
    result->titles.push_back(text("cddbInfoTitle"));
  }
  control_.PutLong("trackNum", 1);
  return kExitSuccess;
}

// The order is fixed: Refresh makes the control read the disc and supplies the number of tracks,
// and Lookup reads one title for each of them.
int Commands::Cddb(int drive, const CddbOptions& options) {
  Disc disc;
  if (int rc = Refresh(drive, &disc); rc != kExitSuccess) return rc;
  CddbResult found;
  if (int rc = Lookup(drive, disc, options, &found); rc != kExitSuccess) return rc;
  std::fprintf(out_, "artist: %s\nalbum:  %s\ngenre:  %s\n", TerminalText(found.artist).c_str(),
               TerminalText(found.album).c_str(), TerminalText(found.genre).c_str());
  for (size_t t = 0; t < found.titles.size(); ++t) {
    std::fprintf(out_, "track %s: %s\n", TwoDigits(static_cast<int>(t + 1)).c_str(),
                 TerminalText(found.titles[t]).c_str());
  }
  return kExitSuccess;
}

// ---- eject ----

int Commands::Eject(int drive) {
  if (int rc = SelectDrive(drive); rc != kExitSuccess) return rc;
  // Eject works through the control's drive handle: setting the read type it has opens one on
  // the selected drive, with or without a disc.
  control_.PutLong("driveReadType", control_.GetLong("driveReadType"));
  // Drops whatever opening the handle reported, so that the errors read below are those of Eject
  // itself.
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

// The CDDB hello field: the command line's, else the settings file's; the control keeps its own
// when neither says.
void Commands::ApplyHello(const CddbOptions& options) {
  const SettingsFile settings(services_.profile);
  // An option given as an empty text still wins over the settings file, and then nothing is put
  // below: the control keeps its own value.
  const std::string email = options.email ? *options.email : settings.CddbEmail();
  const std::string agent = options.agent ? *options.agent : settings.CddbAgent();
  if (!email.empty()) control_.PutText("cddbUserEMail", email);
  if (!agent.empty()) control_.PutText("cddbAgentName", agent);
}

int Commands::ApplyRipSettings(const RipOptions& options, const std::string& presetName,
                               std::string* line) {
  // presetName, and options.onError when given, must already be known names, because the entries
  // found for them are used directly.
  const PresetInfo* preset = FindPreset(presetName);
  TakeErrors();
  // The preset goes first and the single options after it, so that where both touch a setting the
  // option has the last word.
  control_.PutLong("grabModePreset", preset->value);
  if (options.onError)
    control_.PutLong("grabOnErrorAction", FindErrorAction(*options.onError)->value);
  if (options.retries) control_.PutLong("grabOnErrorRetries", *options.retries);
  if (options.speed) control_.PutLong("driveSpeed", *options.speed);
  if (options.spinUp) control_.PutLong("driveSpinUpTime", *options.spinUp);
  // One check covers all the puts above, so the message gives the first error and not the setting
  // that caused it. Settings accepted before it stay in the control.
  const std::vector<int32_t> errors = TakeErrors();
  if (!errors.empty()) {
    return Fail(kExitFailure,
                "the control refused the grab settings (" + ErrorWords(errors[0]) + ")");
  }
  // From here on the values are read back, so the line shows what the control will really use,
  // including what the preset chose.
  const int32_t action = control_.GetLong("grabOnErrorAction");
  std::string actionName = std::to_string(action);
  // Turns the number back into the word used on the command line; a number that matches none of
  // the four is printed as it is.
  for (const char* name : {"stop", "silence", "cut", "correct"}) {
    if (FindErrorAction(name)->value == action) actionName = name;
  }
  char text[256];
  // A longer text would be cut at 255 characters, never written past the buffer. The caller gets
  // the same line that is shown, and only when the settings were accepted.
  std::snprintf(text, sizeof text,
                "preset %s, on error %s, %d retries, speed %dx, spin-up %d ms, %s files",
                preset->name.data(), actionName.c_str(), control_.GetLong("grabOnErrorRetries"),
                control_.GetLong("driveSpeed"), control_.GetLong("driveSpinUpTime"),
                options.format == "raw" ? "RAW" : "WAV");
  *line = text;
  // Goes to err_ like the other remarks on progress, which keeps out_ for results.
  std::fprintf(err_, "%s\n", text);
  return kExitSuccess;
}

}  // namespace ripvane
