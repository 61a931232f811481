#pragma once
// Lines to stdout and stderr, each ending in CR LF as console programs of this platform write
// them. A console gets UTF-16 directly; a pipe or file gets the ANSI code page.
#include <string>

namespace scripthost {

void WriteOutputLine(const std::wstring& text);
void WriteErrorLine(const std::wstring& text);

}  // namespace scripthost
