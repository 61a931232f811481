#pragma once
// The one place where the control's 8-bit text (ANSI code page) meets automation strings.
#include "platform/win32/windows_lean.h"

#include <ole2.h>

#include <string>

namespace control::com {

// A null string counts as empty.
std::string AnsiFromBstr(BSTR text);
// A new automation string for the host; throws std::bad_alloc when none can be had.
BSTR BstrFromAnsi(const std::string& text);
// The same from UTF-8, for the texts a disc carries in any character set.
BSTR BstrFromUtf8(const std::string& text);

std::wstring WideFromAnsi(const std::string& text);

}  // namespace control::com
