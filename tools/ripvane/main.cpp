// ripvane: the command-line host of the control. Lists drives, shows a disc's track table and
// identity, grabs tracks to WAV or RAW files with progress, looks the disc up in CDDB, ejects.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/ripvane/backend.h"
#include "tools/ripvane/commands.h"
#include "tools/ripvane/host.h"
#include "tools/ripvane/verify_command.h"

namespace {

using ripvane::AccurateRipOptions;
using ripvane::CddbOptions;
using ripvane::OffsetOptions;
using ripvane::RipOptions;
using ripvane::VerifyOptions;

// Repeats in words the kExit values that the commands return, so a new or changed status has to be
// entered here by hand as well.
constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  success\n"
    "  1  the control failed otherwise, or no CDDB entry was found\n"
    "  2  usage: the command line is wrong\n"
    "  3  no drive, no access to the drive, or no audio disc in it\n"
    "  4  blocks were given up, no two reads of a track agreed, or (--require-accurate) a track\n"
    "     is not accurately ripped\n"
    "  5  cancelled with Ctrl-C (the file of the track under way stays valid)\n"
    "  6  a file could not be written or read back\n";

// Taken as text, so that "abc" and "0" get the same answer instead of the parser's own words
// about conversions and ranges.
void AddDrive(CLI::App* command, int* drive) {
  // The check runs before the callback, so std::stoi gets only text that already parsed as an int
  // of 1 or more, and it cannot throw here.
  command
      ->add_option_function<std::string>(
          "-d,--drive", [drive](const std::string& text) { *drive = std::stoi(text); },
          "drive number, from 1 (see `ripvane drives`)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            int n = 0;
            const char* end = text.data() + text.size();
            const auto [stop, ec] = std::from_chars(text.data(), end, n);
            // from_chars stops at the first character it cannot use: "3x" leaves `stop` short of
            // `end`, while "abc", "+3" and a number too large for an int set `ec`. All of these
            // get the same message.
            if (ec == std::errc() && stop == end && n >= 1) return {};
            return "the drive number is 1 or more (see `ripvane drives`)";
          },
          "N"));
}

// The names of presets and error actions in any case: "-p SECURE" is how the guide writes them.
// As a transform, the value becomes the name as listed.
CLI::IsMember AnyCase(std::vector<std::string> names) {
  return CLI::IsMember(std::move(names), CLI::ignore_case);
}

void AddCddb(CLI::App* command, CddbOptions* cddb) {
  // The options keep references into the caller's struct and write to it when the command line is
  // parsed, so the struct has to outlive the parse. The rip and cddb commands each pass a struct
  // of their own.
  command
      ->add_option("--source", cddb->source,
                   "where to look: all (cdplayer.ini, then online), "
                   "online or local")
      ->transform(AnyCase({"all", "online", "local"}));
  command->add_option("--server", cddb->server, "CDDB server host name");
  command->add_option("--port", cddb->port, "CDDB server HTTP port")->check(CLI::Range(0, 65535));
  command->add_option("--cgi", cddb->cgi, "path of the server's CDDB script");
  command->add_option("--email", cddb->email,
                      "e-mail address for the CDDB hello (default: ripvane.ini's [cddb] email)");
  command->add_option("--agent", cddb->agent,
                      "program name for the CDDB hello (default: ripvane.ini's [cddb] agent)");
}

void AddAccurateRip(CLI::App* command, AccurateRipOptions* ar, bool optional) {
  // The same lifetime rule as in AddCddb holds for `ar`. Only rip passes `optional` as true;
  // verify and offset get the server options without the two flags. The "!" before
  // --no-accuraterip makes the flag store false, so giving it clears `enabled`.
  command->add_option("--ar-server", ar->server, "AccurateRip server host name");
  command->add_option("--ar-port", ar->port, "AccurateRip server HTTP port")
      ->check(CLI::Range(1, 65535));
  command->add_option("--ar-timeout", ar->timeOut, "AccurateRip lookup time-out in milliseconds")
      ->check(CLI::Range(0, 600000));
  if (optional) {
    command->add_flag("!--no-accuraterip", ar->enabled, "do not look the disc up in AccurateRip");
    command->add_flag("--require-accurate", ar->require,
                      "exit with status 4 unless every track is accurately ripped");
  }
}

