#pragma once
// The library search of SystemLibraries spelled out (the application's directory, then the
// system directory, by full path), for loaders that refuse the search flags.
#include "platform/win32/windows_lean.h"

#include <string>

namespace platform::win32 {

HMODULE LoadFromApplicationOrSystemDirectory(const std::string& name);

}  // namespace platform::win32
