// Whole grabs: each preset over a generated 10-minute track, the heap of a 1-minute and a
// 70-minute grab, the virtual drive's own heap over 200 grabs in one drive, and a SECURE grab of a
// CUE/BIN image beside the peer's full-paranoia read of the same image. One grab per benchmark: the
// figures come from the grab itself (process CPU time, the control's waits on its clock), not from
// repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/grab_rig.h"
#include "contract/contract_constants.h"
#include "sim/disc.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = RIPVANE_BENCH_DIR;
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A generated disc of one noise track, in the text a drives file's "gen:" disc holds.
std::shared_ptr<const sim::Disc> NoiseDisc(const std::string& length) {
  std::string error;
  auto disc = sim::ParseDiscDescription("audio " + length + " noise 7", &error);
  if (!disc) std::fprintf(stderr, "bench: generated disc: %s\n", error.c_str());
  return disc;
}

void SetOutcome(benchmark::State& state, const GrabOutcome& g) {
  const double sectors = g.sectors ? static_cast<double>(g.sectors) : 1.0;
  state.counters["cpu_us_per_sector"] = g.cpuSeconds * 1e6 / sectors;
  state.counters["system_us_per_sector"] = g.systemSeconds * 1e6 / sectors;
  state.counters["drive_us_per_sector"] = g.driveSeconds * 1e6 / sectors;
  state.counters["floor_s"] = static_cast<double>(g.waitedMs) / 1000.0;
  // A real grab waits at least the floor and at most the floor plus all the work it did.
  state.counters["wall_over_floor"] =
      g.waitedMs ? (static_cast<double>(g.waitedMs) / 1000.0 + g.realSeconds) /
                       (static_cast<double>(g.waitedMs) / 1000.0)
                 : 0;
  state.counters["sectors"] = static_cast<double>(g.sectors);
  state.counters["exact"] = g.exact && g.wavSizesMatch && g.lastError == contract::NOERRORS;
  state.counters["heap_mb"] = static_cast<double>(g.heapPeakBytes) / (1024.0 * 1024.0);
  state.SetIterationTime(g.cpuSeconds);
}

void Grab(benchmark::State& state, int32_t preset, const std::string& length) {
  auto disc = NoiseDisc(length);
  if (!disc) {
    state.SkipWithError("no disc");
    return;
  }
  const std::string base = (WorkDir() / "grab").string();
  GrabOutcome g;
  for (auto _ : state) g = GrabToWav(disc, preset, 1, base);
  fs::remove(base + ".wav");
  SetOutcome(state, g);
}

// ---- whole, offset-corrected grabs beside the default ----

// The middle one of three noise tracks, grabbed as today and whole from a drive with a read
// offset corrected by the control, in one run: the cost of the correction per sector.
void WholeWithOffset(benchmark::State& state, int32_t preset) {
  std::string error;
  auto disc = sim::ParseDiscDescription(
      "audio 0:30:00 noise 5 | audio 10:00:00 noise 7 | audio 0:30:00 noise 9", &error);
  if (!disc) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string base = (WorkDir() / "whole").string();
  GrabOutcome plain, corrected;
  for (auto _ : state) {
    plain = GrabToWav(disc, preset, 2, base, Sink::Memory);
    corrected = GrabToWav(disc, preset, 2, base, Sink::Memory, GrabOptions{true, -1164});
  }
  SetOutcome(state, corrected);
  const auto perSector = [](const GrabOutcome& g) {
    return g.sectors ? (g.cpuSeconds - g.driveSeconds) * 1e6 / static_cast<double>(g.sectors) : 0;
  };
  state.counters["default_cpu_us_per_sector"] = perSector(plain);
  state.counters["default_sectors"] = static_cast<double>(plain.sectors);
  state.counters["ratio"] = perSector(plain) > 0 ? perSector(corrected) / perSector(plain) : 0;
}

// ---- the peer ----

constexpr uint32_t kPeerSectors = 10 * 60 * 75;

