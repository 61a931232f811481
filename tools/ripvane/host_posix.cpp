/*
 * Implements the host functions with POSIX calls; arguments, control text and file names pass
 * through unchanged. Interrupt handling rests on shared state: `interrupted`, the name buffer and
 * `wavSet`. SetWavUnderWay publishes a file name, the first SIGINT only raises the flag that
 * Interrupted() reads, and the second makes OnInterrupt complete the published file before the
 * process dies.
 */
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/ripvane/host.h"

namespace ripvane {
namespace {

std::atomic<bool> interrupted{false};

// The WAV file under way, for the signal handler: a fixed buffer, since the handler may neither
// allocate nor take locks.
char wavUnderWay[4096];
// True only while the buffer holds a complete name; MakeWavValid looks at it before it touches the
// buffer.
std::atomic<bool> wavSet{false};

void PutLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Only calls that are safe in a signal handler: open, fstat, ftruncate, pwrite, close.
void MakeWavValid() {
  if (!wavSet.load()) return;
  const int fd = open(wavUnderWay, O_RDWR);
  if (fd < 0) return;
  struct stat info {};
  constexpr off_t kHeader = 46;
  constexpr off_t kSector = 2352;
  if (fstat(fd, &info) == 0 && info.st_size >= kHeader) {
    // A file of 10,000 bytes has 9,954 after the header, which is 4 whole sectors or 9,408 bytes.
    // It is cut to 9,454; the size at byte 4 becomes 9,446 and the one at byte 42 becomes 9,408.
    const off_t audio = (info.st_size - kHeader) / kSector * kSector;
    unsigned char size[4];
    if (ftruncate(fd, kHeader + audio) == 0) {
      PutLe32(size, static_cast<uint32_t>(kHeader + audio - 8));
      (void)!pwrite(fd, size, 4, 4);
      PutLe32(size, static_cast<uint32_t>(audio));
      (void)!pwrite(fd, size, 4, 42);
    }
  }
  close(fd);
}

void OnInterrupt(int) {
  if (!interrupted.exchange(true)) return;
  // The second Ctrl-C: the program ends as the system would end it, with a valid file.
  MakeWavValid();
  signal(SIGINT, SIG_DFL);
  // SIGINT is blocked while its own handler runs, so this one takes effect when the handler
  // returns, and the parent sees a death by signal.
  raise(SIGINT);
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

void SetWavUnderWay(const std::string& name) {
  // Cleared first, so that a signal during the copy finds no name rather than half of one. A name
  // too long for the buffer leaves it cleared.
  wavSet.store(false);
  if (name.size() >= sizeof wavUnderWay) return;
  std::memcpy(wavUnderWay, name.c_str(), name.size() + 1);
  wavSet.store(true);
}

void ClearWavUnderWay() { wavSet.store(false); }

std::string ControlTextBytes(const std::string& backendText) { return backendText; }

std::string NoDriveHint() {
  bool readable = false;
  glob_t found{};
  if (glob("/dev/sr[0-9]*", 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      // One device open to both reading and writing is enough to drop the device part of the hint.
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

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string FileNameForControl(const std::string& name) { return name; }

}  // namespace ripvane