// Declares the command line, parses it and runs the chosen subcommand, returning the exit status.
// The locals bound to options hold their defaults until app.parse has run, so nothing may act on
// them earlier. After the parse, verify takes a short path of its own; the other commands share
// one sequence of session, interrupt handler, control and Commands object. Exceptions other than
// those of the parser are left to main.
int Run(int argc, char** argv) {
  CLI::App app{
      "ripvane: CD drives, disc identity, audio grabs and CDDB lookups through the "
      "KestrinRipvane control"};
  // A fixed name, so that the help text does not depend on how the program was started.
  app.name("ripvane");
  app.footer(kExitCodes);
  // Exactly one subcommand: none, or two, is a parse error. The dispatch at the end of this
  // function relies on it.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("ripvane ") + RIPVANE_VERSION);

  // Shared by info, cddb and eject, of which only one can run at a time; rip and offset keep the
  // number in their own options. Without --drive it stays 1.
  int drive = 1;
  RipOptions rip;
  CddbOptions cddb;

  CLI::App* drives = app.add_subcommand("drives", "list the CD drives: number, name, letter");
  CLI::App* info = app.add_subcommand("info", "examine the disc: track table, type and ids");
  AddDrive(info, &drive);
  bool infoGaps = false;
  info->add_flag("--gaps", infoGaps,
                 "search every track's pregap and audio hidden before track 1 (slow)");
  VerifyOptions verify;
  OffsetOptions offset;
  CLI::App* ripCommand = app.add_subcommand(
      "rip",
      "grab whole tracks to WAV or RAW files, offset-corrected, checked against AccurateRip");
  AddDrive(ripCommand, &rip.drive);
  ripCommand->add_option("-t,--tracks", rip.tracks, "tracks to grab, like 1,3-5 (default: all)");
  // The transform replaces what was typed by the listed spelling, so "SECURE" reaches `rip.preset`
  // as "secure" and later code need not fold case.
  ripCommand
      ->add_option("-p,--preset", rip.preset,
                   "grab mode preset (default secure); alone it means --mode preset")
      ->transform(AnyCase({"play", "burst", "synch", "secure", "paranoid"}));
  ripCommand
      ->add_option("--mode", rip.mode,
                   "accurate (the default): burst, then secure and paranoid for the tracks "
                   "the database does not confirm; a disc it lacks gets the preset with test "
                   "and copy. preset: one pass with the preset")
      ->transform(AnyCase({"accurate", "preset"}));
  ripCommand->add_option("--max-passes", rip.maxPasses, "passes of accurate mode (1-3, default 3)")
      ->check(CLI::Range(1, 3));
  // The limit is ten sectors in either direction: 10 times 588 samples is 5,880.
  ripCommand
      ->add_option("--offset", rip.offset,
                   "the drive's read offset in samples (default: the one `ripvane offset "
                   "--save` kept for this drive, else 0)")
      ->check(CLI::Range(-5880, 5880));
  ripCommand->add_flag("--overread", rip.overread,
                       "read into the lead-in and lead-out where the offset needs it");
  // Both spellings write the same bool: --gaps sets it, and the "!" makes --no-gaps clear it.
  ripCommand->add_flag("--gaps,!--no-gaps", rip.gaps,
                       "keep the gaps in the CUE sheet (the default; --no-gaps leaves them out): "
                       "pregaps found from the sub-channel, audio hidden before track 1 ripped "
                       "as track 00");
  ripCommand->add_flag("--classic", rip.classic,
                       "the grab of whole blocks only, without offset (files as older hosts made)");
  ripCommand
      ->add_option("--on-error", rip.onError,
                   "what to do with a block that stays unreadable (default: the preset's)")
      ->transform(AnyCase({"stop", "silence", "cut", "correct"}));
  ripCommand->add_option("--retries", rip.retries, "further attempts at a failing block (0-254)")
      ->check(CLI::Range(0, 254));
  ripCommand->add_option("--speed", rip.speed, "read speed, as a multiple of real time (1-64)")
      ->check(CLI::Range(1, 64));
  ripCommand->add_option("--spin-up", rip.spinUp, "milliseconds of spin-up reads before a track")
      ->check(CLI::Range(0, 600000));
  ripCommand->add_option("--format", rip.format, "file format (default wav)")
      ->transform(AnyCase({"wav", "raw"}));
  ripCommand->add_option("-o,--output", rip.outputDir, "folder for the files (default: here)");
  ripCommand->add_flag("--cddb", rip.cddb, "name the files \"NN - Title\" from a CDDB lookup");
  // The pattern is stored here without a check of its fields; CheckNameTemplate has to pass it
  // before ExpandNameTemplate uses it.
  ripCommand->add_option("--name", rip.nameTemplate,
                         "file names from a template: %N number (two digits), %n number, "
                         "%t title, %a artist, %A album, %% percent (default \"%N - %t\")");
  ripCommand->add_flag("--verify", rip.verify,
                       "test and copy: read every track twice and compare the CRC32s");
  ripCommand
      ->add_option("--retries-verify", rip.verifyRetries,
                   "further reads of a track whose two reads differ (0-20, default 2)")
      ->check(CLI::Range(0, 20));
  ripCommand->add_flag("--keep-copy", rip.keepCopy,
                       "keep each track's verification read beside it as NAME.copy.wav (or .raw)");
  AddCddb(ripCommand, &rip.cddbOptions);
  AddAccurateRip(ripCommand, &rip.accurateRip, true);
  CLI::App* verifyCommand =
      app.add_subcommand("verify", "check ripped files against AccurateRip, without a drive");
  // Sheet and WAV names both land in `files`, and at least one is needed. A lone sheet is moved to
  // `verify.cue` after the parse.
  verifyCommand
      ->add_option("cue-or-files", verify.files,
                   "the CUE sheet a rip wrote, or the WAV files of the disc in order")
      ->required();
  // At 75 sectors a second the largest value, 449,999, is one sector short of 100 minutes.
  verifyCommand
      ->add_option("--pregap", verify.pregap, "sectors before track 1 (with WAV files; default 0)")
      ->check(CLI::Range(0, 449999));
  AddAccurateRip(verifyCommand, &verify.accurateRip, false);
  CLI::App* offsetCommand = app.add_subcommand(
      "offset", "find the drive's read offset from the AccurateRip entries of the disc in it");
  AddDrive(offsetCommand, &offset.drive);
  offsetCommand->add_flag("--save", offset.save, "keep the offset for this drive in ripvane.ini");
  AddAccurateRip(offsetCommand, &offset.accurateRip, false);
  // Only rip offers the flag, so for the other commands SetQuiet is later called with false.
  bool quiet = false;
  ripCommand->add_flag("-q,--quiet", quiet, "no progress output");
  CLI::App* cddbCommand =
      app.add_subcommand("cddb", "look the disc up: artist, album, genre, titles");
  AddDrive(cddbCommand, &drive);
  AddCddb(cddbCommand, &cddb);
  CLI::App* eject = app.add_subcommand("eject", "eject the disc");
  AddDrive(eject, &drive);

  // Counts the option instead of comparing its value: "-p secure" names the default preset and
  // still has to be told apart from no -p at all, since a preset given alone changes the mode. The
  // callback runs during app.parse, once rip's options have been read.
  ripCommand->callback([&] { rip.presetGiven = ripCommand->count("--preset") > 0; });
  // Parsed from UTF-8 on every platform (on Windows the wide command line's).
  std::vector<std::string> arguments = ripvane::CommandLineArguments(argc, argv);
  // These point into the strings of `arguments`, so that vector must neither change nor go away
  // before the parse is over. It is complete before the first pointer is taken, as a later
  // push_back could move the strings.
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::CallForHelp& e) {
    // The help and version exceptions derive from ParseError, so their handlers have to stand
    // before that one, or a request for help would end as a usage error. app.exit prints the
    // requested text and gives 0 for them.
    return app.exit(e) == 0 ? ripvane::kExitSuccess : ripvane::kExitUsage;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e) == 0 ? ripvane::kExitSuccess : ripvane::kExitUsage;
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e) == 0 ? ripvane::kExitSuccess : ripvane::kExitUsage;
  } catch (const CLI::ParseError& e) {
    // Every message of this program starts with its name, usage errors too.
    std::fprintf(stderr, "ripvane: %s\nRun with --help for more information.\n", e.what());
    return ripvane::kExitUsage;
  }

  // verify works on files alone: no control, no drive.
  if (*verifyCommand) {
    // A single name with this ending is the sheet, and `files` is emptied so that VerifyRips is
    // given either a sheet or a list. Two or more names stay a list.
    if (verify.files.size() == 1 &&
        (verify.files[0].ends_with(".cue") || verify.files[0].ends_with(".CUE"))) {
      verify.cue = verify.files[0];
      verify.files.clear();
    }
    // Sets the console to UTF-8 output on Windows. This path does not ask for ok() and installs no
    // interrupt handler, so Ctrl-C acts on verify as the system has it.
    ripvane::HostSession session;
    return ripvane::VerifyRips(verify, stdout, stderr, ripvane::SystemServices());
  }

  // Declared before the control and therefore destroyed after it, which keeps COM initialised
  // until the control has been released.
  ripvane::HostSession session;
  if (!session.ok()) {
    std::fprintf(stderr, "ripvane: COM cannot be initialised\n");
    return ripvane::kExitFailure;
  }
  // Has to happen on this thread, the one that will run the grab, because the Windows handler
  // suspends the thread that installed it. From here on the first Ctrl-C stops nothing by itself;
  // work in progress has to ask Interrupted().
  ripvane::InstallInterruptHandler();
  std::string problem;
  auto control = ripvane::CreateBackend(&problem);
  if (!control) {
    std::fprintf(stderr, "ripvane: %s\n", problem.c_str());
    return ripvane::kExitFailure;
  }
  // Results go to standard output, progress and messages to standard error: the bar redraws
  // where standard error is a terminal.
  ripvane::Commands commands(*control, stdout, stderr, ripvane::StderrIsTerminal(),
                             ripvane::TerminalColumns());
  commands.SetQuiet(quiet);
  // An App tests true when its subcommand was on the command line. verify has returned above and
  // exactly one subcommand was required, so the last line is reached for eject alone. A new
  // subcommand needs its own test before it.
  if (*drives) return commands.Drives();
  if (*info) return commands.Info(drive, infoGaps);
  if (*ripCommand) return commands.Rip(rip);
  if (*cddbCommand) return commands.Cddb(drive, cddb);
  if (*offsetCommand) return commands.Offset(offset);
  return commands.Eject(drive);
}

}  // namespace

int main(int argc, char** argv) {
  // Catching here, rather than letting std::terminate end the program, makes the stack unwind, so
  // the control and the session in Run are destroyed before the message is printed. Both handlers
  // fall through to the failure status below.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ripvane: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ripvane: unexpected failure\n");
  }
  return ripvane::kExitFailure;
}
