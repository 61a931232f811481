#include <glob.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "tools/ripvane/host.h"

namespace ripvane {
namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted.store(true);
  // The next Ctrl-C is the system's again.
  signal(SIGINT, SIG_DFL);
}

}  // namespace

HostSession::HostSession() = default;
HostSession::~HostSession() = default;

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }

std::string ControlTextBytes(const std::string& backendText) { return backendText; }

std::string NoDriveHint() {
  bool readable = false;
  glob_t found{};
  if (glob("/dev/sr[0-9]*", 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      if (access(found.gl_pathv[i], R_OK | W_OK) == 0) readable = true;
    }
  }
  const bool devices = found.gl_pathc > 0;
  globfree(&found);
  std::string hint;
  if (!readable) {
    hint = devices ? "no /dev/sr* device can be read and written by this user (the cdrom group)"
                   : "there is no /dev/sr* device";
  }
  if (std::getenv("RIPVANE_VIRTUAL_DRIVES") == nullptr) {
    hint += (hint.empty() ? "" : ", and ") + std::string("RIPVANE_VIRTUAL_DRIVES is not set");
  }
  return hint;
}

std::string FileNameForControl(const std::string& name) { return name; }

}  // namespace ripvane
