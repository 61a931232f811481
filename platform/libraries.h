#pragma once
// Run-time libraries of the platform seam (LoadLibraryA/GetProcAddress/FreeLibrary).
// Where the platform has no such libraries, in-process providers register themselves by
// library name (the virtual drive as "WNASPI32.DLL") and are "loaded" from that registry.
#include <map>
#include <string>

namespace platform {

using LibraryModule = void*;

class Libraries {
 public:
  virtual ~Libraries() = default;
  // Loads a library by file name; nullptr when it cannot be found or loaded.
  virtual LibraryModule Load(const std::string& name) = 0;
  virtual void* Symbol(LibraryModule module, const char* name) = 0;
  virtual void Free(LibraryModule module) = 0;
};

// Windows: the system loader. POSIX: the process-wide InProcessLibraries below.
Libraries& SystemLibraries();

// A registry of in-process providers, matched by name without regard to case.
class InProcessLibraries final : public Libraries {
 public:
  using Symbols = std::map<std::string, void*>;
  void Register(const std::string& name, Symbols symbols);
  void Unregister(const std::string& name);
  LibraryModule Load(const std::string& name) override;
  void* Symbol(LibraryModule module, const char* name) override;
  void Free(LibraryModule module) override;
  int LoadCount() const { return loads_; }

 private:
  std::map<std::string, Symbols> providers_;  // key: upper-cased name
  int loads_ = 0;
};

// POSIX only: the process-wide registry that SystemLibraries() answers from.
InProcessLibraries& ProcessLibraryProviders();

}  // namespace platform
