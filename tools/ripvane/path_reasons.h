#pragma once
// Folders given on the command line that the system cannot have, with the true reason, before
// the file calls answer with a misleading one ("File name too long", "Bad file descriptor").
#include <string>

namespace ripvane {

// Why `folder` (UTF-8) cannot be a folder here, or "" when nothing speaks against it. Windows:
// a drive that does not exist, a colon that is no drive's, a device name (CON, NUL, COM1, ...),
// a name ending in a dot or a blank, a character Windows refuses. POSIX: every name will do.
std::string FolderProblem(const std::string& folder);

}  // namespace ripvane
