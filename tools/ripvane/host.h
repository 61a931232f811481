#pragma once
// What the command-line host needs of the system it runs on, apart from the control: the
// terminal, Ctrl-C, the COM apartment on Windows, and file names the control can create.
//   Windows: the console API, SetConsoleCtrlHandler, CoInitializeEx, the ANSI code page.
//   POSIX:   isatty and the window size, SIGINT, nothing to initialise, names as they are.
#include <string>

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
// Interrupted() reads; a second one ends the program as usual.
void InstallInterruptHandler();
bool Interrupted();

// The bytes of a text as the control holds it, from the UTF-8 the backend gives: on Windows
// the control's 8-bit text reaches this program through the ANSI code page, which is undone
// here; elsewhere the backend gives the bytes themselves.
std::string ControlTextBytes(const std::string& backendText);

// Why no drive may have been found, as a hint after "no CD drive found", or "" where the
// system says so itself (on Windows the virtual drive library prints its own).
std::string NoDriveHint();

// A UTF-8 file name made fit for the control, which creates files by their 8-bit name: on
// Windows every character the ANSI code page cannot hold becomes '_'.
std::string FileNameForControl(const std::string& name);

}  // namespace ripvane
