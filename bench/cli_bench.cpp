// The command-line host as a user runs it: the optimised `ripvane` process, its file writes
// included, over virtual drives. Its CPU for a SECURE rip of a 10-minute CUE/BIN image beside
// the peer's full-paranoia read of the same image, its peak RSS for a 1-minute and a 74-minute
// track, and the wall time of an accurate-mode rip that the loopback AccurateRip server
// confirms beside a SECURE rip of the same disc, both paced by the presets on the real clock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cddb/testing/accuraterip_test_server.h"
#include "sim/disc.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// The folder is made on the first call and the path kept. Run makes that call before it forks, so
// the child finds the path ready.
fs::path CliDir() {
  static const fs::path dir = [] {
    fs::path d = fs::path(RIPVANE_BENCH_DIR) / "cli";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The defaults describe a run that never got going, so Run can return early at any failure and
// Failed will recognise the result.
struct ProcessRun {
  bool ran = false;
  int exitCode = -1;
  double cpuSeconds = 0;  // user and system, as the system accounts the child
  double wallSeconds = 0;
  double peakRssMb = 0;
  std::string output;  // standard output and error
};

// One program run from the CLI folder with the drives file and the log setting of the bench.
ProcessRun Run(std::vector<std::string> args, const std::string& drives) {
  ProcessRun run;
  const fs::path out = CliDir() / "output.txt";
  // Started before the fork, so the wall time includes starting the process.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    // Relative names in the arguments, such as "out" or a bare cue name, resolve in this folder.
    // Status 126 marks a child that could not enter it, 127 one whose program could not be
    // started.
    if (chdir(CliDir().c_str()) != 0) _exit(126);
    // A file needs no reader while the child runs, whereas a full pipe would block it. Truncating
    // drops the output of the previous run.
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) {
      dup2(file, STDOUT_FILENO);
      dup2(file, STDERR_FILENO);
    }
    // Set after the fork, so the settings reach only the child and the bench's own environment
    // stays as it was.
    setenv("RIPVANE_VIRTUAL_DRIVES", drives.c_str(), 1);
    // With the log on its calls cost nothing; off, each one pauses (the contract's behaviour),
    // which would put the log's pauses into the wall times.
    setenv("RIPVANE_LOG_SETTING", (CliDir() / "log-setting").c_str(), 1);
    setenv("RIPVANE_PROFILE_DIR", CliDir().c_str(), 1);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which the child holds in its own copy until exec
    // replaces the process. execvp needs the closing null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise be run or written twice.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child by itself, not a sum over all children so far. A child
  // ended by a signal returns here with ran still false.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = WEXITSTATUS(status);
  run.ran = run.exitCode != 126 && run.exitCode != 127;
  // Whole seconds and microseconds are summed apart: 1 s + 2 s and 700,000 us + 600,000 us make
  // 4.3 s.
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  // Linux reports ru_maxrss in kilobytes, so 51,200 becomes 50 MB.
  run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::ifstream in(out);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// Also writes the log setting that Run points the child to, so it has to be called before the
// first Run. Both streams are temporaries, closed and flushed at the end of their statements.
std::string DrivesFile(const std::string& name, const std::string& disc) {
  std::ofstream(CliDir() / "log-setting", std::ios::trunc) << "Normal\n";
  const fs::path path = CliDir() / (name + ".drives");
  std::ofstream(path, std::ios::trunc) << "[drive]\ndisc = " << disc << "\n";
  return path.string();
}

// A CUE/BIN image of noise tracks of the given lengths in sectors.
fs::path NoiseImage(const std::string& name, const std::vector<uint32_t>& tracks) {
  const fs::path cue = CliDir() / (name + ".cue");
  const fs::path bin = CliDir() / (name + ".bin");
  uint64_t total = 0;
  for (uint32_t t : tracks) total += t;
  std::error_code ec;
  // For a missing file this overload returns the largest value instead of throwing, which never
  // equals the total, so the image gets written. Only the size is compared: a file of the right
  // length is reused whatever it holds.
  if (fs::file_size(bin, ec) != total * sim::kSectorBytes) {
    std::ofstream out(bin, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> sector(sim::kSectorBytes);
    const sim::Signal signal = sim::Noise(17);
    for (uint64_t s = 0; s < total; ++s) {
      // The position runs over the whole image and not per track, so the noise continues across
      // track boundaries.
      signal.Fill(s * sim::kSamplesPerSector, sim::kSamplesPerSector, sector.data());
      out.write(reinterpret_cast<const char*>(sector.data()), sim::kSectorBytes);
    }
  }
  std::ofstream text(cue, std::ios::trunc);
  text << "FILE \"" << bin.filename().string() << "\" BINARY\n";
  uint64_t at = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    char line[80];
    // The start sector as minutes, seconds and frames, 75 frames to the second and 4500 to the
    // minute. For tracks of 3000, 2250 and 3750 sectors the third starts at 5250, written
    // 01:10:00.
    std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %02llu:%02llu:%02llu\n",
                  i + 1, static_cast<unsigned long long>(at / 4500),
                  static_cast<unsigned long long>(at / 75 % 60),
                  static_cast<unsigned long long>(at % 75));
    text << line;
    at += tracks[i];
  }
  return cue;
}

// "out" is relative to the folder Run enters, the same one the benchmarks empty around their rips.
std::vector<std::string> Rip(std::vector<std::string> more) {
  std::vector<std::string> args = {RIPVANE_CLI, "rip", "--spin-up", "0", "-o", "out"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The child's whole output goes to stderr, while the state gets only a short message that ends up
// in the table's results. Callers return on true, before setting any counter.
bool Failed(benchmark::State& state, const ProcessRun& run, const char* what) {
  if (run.ran && run.exitCode == 0) return false;
  std::fprintf(stderr, "bench: %s: exit %d\n%s\n", what, run.exitCode, run.output.c_str());
  state.SkipWithError((std::string(what) + " failed").c_str());
  return true;
}

void EndToEnd(benchmark::State& state) {
  const fs::path cue = NoiseImage("ten", {10 * 60 * 75});
  const std::string drives = DrivesFile("ten", cue.string());
  // Declared outside the loop because the counters are set from them after it.
  ProcessRun ours, peer;
  for (auto _ : state) {
    fs::remove_all(CliDir() / "out");
    ours = Run(Rip({"-p", "secure", "--speed", "64", "--no-accuraterip"}), drives);
    fs::remove_all(CliDir() / "out");
    peer = Run({"cd-paranoia", "-d", cue.filename().string(), "-r", "--", "1"}, drives);
    fs::remove(CliDir() / "cdda.raw");
    // Reports the child's CPU as the iteration time; the bench process itself mostly waits, so its
    // own time would say little.
    state.SetIterationTime(ours.cpuSeconds);
  }
  if (Failed(state, ours, "ripvane rip -p secure") || Failed(state, peer, "cd-paranoia -r")) return;
  state.counters["cpu_s"] = ours.cpuSeconds;
  state.counters["peer_cpu_s"] = peer.cpuSeconds;
  state.counters["ratio"] = peer.cpuSeconds > 0 ? ours.cpuSeconds / peer.cpuSeconds : 0;
  state.counters["peak_rss_mb"] = ours.peakRssMb;
}

void Memory(benchmark::State& state, const std::string& length) {
  const std::string drives = DrivesFile("memory", "gen:audio " + length + " noise 7");
  ProcessRun run;
  for (auto _ : state) {
    fs::remove_all(CliDir() / "out");
    run = Run(Rip({"-p", "burst", "--speed", "64", "--no-accuraterip"}), drives);
    state.SetIterationTime(run.cpuSeconds);
  }
  fs::remove_all(CliDir() / "out");
  if (Failed(state, run, "ripvane rip -p burst")) return;
  state.counters["peak_rss_mb"] = run.peakRssMb;
  // The newline in front makes the heading count only at the start of a line, not inside other
  // output.
  state.counters["summary"] = run.output.find("\ntrack  audio") != std::string::npos;
}

void AccurateVersusSecure(benchmark::State& state) {
  const fs::path cue = NoiseImage("accurate", {40 * 75, 30 * 75, 50 * 75});
  const std::string drives = DrivesFile("accurate", cue.string());
  const fs::path entries = CliDir() / "accuraterip";
  // Emptied first, so the server can only offer entries the script writes for the present image.
  fs::remove_all(entries);
  const std::string script = std::string("python3 ") + RIPVANE_SOURCE_DIR +
                             "/scripts/accuraterip-entry '" + cue.string() + "' '" +
                             entries.string() + "' >/dev/null";
  if (std::system(script.c_str()) != 0) {
    state.SkipWithError("scripts/accuraterip-entry failed");
    return;
  }
  cddb::testing::AccurateRipTestServer server(entries.string());
  if (!server.Start()) {
    state.SkipWithError("the AccurateRip test server did not start");
    return;
  }
  // Read after Start has succeeded, then handed to the rip, which runs in another process and
  // reaches the server over loopback.
  const std::string port = std::to_string(server.Port());
  ProcessRun accurate, secure;
  for (auto _ : state) {
    fs::remove_all(CliDir() / "out");
    // Unlike the other benchmarks, neither rip here is given --speed 64.
    accurate =
        Run(Rip({"--ar-server", "127.0.0.1", "--ar-port", port, "--require-accurate"}), drives);
    fs::remove_all(CliDir() / "out");
    secure = Run(Rip({"-p", "secure", "--no-accuraterip"}), drives);
    state.SetIterationTime(accurate.wallSeconds);
  }
  server.Stop();
  fs::remove_all(CliDir() / "out");
  if (Failed(state, accurate, "ripvane rip (accurate)") ||
      Failed(state, secure, "ripvane rip -p secure")) {
    return;
  }
  state.counters["accurate_s"] = accurate.wallSeconds;
  state.counters["secure_s"] = secure.wallSeconds;
  state.counters["ratio"] = secure.wallSeconds > 0 ? accurate.wallSeconds / secure.wallSeconds : 0;
  // Rests on the wording of the program's output: no mention of "again with", and at least one
  // confidence line. Changing either message there changes this flag.
  state.counters["one_pass"] =
      accurate.output.find("again with") == std::string::npos &&
      accurate.output.find("accurately ripped (confidence") != std::string::npos;
}

// The constant exists only so that its initialiser runs before main and registers the benchmarks.
[[maybe_unused]] const bool registered = [] {
  // One iteration, since each is whole process runs, and manual time, so that the value given to
  // SetIterationTime is the one reported.
  benchmark::RegisterBenchmark("cli/rip SECURE vs cd-paranoia/10 min", EndToEnd)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (const char* length : {"1:00:00", "74:00:00"}) {
    const std::string l = length;
    // Cutting the last six characters turns "74:00:00" into "74", giving the name the table looks
    // up. The lambda copies the length, as it runs long after this loop has ended.
    benchmark::RegisterBenchmark(("cli/memory/" + l.substr(0, l.size() - 6) + " min").c_str(),
                                 [l](benchmark::State& s) { Memory(s, l); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("cli/accurate vs secure/2 min", AccurateVersusSecure)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace bench
