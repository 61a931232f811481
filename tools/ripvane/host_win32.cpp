#include "platform/win32/windows_lean.h"

#include <objbase.h>

#include <atomic>
#include <string>

#include "tools/ripvane/host.h"

namespace ripvane {
namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  // The first one asks the grab to stop; the next goes to the default handler, which ends the
  // process.
  return interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

HostSession::HostSession() {
  ok_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  SetConsoleOutputCP(CP_UTF8);
}

HostSession::~HostSession() {
  if (ok_) CoUninitialize();
}

bool StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

void InstallInterruptHandler() {
  // A parent that ignored Ctrl-C passes that on; this program wants to hear it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Interrupted() { return interrupted.load(); }

std::string ControlTextBytes(const std::string& backendText) {
  if (backendText.empty()) return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, backendText.data(),
                                        static_cast<int>(backendText.size()), nullptr, 0);
  if (units <= 0) return backendText;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, backendText.data(), static_cast<int>(backendText.size()),
                      wide.data(), units);
  BOOL lost = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr,
                                        0, nullptr, &lost);
  if (bytes <= 0 || lost) return backendText;
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, out.data(), bytes, nullptr,
                      nullptr);
  return out;
}

std::string NoDriveHint() { return {}; }

std::string FileNameForControl(const std::string& name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    // One UTF-8 sequence at a time, kept when the code page holds it unchanged.
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    if (i + length > name.size()) length = name.size() - i;
    const std::string piece = name.substr(i, length);
    i += length;
    if (length == 1) {
      out += piece;
      continue;
    }
    wchar_t wide[4] = {};
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, piece.data(),
                                          static_cast<int>(piece.size()), wide, 4);
    BOOL lost = FALSE;
    char narrow[8] = {};
    const int bytes = units > 0 ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units,
                                                      narrow, sizeof narrow, nullptr, &lost)
                                : 0;
    out += (units > 0 && bytes > 0 && !lost) ? piece : std::string("_");
  }
  return out;
}

}  // namespace ripvane
