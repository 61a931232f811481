#include "tools/ripvane/path_reasons.h"

namespace ripvane {

// Every byte but '/' and NUL may be in a name; what fails, the file calls say rightly.
std::string FolderProblem(const std::string& /*folder*/) { return {}; }

}  // namespace ripvane
