#pragma once
// UTF-8 and the system's wide names, for the virtual drive's Windows layer.
#include <string>

namespace sim {

// A UTF-8 name as the wide name the system opens; a name that is not valid UTF-8 is read in the
// ANSI code page instead.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

}  // namespace sim
