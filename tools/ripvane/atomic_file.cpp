/*
 * Writes the contents to a ".partial" file beside the target, then renames it over the target; if
 * either step fails, it tries to remove the temporary file and gives the reason.
 */
#include "tools/ripvane/atomic_file.h"

#include <fstream>
#include <system_error>

namespace ripvane {

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& contents,
                         std::string* error) {
  std::filesystem::path temporary = path;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes what is still buffered, so a late write error shows in the state tested
    // next.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      *error = "cannot be written";
      return false;
    }
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    *error = "cannot be put in place (" + renamed.message() + ")";
    return false;
  }
  return true;
}

}  // namespace ripvane
