#pragma once
// Text files that are either there whole or not at all: written to a temporary name in the
// same folder and renamed over the final one, so that a crash or Ctrl-C never leaves half a
// log or CUE sheet, and a reader never sees one being written.
#include <filesystem>
#include <string>

namespace ripvane {

// False, with the reason, when the file could not be written; nothing is left behind then.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& contents,
                         std::string* error);

}  // namespace ripvane
