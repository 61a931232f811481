/*
 * Writes a line to a standard stream in the encoding that suits what the stream is connected to.
 * Failures are not reported to the caller.
 */
#include "platform/win32/windows_lean.h"

#include "tools/scripthost/console_output.h"

namespace scripthost {
namespace {

void WriteLine(DWORD which, const std::wstring& text) {
  HANDLE stream = GetStdHandle(which);
  // A process may have no such stream, for instance when started without a console; the line is
  // then dropped.
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
  std::wstring line = text + L"\r\n";
  DWORD mode = 0;
  DWORD written = 0;
  // GetConsoleMode succeeds only for a console handle, which makes it the test for a redirected
  // stream.
  if (GetConsoleMode(stream, &mode)) {
    WriteConsoleW(stream, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return;
  }
  // The first call only measures. The length is passed explicitly, so no terminating null is
  // counted or written.
  int size = WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size,
                      nullptr, nullptr);
  // Unbuffered on purpose: a script that crashes the process later must not lose its output.
  WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void WriteOutputLine(const std::wstring& text) { WriteLine(STD_OUTPUT_HANDLE, text); }
void WriteErrorLine(const std::wstring& text) { WriteLine(STD_ERROR_HANDLE, text); }

}  // namespace scripthost
