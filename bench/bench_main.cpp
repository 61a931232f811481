// Runs the benchmarks and prints one table: every figure with its target and verdict. Google
// Benchmark's own per-run lines are kept back (its flags, --benchmark_filter and the others,
// still apply); a line on stderr marks each benchmark as it finishes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// What one benchmark leaves for the table. A non-empty error makes the lookups below treat the
// time and the counters as absent, even where they were set before the failure.
struct Result {
  double cpuNs = 0;  // per iteration
  std::map<std::string, double> counters;
  std::string error;
};

class Collector final : public benchmark::BenchmarkReporter {
 public:
  // Filled while the benchmarks run and only read afterwards. Table keeps a reference to it, so
  // the collector has to outlive the table.
  std::map<std::string, Result> results;

  // Returning true lets the run go ahead; false would make the library stop before the first
  // benchmark. The machine description it passes is not printed.
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate runs (mean, median and the like, which appear with repetitions) are passed over.
      // With several repetitions each one overwrites the last, so the table shows the final
      // repetition.
      if (run.run_type != Run::RT_Iteration) continue;
      Result r;
      // The library gives the time per iteration in the benchmark's own unit, so it is brought to
      // nanoseconds here: 2.5 from a kMillisecond benchmark becomes 2,500,000.
      r.cpuNs = run.GetAdjustedCPUTime() * Multiplier(run.time_unit);
      for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
      if (run.error_occurred) r.error = run.error_message;
      // Keyed by the name it was registered with, without the run options.
      results[run.run_name.function_name] = r;
      std::fprintf(stderr, "bench: %s\n", run.run_name.function_name.c_str());
    }
  }

 private:
  // Nanoseconds in one unit. The default case stands for kNanosecond, which needs no scaling.
  static double Multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
};

struct Row {
  std::string name, figure, target, verdict;
};

// The format must take exactly one double: "%.2f" with 3.14159 gives "3.14". Text past 63
// characters would be cut by snprintf, not written beyond the buffer.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Collects rows in the order of the calls and prints them only at the end, because the column
// widths depend on every row.
class Table {
 public:
  explicit Table(const std::map<std::string, Result>& results) : results_(results) {}

  // A null result means the benchmark left no run, for instance because a filter left it out. The
  // pointer leads into the collector's map, so it holds only while that map is unchanged.
  const Result* Find(const std::string& name) const {
    auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }
  // Empty in three cases: the benchmark did not run, it ended in an error, or it never set this
  // counter. Callers pass the empty value on, so one absent figure never stops the table.
  std::optional<double> Counter(const std::string& name, const std::string& counter) const {
    const Result* r = Find(name);
    if (r == nullptr || !r->error.empty()) return std::nullopt;
    auto it = r->counters.find(counter);
    if (it == r->counters.end()) return std::nullopt;
    return it->second;
  }
  // A figure without a target.
  void Figure(const std::string& name, std::optional<double> value, const char* format) {
    rows_.push_back({name, value ? Format(format, *value) : Missing(name), "", ""});
  }
  // A figure held against a bound: at most `bound` (or at least, when `atLeast`).
  void Check(const std::string& name, std::optional<double> value, const char* format, double bound,
             const std::string& target, bool atLeast = false) {
    // An absent value is neither met nor missed: returning here keeps it out of the missed count,
    // so a filtered run does not report targets it never tried.
    if (!value) {
      rows_.push_back({name, Missing(name), target, "not run"});
      return;
    }
    // The bound itself counts as met. The raw value is compared, not the rounded text: against a
    // bound of 3, a ratio of 3.004 prints as 3.00 and is still MISSED.
    const bool met = atLeast ? *value >= bound : *value <= bound;
    rows_.push_back({name, Format(format, *value), target, met ? "met" : "MISSED"});
    missed_ += met ? 0 : 1;
  }
  // Counters are doubles, so a yes-or-no outcome arrives as 1 or 0; anything but zero reads as
  // yes.
  void Flag(const std::string& name, std::optional<double> value, const std::string& target) {
    if (!value) {
      rows_.push_back({name, "-", target, "not run"});
      return;
    }
    rows_.push_back({name, *value != 0 ? "yes" : "no", target, *value != 0 ? "met" : "MISSED"});
    missed_ += *value != 0 ? 0 : 1;
  }
  void Note(const std::string& name, const std::string& text) {
    rows_.push_back({name, text, "", ""});
  }

