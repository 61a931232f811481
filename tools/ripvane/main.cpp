// ripvane: the command-line host of the control. Lists drives, shows a disc's track table and
// identity, grabs tracks to WAV or RAW files with progress, looks the disc up in CDDB, ejects.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "tools/ripvane/backend.h"
#include "tools/ripvane/commands.h"
#include "tools/ripvane/host.h"

namespace {

using ripvane::CddbOptions;
using ripvane::RipOptions;

// Printed as the footer of --help. The numbers repeat the ExitCode enum in commands.h by hand, so
// a change to one needs the same change in the other.
constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  success\n"
    "  1  the control failed otherwise, or no CDDB entry was found\n"
    "  2  usage: the command line is wrong\n"
    "  3  no drive, no access to the drive, or no audio disc in it\n"
    "  4  blocks were given up, or --verify found the two reads different\n"
    "  5  cancelled with Ctrl-C (the file of the track under way stays valid)\n"
    "  6  a file could not be written or read back\n";

// The value in *drive becomes the default, and parsing writes through the pointer, so the variable
// must outlive app.parse. The check refuses 0 and negative numbers only; whether that drive exists
// is left to the command.
void AddDrive(CLI::App* command, int* drive) {
  command->add_option("-d,--drive", *drive, "drive number, from 1 (see `ripvane drives`)")
      ->check(CLI::PositiveNumber);
}

// Server, port and cgi are optionals that stay empty unless given, so a command can tell a port of
// 0 from no port at all.
void AddCddb(CLI::App* command, CddbOptions* cddb) {
  command->add_option("--source", cddb->source, "where to look: all (cdplayer.ini, then online), "
                                                "online or local")
      ->check(CLI::IsMember({"all", "online", "local"}));
  command->add_option("--server", cddb->server, "CDDB server host name");
  command->add_option("--port", cddb->port, "CDDB server HTTP port")->check(CLI::Range(0, 65535));
  command->add_option("--cgi", cddb->cgi, "path of the server's CDDB script");
}

// Parses first and touches the system afterwards, so --help and a wrong command line return
// without COM or a control.
int Run(int argc, char** argv) {
  CLI::App app{"ripvane: CD drives, disc identity, audio grabs and CDDB lookups through the "
               "KestrinRipvane control"};
  app.name("ripvane");
  app.footer(kExitCodes);
  // Exactly one subcommand must be given; the dispatch at the end relies on it.
  app.require_subcommand(1);

  // Info, cddb and eject share this variable, which works because only one of them can run. Rip
  // keeps its drive number in its own options.
  int drive = 1;
  RipOptions rip;
  CddbOptions cddb;

  CLI::App* drives = app.add_subcommand("drives", "list the CD drives: number, name, letter");
  CLI::App* info = app.add_subcommand("info", "examine the disc: track table, type and ids");
  AddDrive(info, &drive);
  CLI::App* ripCommand = app.add_subcommand("rip", "grab tracks to WAV or RAW files");
  AddDrive(ripCommand, &rip.drive);
  // Taken as plain text, with no check at this point, unlike the options limited to a set or a
  // range.
  ripCommand->add_option("-t,--tracks", rip.tracks, "tracks to grab, like 1,3-5 (default: all)");
  ripCommand->add_option("-p,--preset", rip.preset, "grab mode preset (default burst)")
      ->check(CLI::IsMember({"play", "burst", "synch", "secure", "paranoid"}));
  ripCommand->add_option("--on-error", rip.onError,
                         "what to do with a block that stays unreadable (default: the preset's)")
      ->check(CLI::IsMember({"stop", "silence", "cut", "correct"}));
  ripCommand->add_option("--retries", rip.retries, "further attempts at a failing block (0-254)")
      ->check(CLI::Range(0, 254));
  ripCommand->add_option("--speed", rip.speed, "read speed, as a multiple of real time (1-64)")
      ->check(CLI::Range(1, 64));
  ripCommand->add_option("--spin-up", rip.spinUp, "milliseconds of spin-up reads before a track")
      ->check(CLI::Range(0, 600000));
  ripCommand->add_option("--format", rip.format, "file format (default wav)")
      ->check(CLI::IsMember({"wav", "raw"}));
  ripCommand->add_option("-o,--output", rip.outputDir, "folder for the files (default: here)");
  ripCommand->add_flag("--cddb", rip.cddb, "name the files \"NN - Title\" from a CDDB lookup");
  ripCommand->add_flag("--verify", rip.verify, "read every track twice and compare the reads");
  AddCddb(ripCommand, &rip.cddbOptions);
  CLI::App* cddbCommand = app.add_subcommand("cddb", "look the disc up: artist, album, genre, titles");
  AddDrive(cddbCommand, &drive);
  AddCddb(cddbCommand, &cddb);
  CLI::App* eject = app.add_subcommand("eject", "eject the disc");
  AddDrive(eject, &drive);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the help or the error here and returns 0 for a help request; its various error
    // codes all become 2.
    const int code = app.exit(e);
    return code == 0 ? ripvane::kExitSuccess : ripvane::kExitUsage;
  }

  // Declared before the control, so it is destroyed after it: on Windows the COM apartment must
  // still be open when the control goes.
  ripvane::HostSession session;
  if (!session.ok()) {
    std::fprintf(stderr, "ripvane: COM cannot be initialised\n");
    return ripvane::kExitFailure;
  }
  ripvane::InstallInterruptHandler();
  std::string problem;
  auto control = ripvane::CreateBackend(&problem);
  if (!control) {
    std::fprintf(stderr, "ripvane: %s\n", problem.c_str());
    return ripvane::kExitFailure;
  }
  // Commands keeps a reference to the control, which therefore has to outlive it. The terminal and
  // its width are asked for once, so a later resize goes unnoticed.
  ripvane::Commands commands(*control, stdout, stderr, ripvane::StdoutIsTerminal(),
                             ripvane::TerminalColumns());
  // A CLI::App tests true when it was named on the command line. Eject needs no test, being the
  // only one left.
  if (*drives) return commands.Drives();
  if (*info) return commands.Info(drive);
  if (*ripCommand) return commands.Rip(rip);
  if (*cddbCommand) return commands.Cddb(drive, cddb);
  return commands.Eject(drive);
}

}  // namespace

// Catching here also makes sure that the stack unwinds, so the destructors in Run are executed
// before the exit status is returned.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ripvane: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ripvane: unexpected failure\n");
  }
  return ripvane::kExitFailure;
}
