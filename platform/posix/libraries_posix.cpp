/*
 * Makes the in-process providers the system's libraries: both functions return the same object,
 * created on first use.
 */
#include "platform/libraries.h"

namespace platform {

InProcessLibraries& ProcessLibraryProviders() {
  static InProcessLibraries providers;
  return providers;
}

Libraries& SystemLibraries() { return ProcessLibraryProviders(); }

}  // namespace platform
