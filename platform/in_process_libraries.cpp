#include <algorithm>
#include <cctype>

#include "platform/libraries.h"

namespace platform {
namespace {

// Library names match as the system loader matches them: without regard to case, and a name
// without an extension stands for the ".DLL" file.
std::string NormalName(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper.find('.') == std::string::npos) upper += ".DLL";
  return upper;
}

}  // namespace

void InProcessLibraries::Register(const std::string& name, Symbols symbols) {
  providers_[NormalName(name)] = std::move(symbols);
}

void InProcessLibraries::Unregister(const std::string& name) { providers_.erase(NormalName(name)); }

LibraryModule InProcessLibraries::Load(const std::string& name) {
  auto it = providers_.find(NormalName(name));
  if (it == providers_.end()) return nullptr;
  ++loads_;
  // The map node is the module: stable for as long as the provider stays registered.
  return &it->second;
}

void* InProcessLibraries::Symbol(LibraryModule module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  // Only modules of providers that are still registered are honoured; a module whose
  // provider went away finds nothing rather than reading freed memory.
  for (auto& [key, symbols] : providers_) {
    if (&symbols != module) continue;
    auto found = symbols.find(name);
    return found == symbols.end() ? nullptr : found->second;
  }
  return nullptr;
}

void InProcessLibraries::Free(LibraryModule) {}

}  // namespace platform
