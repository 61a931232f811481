/*
 * Keeps the state of one track's grab and writes it either as a bar redrawn in place or as
 * separate lines. ProgressMeter's calls update one ProgressView, and Refresh decides whether that
 * state is due for output. BarLine and PlainLine turn the view into text without changing it, with
 * the speed and remaining time derived from percentage and elapsed time. Finish comes last, as it
 * ends the bar's line.
 */
#include "tools/ripvane/progress.h"

#include <algorithm>
#include <utility>

#include "tools/ripvane/text.h"

namespace ripvane {
namespace {

std::string Speed(const ProgressView& view) {
  const auto speed = SpeedFactor(view);
  if (!speed) return "-.-x";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", *speed);
  return text;
}

std::string LastError(const ProgressView& view) {
  return view.lastError ? ErrorWords(*view.lastError) : std::string("-");
}

}  // namespace

std::optional<double> SpeedFactor(const ProgressView& view) {
  if (view.percent <= 0 || view.elapsedSeconds <= 0) return std::nullopt;
  // A 240-second track at 50% after 10 seconds gives 240 * 50 / 100 / 10 = 12.0. The test above
  // keeps the divisor positive.
  return view.trackSeconds * view.percent / 100.0 / view.elapsedSeconds;
}

std::optional<double> RemainingSeconds(const ProgressView& view) {
  if (view.percent <= 0) return std::nullopt;
  if (view.percent >= 100) return 0.0;
  // Assumes the pace so far goes on: 10 seconds spent on 25% leave 10 * 75 / 25 = 30 seconds.
  return view.elapsedSeconds * (100 - view.percent) / view.percent;
}

std::string BarLine(const ProgressView& view, int columns) {
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", std::clamp(view.percent, 0, 100));
  const std::string tail =
      std::string(" ") + percent + "  " + Speed(view) + "  " + FormatClock(view.elapsedSeconds) +
      " left " + FormatClock(RemainingSeconds(view)) + "  retries " + std::to_string(view.retries) +
      "  error " + LastError(view) + (view.cancelled ? "  cancelled" : "");
  const std::string head = view.label + " [";
  // The bar takes what the line leaves, within reason; the last column stays free so that the
  // terminal never wraps.
  const int room = columns - 1 - static_cast<int>(head.size() + tail.size()) - 1;
  // On a narrow terminal the bar still gets 10 cells, and the finished line is cut at its end
  // instead.
  const int width = std::clamp(room, 10, 40);
  // Integer division rounds down, so the bar is full only at 100%: 40 cells at 99% show 39.
  const int filled = width * std::clamp(view.percent, 0, 100) / 100;
  std::string line = head + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(width - filled), '.') + "]" + tail;
  if (columns > 1 && line.size() > static_cast<size_t>(columns - 1)) {
    line.resize(static_cast<size_t>(columns - 1));
  }
  return line;
}

std::string PlainLine(const ProgressView& view) {
  return view.label + ": " + std::to_string(view.percent) + "%, " + Speed(view) + ", elapsed " +
         FormatClock(view.elapsedSeconds) + ", left " + FormatClock(RemainingSeconds(view)) +
         ", retries " + std::to_string(view.retries) + ", last error " + LastError(view) +
         (view.cancelled ? ", cancelled" : "");
}

ProgressMeter::ProgressMeter(std::FILE* out, bool terminal, int columns, std::string label,
                             double trackSeconds)
    : out_(out), terminal_(terminal), columns_(columns), start_(Clock::now()) {
  view_.label = std::move(label);
  view_.trackSeconds = trackSeconds;
  // Shows the 0% state at once. Without a terminal this prints the 0% line and moves the next step
  // to 10.
  Refresh(true);
}

void ProgressMeter::Percent(int percent) {
  view_.percent = std::clamp(percent, 0, 100);
  Refresh(false);
}

void ProgressMeter::Retry() {
  ++view_.retries;
  Refresh(false);
}

// An error is shown immediately in both forms. The plain line bypasses Refresh, so it does not use
// up the tenth that is due next.
void ProgressMeter::Error(int32_t code) {
  view_.lastError = code;
  if (out_ == nullptr) return;
  if (!terminal_) {
    view_.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(out_, "%s\n", PlainLine(view_).c_str());
    std::fflush(out_);
    return;
  }
  Refresh(true);
}

// Sets the flag only; the next line drawn, at the latest the one from Finish, carries it.
void ProgressMeter::Cancelled() { view_.cancelled = true; }

void ProgressMeter::Finish() {
  if (out_ == nullptr) return;
  if (view_.cancelled && !terminal_) {
    // The plain lines come at tenths; the one where the grab stopped comes in any case.
    view_.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(out_, "%s\n", PlainLine(view_).c_str());
    std::fflush(out_);
    return;
  }
  Refresh(true);
  if (terminal_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
}

void ProgressMeter::Refresh(bool force) {
  // The elapsed time is updated before any return, so the view stays current even when nothing is
  // drawn.
  const Clock::time_point now = Clock::now();
  view_.elapsedSeconds = std::chrono::duration<double>(now - start_).count();
  if (out_ == nullptr) return;
  if (!terminal_) {
    // A line at every tenth reached, each tenth once; the closing call adds none of its own.
    if (view_.percent / 10 * 10 < nextPlainStep_) return;
    // A jump from 8% to 37% prints one line and sets the next step to 40; the tenths skipped over
    // get no lines.
    nextPlainStep_ = view_.percent / 10 * 10 + 10;
    std::fprintf(out_, "%s\n", PlainLine(view_).c_str());
    std::fflush(out_);
    return;
  }
  // Unforced redraws come at most ten times a second, however often the control reports.
  if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  const std::string line = BarLine(view_, columns_);
  // Blanks cover what a longer previous line left on the screen, since the carriage return erases
  // nothing.
  std::string padding(drawn_ > line.size() ? drawn_ - line.size() : 0, ' ');
  std::fprintf(out_, "\r%s%s", line.c_str(), padding.c_str());
  std::fflush(out_);
  drawn_ = line.size();
}

}  // namespace ripvane
