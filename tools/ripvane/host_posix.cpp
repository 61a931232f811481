/*
 * Answers the host's terminal questions from standard output and turns the first SIGINT into an
 * atomic flag that callers poll through Interrupted().
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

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

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// SA_RESTART is not set, so a blocking system call can return early with EINTR when Ctrl-C
// arrives.
void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }

std::string FileNameForControl(const std::string& name) { return name; }

}  // namespace ripvane
