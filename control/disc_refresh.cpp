// RefreshCD: examines the disc and builds the audio track table.
#include "control/control_constants.h"
#include "control/ripvane_control.h"

namespace control {
namespace {

const std::string kSeparator(64, '_');

}  // namespace

// ---- disc refresh ----

void RipvaneControl::RefreshCD() {
  Member([&] {
    FlushLog();
    LogLine(kSeparator);
    LogLine("Method RefreshCD:");
    LogLine("");
    if (grabActive != 0) return;
    // The refresh itself (reload, TOC, track table, media state, timer) comes with the disc
    // refresh.
  });
}

}  // namespace control
