/*
 * Answers each version query, basic or extended, with the same fixed record, so a query here never
 * fails.
 */
#include "platform/system_info.h"

namespace platform {
namespace {

class PosixSystemInfo final : public SystemInfo {
 public:
  std::optional<OsVersion> Version(bool) override { return OsVersion{kPlatformWin32Nt, 10, 0, ""}; }
};

}  // namespace

SystemInfo& SystemSystemInfo() {
  static PosixSystemInfo info;
  return info;
}

}  // namespace platform