fs::path PeerImage() {
  const fs::path cue = WorkDir() / "peer.cue";
  const fs::path bin = WorkDir() / "peer.bin";
  std::error_code ec;
  if (fs::file_size(bin, ec) != uint64_t{kPeerSectors} * sim::kSectorBytes) {
    std::ofstream out(bin, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> sector(sim::kSectorBytes);
    const sim::Signal signal = sim::Noise(11);
    for (uint32_t s = 0; s < kPeerSectors; ++s) {
      signal.Fill(uint64_t{s} * sim::kSamplesPerSector, sim::kSamplesPerSector, sector.data());
      out.write(reinterpret_cast<const char*>(sector.data()), sim::kSectorBytes);
    }
  }
  std::ofstream(cue, std::ios::trunc) << "FILE \"peer.bin\" BINARY\n"
                                         "  TRACK 01 AUDIO\n"
                                         "    INDEX 01 00:00:00\n";
  return cue;
}

struct PeerRun {
  bool ran = false;
  double cpuSeconds = 0;
  bool exact = false;
};

// The peer's raw output against the image: the same samples, in the image's byte order or
// swapped (with -r the peer chooses the byte order from what the samples look like, and on
// noise it may take the image's little-endian samples for big-endian ones).
bool SameAudio(const fs::path& output, const fs::path& image) {
  std::error_code ec;
  if (fs::file_size(output, ec) != fs::file_size(image, ec) || ec) return false;
  std::ifstream a(output, std::ios::binary), b(image, std::ios::binary);
  std::vector<char> x(1 << 16), y(1 << 16);
  bool same = true, swapped = true;
  while (a && b && (same || swapped)) {
    a.read(x.data(), static_cast<std::streamsize>(x.size()));
    b.read(y.data(), static_cast<std::streamsize>(y.size()));
    const size_t n = static_cast<size_t>(a.gcount());
    if (n != static_cast<size_t>(b.gcount())) return false;
    for (size_t i = 0; i < n; ++i) {
      same = same && x[i] == y[i];
      swapped = swapped && x[i] == y[i ^ 1];
    }
  }
  return same || swapped;
}

// cd-paranoia's full-paranoia read of track 1 to cdda.raw in the work folder; its CPU time is
// the child's, as the system accounts it.
PeerRun RunPeer(const fs::path& cue) {
  PeerRun run;
  const fs::path raw = WorkDir() / "cdda.raw";
  fs::remove(raw);
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(WorkDir().c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    const std::string image = cue.filename().string();
    execlp("cd-paranoia", "cd-paranoia", "-d", image.c_str(), "-r", "--", "1",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return run;
  run.ran = true;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.exact = SameAudio(raw, WorkDir() / "peer.bin");
  fs::remove(raw);
  return run;
}

void Peer(benchmark::State& state) {
  const fs::path cue = PeerImage();
  std::string error;
  auto disc = sim::LoadCueSheet(cue.string(), &error);
  if (!disc) {
    state.SkipWithError(("image: " + error).c_str());
    return;
  }
  const std::string base = (WorkDir() / "peer-grab").string();
  GrabOutcome ours;
  PeerRun peer;
  for (auto _ : state) {
    ours = GrabToWav(disc, contract::SECURE, 1, base, Sink::Memory);
    peer = RunPeer(cue);
  }
  fs::remove(base + ".wav");
  SetOutcome(state, ours);
  if (!peer.ran) {
    state.SkipWithError("cd-paranoia did not run (is it installed?)");
    return;
  }
  const double peerPerSector = peer.cpuSeconds * 1e6 / kPeerSectors;
  state.counters["peer_cpu_us_per_sector"] = peerPerSector;
  state.counters["peer_exact"] = peer.exact;
  // The virtual drive stands in for the hardware, which a real grab does not pay for in CPU;
  // the peer's own image reading is its drive, and stays in its figure.
  const double total = state.counters["cpu_us_per_sector"].value;
  const double drive = state.counters["drive_us_per_sector"].value;
  state.counters["ratio"] = peerPerSector > 0 ? (total - drive) / peerPerSector : 0;
  state.counters["ratio_with_drive"] = peerPerSector > 0 ? total / peerPerSector : 0;
}

const std::pair<const char*, int32_t> kPresets[] = {
    {"PLAY", contract::PLAY},     {"BURST", contract::BURST},       {"SYNCH", contract::SYNCH},
    {"SECURE", contract::SECURE}, {"PARANOID", contract::PARANOID},
};

[[maybe_unused]] const bool registered = [] {
  for (const auto& [name, preset] : kPresets) {
    const int32_t p = preset;
    benchmark::RegisterBenchmark((std::string("grab/") + name + "/10 min").c_str(),
                                 [p](benchmark::State& s) { Grab(s, p, "10:00:00"); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* length : {"1:00:00", "70:00:00"}) {
    const std::string l = length;
    benchmark::RegisterBenchmark(("memory/SECURE/" + l.substr(0, l.size() - 6) + " min").c_str(),
                                 [l](benchmark::State& s) { Grab(s, contract::SECURE, l); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& [name, preset] : {kPresets[1], kPresets[3]}) {
    const int32_t p = preset;
    benchmark::RegisterBenchmark(
        (std::string("whole/") + name + "/offset -1164 vs default/10 min").c_str(),
        [p](benchmark::State& s) { WholeWithOffset(s, p); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("peer/SECURE vs cd-paranoia/10 min", Peer)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "drive memory/100 grabs",
      [](benchmark::State& s) {
        auto disc = NoiseDisc("0:20:00");
        if (!disc) {
          s.SkipWithError("no disc");
          return;
        }
        DriveMemory m;
        for (auto _ : s) m = DriveHeapOverGrabs(disc, 1, 100);
        s.counters["first_mb"] = static_cast<double>(m.firstBytes) / (1024.0 * 1024.0);
        s.counters["second_mb"] = static_cast<double>(m.secondBytes) / (1024.0 * 1024.0);
      })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace bench
