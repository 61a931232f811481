#pragma once
// Progress of one track's grab as the control reports it (GrabBlock percentages, GrabRetry,
// Error): a bar that redraws in place on a terminal, plain lines at every tenth otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace ripvane {

// What a progress line shows.
struct ProgressView {
  std::string label;  // "track 01", "verify 01"
  int percent = 0;
  double elapsedSeconds = 0;
  double trackSeconds = 0;  // the track's playing time
  int64_t retries = 0;
  std::optional<int32_t> lastError;
  bool cancelled = false;  // the line then says so, at the percentage the grab stopped at
};

// Audio time read per second of real time; nothing before anything is read.
std::optional<double> SpeedFactor(const ProgressView& view);
std::optional<double> RemainingSeconds(const ProgressView& view);

// "track 01 [#####.....]  50%  12.0x  0:02 left 0:02  retries 1  error -", fitted to columns.
std::string BarLine(const ProgressView& view, int columns);
// "track 01: 50%, 12.0x, elapsed 0:02, left 0:02, retries 1, last error -".
std::string PlainLine(const ProgressView& view);

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // Without `out` (nullptr) the meter counts and draws nothing.
  ProgressMeter(std::FILE* out, bool terminal, int columns, std::string label, double trackSeconds);

  void Percent(int percent);
  void Retry();
  void Error(int32_t code);
  // Ctrl-C reached the grab: the percentages that still come are not where it stopped.
  void Cancelled();
  // The grab has returned: the bar is drawn once more and left standing.
  void Finish();

  int64_t retries() const { return view_.retries; }

 private:
  void Refresh(bool force);

  std::FILE* out_;
  bool terminal_;
  int columns_;
  Clock::time_point start_;
  Clock::time_point lastDraw_{};
  ProgressView view_;
  int nextPlainStep_ = 0;  // the next tenth that gets a plain line
  size_t drawn_ = 0;       // characters of the bar on the screen
};

}  // namespace ripvane