  int Print() const {
    // The starting widths are the lengths of the headings "name", "figure" and "target", so the
    // header fits even over shorter rows.
    size_t w[3] = {4, 6, 6};
    for (const Row& r : rows_) {
      w[0] = std::max(w[0], r.name.size());
      w[1] = std::max(w[1], r.figure.size());
      w[2] = std::max(w[2], r.target.size());
    }
    const auto line = [&](const Row& r) {
      // Names and targets are padded on the right, figures on the left so that their ends line up.
      // The * widths are read as int, hence the casts from size_t.
      std::printf("%-*s  %*s  %-*s  %s\n", static_cast<int>(w[0]), r.name.c_str(),
                  static_cast<int>(w[1]), r.figure.c_str(), static_cast<int>(w[2]),
                  r.target.c_str(), r.verdict.c_str());
    };
    line({"name", "figure", "target", "verdict"});
    line({std::string(w[0], '-'), std::string(w[1], '-'), std::string(w[2], '-'), "-------"});
    for (const Row& r : rows_) line(r);
    std::printf("%d target(s) missed\n", missed_);
    return missed_;
  }

 private:
  std::string Missing(const std::string& name) const {
    const Result* r = Find(name);
    return r != nullptr && !r->error.empty() ? r->error : "not run";
  }
  const std::map<std::string, Result>& results_;
  std::vector<Row> rows_;
  // Raised only by Check and Flag, and only for a value that was present.
  int missed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv. Whatever is left is unknown and ends the program
  // with status 2 before any benchmark has run.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Collector collector;
  // The benchmarks were registered by static initialisers before main began. Passing a reporter
  // replaces the library's console output, and the map has to be filled here before the table
  // reads it.
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  Table t(collector.results);
  // Time per iteration in microseconds, so 2,500 ns gives 2.5; empty for a benchmark that failed
  // or did not run.
  const auto cpuOf = [&](const std::string& name) -> std::optional<double> {
    const Result* r = t.Find(name);
    if (r == nullptr || !r->error.empty()) return std::nullopt;
    return r->cpuNs / 1000.0;
  };
  // These words are part of the lookup keys and have to match the registered names letter for
  // letter. A mismatch raises no error; its row simply has no value.
  const char* kinds[] = {"random audio", "silence with a short tail", "periodic", "worst case",
                         "filter gives way"};
  for (const char* search : {"linear", "naive"}) {
    for (const char* kind : kinds) {
      t.Figure(std::string("overlap ") + search + ", " + kind + " (us/read)",
               cpuOf(std::string("overlap/") + search + "/" + kind), "%.2f");
    }
  }
  for (const char* search : {"linear", "naive"}) {
    const auto worst = cpuOf(std::string("overlap/") + search + "/worst case");
    const auto random = cpuOf(std::string("overlap/") + search + "/random audio");
    std::optional<double> ratio;
    // The ratio stays empty unless both times exist and the divisor is above zero, so a partial
    // run never divides by nothing.
    if (worst && random && *random > 0) ratio = *worst / *random;
    const std::string name = std::string("overlap ") + search + ", worst / random";
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address. Only the linear search is held to a bound, the naive one is shown for scale.
    if (std::string(search) == "linear") {
      t.Check(name, ratio, "%.2f", 3.0, "<= 3");
    } else {
      t.Figure(name, ratio, "%.0f");
    }
  }
  {
    const auto slow = cpuOf("overlap/linear/filter gives way");
    const auto random = cpuOf("overlap/linear/random audio");
    std::optional<double> ratio;
    if (slow && random && *random > 0) ratio = *slow / *random;
    t.Figure("overlap linear, filter gives way / random", ratio, "%.0f");
  }
  {
    // Per iteration one read of 26 sectors.
    const auto per = [&](const char* name) -> std::optional<double> {
      const auto us = cpuOf(name);
      if (!us) return std::nullopt;
      // One iteration covers a whole read, so 5.2 us per iteration is 0.2 us per sector.
      return *us / 26;
    };
    const auto streaming = per("checksums/streaming");
    const auto bytewise = per("checksums/bytewise crc32");
    t.Figure("checksums, CRC32 + AccurateRip v1/v2 + 450: CPU per sector (us)", streaming, "%.3f");
    t.Figure("checksums, a bytewise CRC32 alone: CPU per sector (us)", bytewise, "%.3f");
    std::optional<double> ratio;
    if (streaming && bytewise && *bytewise > 0) ratio = *streaming / *bytewise;
    t.Check("checksums, all four / bytewise CRC32 alone", ratio, "%.2f", 0.3, "<= 0.3");
    const auto grab = t.Counter("grab/SECURE/10 min", "cpu_us_per_sector");
    std::optional<double> share;
    // Both sides are microseconds of CPU per sector. The grab's figure includes the virtual drive,
    // so this is a share of the whole grab.
    if (streaming && grab && *grab > 0) share = *streaming / *grab;
    t.Figure("checksums / grab SECURE, 10 min: CPU per sector", share, "%.2f");
  }
  for (const char* preset : {"PLAY", "BURST", "SYNCH", "SECURE", "PARANOID"}) {
    // The first string is the registered name used for lookup, the second the label printed in the
    // table; only the first must agree with the registration.
    const std::string b = std::string("grab/") + preset + "/10 min";
    const std::string n = std::string("grab ") + preset + ", 10 min";
    t.Figure(n + ": CPU per sector (us)", t.Counter(b, "cpu_us_per_sector"), "%.3f");
    t.Figure(n + ":   of which the virtual drive", t.Counter(b, "drive_us_per_sector"), "%.3f");
    t.Figure(n + ":   of which the kernel", t.Counter(b, "system_us_per_sector"), "%.3f");
    t.Figure(n + ": floor of waits (s)", t.Counter(b, "floor_s"), "%.1f");
    // The wall time is the waits plus the work, so 1.02 allows work of 2% of the waits: 100 s of
    // waits with 2 s of work just meets it.
    t.Check(n + ": wall / floor", t.Counter(b, "wall_over_floor"), "%.4f", 1.02, "<= 1.02");
    t.Flag(n + ": audio exact, WAV sizes right", t.Counter(b, "exact"), "yes");
  }
  for (const char* preset : {"BURST", "SECURE"}) {
    const std::string b = std::string("whole/") + preset + "/offset -1164 vs default/10 min";
    const std::string n = std::string("whole ") + preset + ", offset -1164, 10 min";
    t.Figure(n + ": CPU per sector without the drive (us)",
             t.Counter(b, "cpu_us_per_sector").has_value() && t.Counter(b, "drive_us_per_sector")
                 ? std::optional<double>(*t.Counter(b, "cpu_us_per_sector") -
                                         *t.Counter(b, "drive_us_per_sector"))
                 : std::nullopt,
             "%.3f");
    // The drive's share was already taken off this counter when it was set, so it compares
    // directly with the row above.
    t.Figure(n + ": the same grab as today (us)", t.Counter(b, "default_cpu_us_per_sector"),
             "%.3f");
    t.Figure(n + ": whole and corrected / as today", t.Counter(b, "ratio"), "%.2f");
    t.Flag(n + ": audio exact, WAV sizes right", t.Counter(b, "exact"), "yes");
  }
  const auto small = t.Counter("memory/SECURE/1 min", "heap_mb");
  const auto large = t.Counter("memory/SECURE/70 min", "heap_mb");
  t.Figure("grab SECURE, 1 min: peak heap (MB)", small, "%.3f");
  t.Figure("grab SECURE, 70 min: peak heap (MB)", large, "%.3f");
  std::optional<double> spread;
  // The distance is taken without its sign, so a smaller heap in the long grab counts as much as a
  // larger one.
  if (small && large) spread = *large > *small ? *large - *small : *small - *large;
  t.Check("peak heap, 70 min vs 1 min (MB apart)", spread, "%.3f", 1.0, "<= 1");
  // A host that keeps its process: the virtual drive's heap over 100 grabs, and 100 more.
  t.Figure("virtual drive, 100 grabs of 20 s: heap growth (MB)",
           t.Counter("drive memory/100 grabs", "first_mb"), "%.3f");
  // Only the second hundred has a bound: growth that goes on after the first hundred grabs is what
  // this row catches.
  t.Check("virtual drive, 100 grabs more: heap growth (MB)",
          t.Counter("drive memory/100 grabs", "second_mb"), "%.3f", 0.05, "<= 0.05");
  // If cd-paranoia did not run, the benchmark carries an error and every value under this key is
  // absent, those of our own grab included.
  const std::string peer = "peer/SECURE vs cd-paranoia/10 min";
  t.Figure("image, SECURE: CPU per sector (us)", t.Counter(peer, "cpu_us_per_sector"), "%.3f");
  t.Figure("image, SECURE:   of which the virtual drive", t.Counter(peer, "drive_us_per_sector"),
           "%.3f");
  t.Figure("image, SECURE:   of which the kernel", t.Counter(peer, "system_us_per_sector"), "%.3f");
  t.Figure("image, cd-paranoia: CPU per sector (us)", t.Counter(peer, "peer_cpu_us_per_sector"),
           "%.3f");
  t.Figure("image, SECURE with the drive / cd-paranoia CPU", t.Counter(peer, "ratio_with_drive"),
           "%.3f");
  t.Check("image, SECURE without the drive / cd-paranoia CPU", t.Counter(peer, "ratio"), "%.3f",
          0.1, "<= 0.1");
  // Yes only if both grabs were exact; if either counter is absent the row says "not run" instead
  // of "no". The bool becomes 1 or 0 in the optional.
  t.Flag(
      "image, both grabs exact",
      [&]() -> std::optional<double> {
        const auto a = t.Counter(peer, "exact");
        const auto b = t.Counter(peer, "peer_exact");
        if (!a || !b) return std::nullopt;
        return *a != 0 && *b != 0;
      }(),
      "yes");
  const std::string cli = "cli/rip SECURE vs cd-paranoia/10 min";
  t.Figure("ripvane rip -p secure, 10 min image: CPU (s)", t.Counter(cli, "cpu_s"), "%.2f");
  t.Figure("cd-paranoia -r, same image: CPU (s)", t.Counter(cli, "peer_cpu_s"), "%.2f");
  t.Check("ripvane rip -p secure / cd-paranoia -r CPU", t.Counter(cli, "ratio"), "%.3f", 0.5,
          "<= 0.5");
  const auto oneMinute = t.Counter("cli/memory/1 min", "peak_rss_mb");
  const auto longTrack = t.Counter("cli/memory/74 min", "peak_rss_mb");
  t.Figure("ripvane rip, 1 min track: peak RSS (MB)", oneMinute, "%.1f");
  t.Figure("ripvane rip, 74 min track: peak RSS (MB)", longTrack, "%.1f");
  std::optional<double> apart;
  if (oneMinute && longTrack)
    apart = *longTrack > *oneMinute ? *longTrack - *oneMinute : *oneMinute - *longTrack;
  // A 74-minute track is 333,000 sectors of 2352 bytes, about 747 MB, so a rip that held the audio
  // in memory would go far past this bound.
  t.Check("ripvane rip peak RSS, 74 min vs 1 min (MB apart)", apart, "%.1f", 32.0, "<= 32");
  t.Flag("ripvane rip, 74 min track: summary printed", t.Counter("cli/memory/74 min", "summary"),
         "yes");
  const std::string ar = "cli/accurate vs secure/2 min";
  t.Figure("ripvane rip, accurate mode, confirmed disc: wall (s)", t.Counter(ar, "accurate_s"),
           "%.2f");
  t.Figure("ripvane rip -p secure, same disc: wall (s)", t.Counter(ar, "secure_s"), "%.2f");
  // Compared by wall time, not CPU, because the waits of the paced reads are what a second pass
  // costs the user.
  t.Check("accurate mode / SECURE wall time", t.Counter(ar, "ratio"), "%.3f", 0.4, "<= 0.4");
  t.Flag("accurate mode: one BURST pass, every track accurate", t.Counter(ar, "one_pass"), "yes");
  t.Print();
  // Missed targets do not change the exit status; they show only in the printed table and its last
  // line.
  return 0;
}
