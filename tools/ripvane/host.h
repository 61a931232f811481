#pragma once
// What the command-line host needs of the system it runs on, apart from the control: the
// terminal, Ctrl-C, the COM apartment on Windows, and file names the control can create.
//   Windows: the console API, SetConsoleCtrlHandler, CoInitializeEx, the ANSI code page.
//   POSIX:   isatty and the window size, SIGINT, nothing to initialise, names as they are.
#include <string>
#include <vector>

namespace ripvane {

// For the lifetime of the program: the COM apartment and UTF-8 console output on Windows.
class HostSession {
 public:
  HostSession();
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
};

// True when standard error, where progress goes, is a terminal (a console on Windows): there
// the progress bars redraw.
bool StderrIsTerminal();
// Columns of that terminal; 80 when it cannot be told.
int TerminalColumns();

// From here on the first Ctrl-C (SIGINT, or the console's Ctrl-C event) only sets the flag that
// Interrupted() reads; a second one ends the program at once, after making the WAV file under
// way valid (its chunk sizes from its length, its audio whole sectors).
void InstallInterruptHandler();
bool Interrupted();
// The WAV file a grab writes now (a UTF-8 name), or none; only the second Ctrl-C touches it.
void SetWavUnderWay(const std::string& name);
void ClearWavUnderWay();

// The bytes of a text as the control holds it, from the UTF-8 the backend gives: on Windows
// the control's 8-bit text reaches this program through the ANSI code page, which is undone
// here; elsewhere the backend gives the bytes themselves.
std::string ControlTextBytes(const std::string& backendText);

// Why no drive may have been found, as a hint after "no CD drive found", or "" where the
// system says so itself (on Windows the virtual drive library prints its own).
std::string NoDriveHint();

// The program's arguments as UTF-8: on Windows from the wide command line (the 8-bit one is in
// the ANSI code page and loses what it cannot hold), elsewhere argv as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The name under which the control is to write the file `name` (UTF-8, without the extension
// the control adds), which it creates by its 8-bit name. Where it cannot reach `name` so (on
// Windows, a name outside the ANSI code page), a stand-in of plain characters: in the same
// folder by its short name, or else in the temporary folder; the caller then moves the file to
// its name (MoveGrabbedFile).
std::string FileNameForControl(const std::string& name);

}  // namespace ripvane
