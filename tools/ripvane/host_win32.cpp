/*
 * Implements the host functions with Win32 calls, turning text between UTF-8, UTF-16 and the ANSI
 * code page on the way. SetWavUnderWay publishes a file name under WavLock. OnConsoleControl, on
 * another thread, sets `interrupted` at the first event; at the second it suspends the main
 * thread, completes the published file and ends the process. InstallInterruptHandler has to be
 * called on the thread that grabs, since the calling thread is the one suspended.
 */
#include "platform/win32/windows_lean.h"

#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <string>

#include "tools/ripvane/host.h"

namespace ripvane {
namespace {

std::atomic<bool> interrupted{false};
HANDLE mainThread = nullptr;
std::wstring wavUnderWay;

// Made on first use: the file under way is set by grabs whether or not the handler is in.
CRITICAL_SECTION* WavLock() {
  static struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  } lock;
  return &lock.section;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
  }
  return out;
}

std::string Utf8(const wchar_t* text) {
  // With a length of -1 the count includes the terminating null, so 1 means an empty text and 0 a
  // failure. The extra character is dropped again below.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();
  return out;
}
std::string Utf8(const std::wstring& text) { return Utf8(text.c_str()); }

// True when the ANSI code page holds every character of the text unchanged.
bool FitsCodePage(const std::wstring& text) {
  if (text.empty()) return true;
  BOOL lost = FALSE;
  // WC_NO_BEST_FIT_CHARS keeps the system from passing off a look-alike letter as a match; a
  // character without an exact counterpart sets `lost` instead. A failed call counts as not
  // fitting.
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                        static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
  return bytes > 0 && !lost;
}

// The short (8.3) name of an existing folder; "" where there is none.
std::wstring ShortName(const std::wstring& folder) {
  const DWORD size = GetShortPathNameW(folder.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring out(size, L'\0');
  const DWORD length = GetShortPathNameW(folder.c_str(), out.data(), size);
  // The measuring call counts the terminator and a successful copy does not, so a length that
  // reaches `size` means the path grew between the two calls.
  if (length == 0 || length >= size) return {};
  out.resize(length);
  return out;
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  return length > 0 && length <= MAX_PATH ? std::wstring(path, length) : std::wstring();
}

void PutLe32(unsigned char* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void WriteAt(HANDLE file, LONGLONG at, const unsigned char* bytes) {
  LARGE_INTEGER to;
  to.QuadPart = at;
  DWORD written = 0;
  if (SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) WriteFile(file, bytes, 4, &written, nullptr);
}

void MakeWavValid() {
  EnterCriticalSection(WavLock());
  const std::wstring name = wavUnderWay;
  LeaveCriticalSection(WavLock());
  if (name.empty()) return;
  // The suspended grab may still have the file open for writing, and an open that did not share
  // writing would then fail.
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  constexpr LONGLONG kHeader = 46;
  constexpr LONGLONG kSector = 2352;
  if (GetFileSizeEx(file, &size) && size.QuadPart >= kHeader) {
    // A file of 5,000 bytes has 4,954 after the header: 2 whole sectors, 4,704 bytes. It is cut to
    // 4,750, and the fields get 4,742 at byte 4 and 4,704 at byte 42.
    const LONGLONG audio = (size.QuadPart - kHeader) / kSector * kSector;
    LARGE_INTEGER end;
    end.QuadPart = kHeader + audio;
    if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file)) {
      unsigned char field[4];
      PutLe32(field, static_cast<DWORD>(kHeader + audio - 8));
      WriteAt(file, 4, field);
      PutLe32(field, static_cast<DWORD>(audio));
      WriteAt(file, 42, field);
    }
  }
  CloseHandle(file);
}

// Runs on a thread of its own, which the console starts for each event.
BOOL WINAPI OnConsoleControl(DWORD type) {
  // FALSE hands the close, logoff and shutdown events on to the next handler.
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  // The first one asks the grab to stop.
  if (!interrupted.exchange(true)) return TRUE;
  // The second ends the program at once: the grab is held where it is, so that it writes no
  // more, and the file it writes is made valid first.
  if (mainThread != nullptr) SuspendThread(mainThread);
  MakeWavValid();
  // Ends the process without running destructors; the suspended main thread could not unwind
  // anyway.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

HostSession::HostSession() {
  // An apartment that already exists (S_FALSE) counts as success and needs its CoUninitialize too.
  // A failed call must not be matched by one, hence the test of `ok_` in the destructor.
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
    // Measures the visible window, not the scroll-back buffer. Both edges are inclusive: 0 to 119
    // is 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

void InstallInterruptHandler() {
  // GetCurrentThread gives a pseudo-handle, which on the console's thread would mean that thread
  // itself. The duplicate is a real handle, with just the right to suspend.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                  THREAD_SUSPEND_RESUME, FALSE, 0);
  // A parent that ignored Ctrl-C passes that on; this program wants to hear it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Interrupted() { return interrupted.load(); }

void SetWavUnderWay(const std::string& name) {
  const std::wstring wide = Wide(name);
  EnterCriticalSection(WavLock());
  wavUnderWay = wide;
  LeaveCriticalSection(WavLock());
}

void ClearWavUnderWay() {
  EnterCriticalSection(WavLock());
  wavUnderWay.clear();
  LeaveCriticalSection(WavLock());
}

// Goes from UTF-8 over UTF-16 to the code page. Under code page 1252 the control's byte E9 arrives
// as C3 A9 and leaves as E9 again. Text that cannot be turned back without loss is returned as it
// came.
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

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  // The array and its strings are a single allocation, so one LocalFree releases them all.
  LocalFree(wide);
  return arguments;
}

std::string FileNameForControl(const std::string& name) {
  const std::wstring wide = Wide(name);
  if (FitsCodePage(wide)) return name;
  // A stand-in name that no other run and no other file of this run takes.
  static int made = 0;
  const std::wstring leaf =
      L"ripvane-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  std::wstring folder = wide;
  const size_t slash = folder.find_last_of(L"\\/");
  // The slash stays with the folder, because "C:\" is the root while "C:" alone is the current
  // folder of that drive.
  folder = slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash + 1);
  // A place that is empty or does not exist has no short name and is passed over. If neither place
  // serves, the name goes back unchanged.
  for (const std::wstring& place : {folder, TempFolder()}) {
    const std::wstring shortName = ShortName(place);
    if (!shortName.empty() && FitsCodePage(shortName)) {
      const bool ends = shortName.back() == L'\\' || shortName.back() == L'/';
      return Utf8(shortName + (ends ? L"" : L"\\") + leaf);
    }
  }
  return name;
}

}  // namespace ripvane
