/*
 * Runs grabs of a virtual disc through the real control inside this process and measures them.
 * Each entry function builds a platform around a clock that only counts, plugs a virtual drive
 * into the process-wide ASPI front end, works a control over it and takes the front end down
 * again. GrabToWav takes readings on both sides of the grab call and afterwards compares the WAV
 * with the disc. DriveHeapOverGrabs leaves the drive's heap counted and compares live bytes
 * between runs. The front end and the heap counters belong to the whole process, so two of these
 * calls must not overlap.
 */
#include "bench/grab_rig.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/heap_meter.h"
#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "disc/disc_layer.h"
#include "platform/fake_timers.h"
#include "platform/libraries.h"
#include "platform/log_setting.h"
#include "platform/platform.h"
#include "sim/aspi_front_end.h"
#include "sim/aspi_provider.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace bench {
namespace {

// Time moves only by the waits the control asks for; the total is the grab's floor.
class WaitingClock final : public platform::Clock {
 public:
  uint32_t TickCount() override { return now_; }
  // Returns at once, moving the tick count and the total together: Sleep(250) on a new clock gives
  // tick 1250 and 250 ms waited. Code that polls TickCount without sleeping would see no time
  // pass.
  void Sleep(uint32_t milliseconds) override {
    now_ += milliseconds;
    waited_ += milliseconds;
  }
  uint64_t Waited() const { return waited_; }

 private:
  uint32_t now_ = 1000;
  // Kept apart from now_ and in 64 bits, so the total stays right when the 32-bit tick count
  // wraps.
  uint64_t waited_ = 0;
};

// CPU time of the calling thread alone, so work done meanwhile by other threads is not charged to
// the drive.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The drive as the host sees it from outside: what it holds to answer is not the host's memory,
// and the time it takes to answer is the hardware's, not the host's; both are kept apart.
class UnmeteredDrive final : public sim::ScsiTarget {
 public:
  explicit UnmeteredDrive(std::shared_ptr<sim::ScsiTarget> drive) : drive_(std::move(drive)) {}
  sim::ScsiOutcome Execute(const sim::ScsiCommand& command) override {
    // Blocks allocated while the pause lives are marked uncounted, the outcome's own included, so
    // their release after this call leaves the live figure alone as well.
    MeterPause pause;
    const double before = ThreadCpuSeconds();
    sim::ScsiOutcome outcome = drive_->Execute(command);
    // Adds up over every command since the drive was made, those before the measured grab too; a
    // reader has to take a difference.
    seconds += ThreadCpuSeconds() - before;
    return outcome;
  }
  bool TakeMediaChanged() override {
    MeterPause pause;
    return drive_->TakeMediaChanged();
  }

  double seconds = 0;

 private:
  std::shared_ptr<sim::ScsiTarget> drive_;
};

// Drops every event, so the figures hold no cost of a host's handlers.
class NoSinks final : public control::EventSinks {
 public:
  void Fire(control::EventId, const control::EventArgument&) override {}
};

// Covers all threads, user and kernel time together, so a grab that hands work to another thread
// is still charged in full.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The kernel's share of the process CPU time, from a separate source with its own microsecond
// scale.
double SystemSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
}

// One file in memory: what the grab writes, where it seeks. Its storage is made and touched up
// front, like a page cache that is already there, so that neither growing it nor the first
// touch of its pages is charged to the grab; and it is the file's, not the grab's heap.
class MemoryFile final : public platform::Files {
 public:
  explicit MemoryFile(size_t expected) {
    MeterPause pause;
    // Writing the zeros is what touches the pages; reserving the room alone would leave the first
    // touch to the grab.
    bytes_.assign(expected, 0);
  }
  platform::FileHandle CreateExclusive(const std::string&) override {
    // One file at a time, whatever its name. After Close the create succeeds again and starts from
    // size zero, which lets one MemoryFile serve many grabs under the same name.
    if (open_) return platform::kInvalidFile;
    open_ = true;
    size_ = position_ = 0;
    return 1;
  }
  bool Write(platform::FileHandle file, const void* bytes, size_t count) override {
    if (!open_ || file != 1) return false;
    // Reached only when a write runs past the room made up front; the growth is then kept out of
    // the heap figure too.
    if (bytes_.size() < position_ + count) {
      MeterPause pause;
      bytes_.resize(position_ + count);
    }
    std::memcpy(bytes_.data() + position_, bytes, count);
    position_ += count;
    // Going back to rewrite the header must not shorten the file, so the size is the furthest byte
    // written: after 4750 bytes, a seek to 0 and a write of 46, it stays 4750.
    size_ = std::max(size_, position_);
    return true;
  }
  bool Flush(platform::FileHandle file) override { return open_ && file == 1; }
  bool Seek(platform::FileHandle file, uint64_t offset) override {
    if (!open_ || file != 1) return false;
    position_ = static_cast<size_t>(offset);
    return true;
  }
  // Only the open mark goes; bytes and size stay for CheckWavBytes to read after the control has
  // closed the file.
  void Close(platform::FileHandle) override { open_ = false; }
  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return size_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t size_ = 0;
  size_t position_ = 0;
  bool open_ = false;
};

// Reads a little-endian number byte by byte, so p needs no alignment: 60 12 00 00 in hex gives
// 0x1260, or 4704. The bytes are widened first, because shifting a promoted int by 24 could reach
// its sign bit.
uint32_t Le32(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Checks a WAV file of `size` bytes, read through `read`, against the disc sector by sector.
template <class Read>
void CheckWav(uint64_t size, Read&& read, const sim::Disc& disc, uint32_t firstSector,
              GrabOutcome& out) {
  uint8_t header[46] = {};
  // A missing or short file leaves the outcome's defaults: no sectors, sizes not matching, not
  // exact.
  if (size < sizeof header || !read(0, sizeof header, header)) return;
  const uint32_t dataBytes = Le32(header + 42);
  // The layout expected is a 46-byte header with the data chunk's name at 38 and its length at 42.
  // RIFF counts what follows its own first 8 bytes, so 4704 bytes of audio need a file of 4750, a
  // RIFF size of 4742 and a data size of 4704.
  out.wavSizesMatch = std::memcmp(header, "RIFF", 4) == 0 && Le32(header + 4) == size - 8 &&
                      std::memcmp(header + 38, "data", 4) == 0 && dataBytes == size - 46;
  out.sectors = dataBytes / sim::kSectorBytes;
  std::vector<uint8_t> got(sim::kSectorBytes), want(sim::kSectorBytes);
  // The division above drops a partial last sector, so a remainder must rule out an exact match
  // here.
  bool exact = out.wavSizesMatch && dataBytes % sim::kSectorBytes == 0;
  // Stops at the first sector that differs or cannot be read. With no audio at all the loop does
  // not run and exact rests on the sizes alone, so read it together with sectors.
  for (uint64_t s = 0; exact && s < out.sectors; ++s) {
    exact = read(46 + s * sim::kSectorBytes, sim::kSectorBytes, got.data());
    disc.ReadRaw(firstSector + static_cast<uint32_t>(s), want.data());
    exact = exact && got == want;
  }
  out.exact = exact;
}

void CheckWavFile(const std::string& path, const sim::Disc& disc, uint32_t firstSector,
                  GrabOutcome& out) {
  // Opened at its end, so that tellg gives the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return;
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  CheckWav(
      size,
      [&](uint64_t offset, size_t n, uint8_t* to) {
        in.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(
            in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n)));
      },
      disc, firstSector, out);
}

void CheckWavBytes(const MemoryFile& file, const sim::Disc& disc, uint32_t firstSector,
                   GrabOutcome& out) {
  CheckWav(
      file.Size(),
      [&](uint64_t offset, size_t n, uint8_t* to) {
        // The bound is the size written, not the buffer's, which may be longer because it was made
        // for the whole track.
        if (offset + n > file.Size()) return false;
        std::memcpy(to, file.Data() + offset, n);
        return true;
      },
      disc, firstSector, out);
}

}  // namespace

DriveMemory DriveHeapOverGrabs(std::shared_ptr<const sim::Disc> disc, int32_t trackNum, int grabs) {
  DriveMemory out;
  const sim::Track* track = disc->FindTrack(trackNum);
  if (track == nullptr) return out;
  // Room for the header and the whole track, so the buffer need not grow between the runs.
  MemoryFile memory(46 + size_t{track->length} * sim::kSectorBytes);
  WaitingClock clock;
  platform::InProcessLibraries libraries;
  platform::FixedLogSetting logSetting{std::nullopt};
  sim::VirtualVolumes volumes;
  platform::FakeTimers timers;
  platform::Platform platform{clock,
                              memory,
                              logSetting,
                              libraries,
                              volumes,
                              platform::SystemSystemInfo(),
                              platform::SystemCompletionEvents(),
                              timers};
  // The drive is metered here, and only the drive: the control's own heap is back where it
  // was after every grab.
  auto drive = std::make_shared<sim::VirtualDrive>(sim::Personality::Modern(), clock);
  // Unlike in GrabToWav, the drive goes on the bus without the UnmeteredDrive wrapper, so what it
  // allocates shows in the live figure.
  drive->LoadAtPowerOn(disc);
  sim::VirtualBus bus;
  bus.devices.push_back({0, 1, 0, drive});
  sim::SetProcessAspiFrontEnd(std::make_shared<sim::AspiFrontEnd>(std::move(bus)));
  sim::RegisterAspiProvider(libraries);
  {
    disc::DiscLayer layer(platform);
    control::MediaMonitorPointer monitor;
    NoSinks sinks;
    control::RipvaneControl c(control::ControlServices{platform, layer, monitor}, &sinks);
    c.RefreshCD();
    c.put_grabModePreset(control::BURST);
    c.put_driveSpinUpTime(0);
    c.put_trackNum(trackNum);
    int32_t unused = 0;
    // The warm-up grab: what is allocated once and then kept must not count as growth of the first
    // run.
    c.GrabTrackToWav("drive", &unused);
    const int64_t start = Heap().live;
    for (int i = 0; i < grabs; ++i) c.GrabTrackToWav("drive", &unused);
    const int64_t middle = Heap().live;
    for (int i = 0; i < grabs; ++i) c.GrabTrackToWav("drive", &unused);
    // Live bytes, not peaks: if 300 bytes stay behind in the first run and none in the second, the
    // result is 300 and 0.
    out.firstBytes = middle - start;
    out.secondBytes = Heap().live - middle;
  }
  // The front end outlives this function unless cleared, and its drive was built with the local
  // clock. The control is already gone by now, as its scope has closed.
  sim::SetProcessAspiFrontEnd(nullptr);
  return out;
}

GrabOutcome GrabToWav(std::shared_ptr<const sim::Disc> disc, int32_t preset, int32_t trackNum,
                      const std::string& fileBase, Sink sink, const GrabOptions& options) {
  GrabOutcome out;
  const sim::Track* track = disc->FindTrack(trackNum);
  // An unknown track, or a grab into a real file, gets an empty buffer. The grab is still made for
  // an unknown track, so that lastError carries the control's answer.
  MemoryFile memory(sink == Sink::Memory && track ? 46 + size_t{track->length} * sim::kSectorBytes
                                                  : 0);
  platform::Files& files =
      sink == Sink::Memory ? static_cast<platform::Files&>(memory) : platform::SystemFiles();
  WaitingClock clock;
  platform::InProcessLibraries libraries;
  platform::FixedLogSetting logSetting{std::nullopt};  // the installation's default: no log
  sim::VirtualVolumes volumes;  // none: the pass-through variant finds nothing and gives way
  platform::FakeTimers timers;
  platform::Platform platform{clock,
                              files,
                              logSetting,
                              libraries,
                              volumes,
                              platform::SystemSystemInfo(),
                              platform::SystemCompletionEvents(),
                              timers};
  // Declared outside the block so that its seconds can be read around the grab.
  std::shared_ptr<UnmeteredDrive> unmetered;
  {
    // Set-up blocks are marked uncounted, so one that is released during the grab does not pull
    // the live figure down.
    MeterPause pause;
    auto drive = std::make_shared<sim::VirtualDrive>(sim::Personality::Modern(), clock);
    drive->LoadAtPowerOn(disc);
    drive->SetReadOffset(options.readOffset);
    unmetered = std::make_shared<UnmeteredDrive>(drive);
    sim::VirtualBus bus;
    bus.devices.push_back({0, 1, 0, unmetered});
    sim::SetProcessAspiFrontEnd(std::make_shared<sim::AspiFrontEnd>(std::move(bus)));
    sim::RegisterAspiProvider(libraries);
  }
  {
    disc::DiscLayer layer(platform);
    control::MediaMonitorPointer monitor;
    NoSinks sinks;
    control::RipvaneControl c(control::ControlServices{platform, layer, monitor}, &sinks);
    c.RefreshCD();
    c.put_grabModePreset(preset);
    c.put_trackNum(trackNum);
    // Applied after the preset, so the options have the last word.
    if (options.wholeTrack) c.put_wholeTrack(contract::kVariantTrue);
    // The same offset the drive was given; the comparison with the disc holds only when both sides
    // agree.
    c.put_readOffset(options.readOffset);

    const uint64_t waitedBefore = clock.Waited();
    // The peak restarts at the live figure read next, so their difference is the grab's own: 5 MB
    // live and a peak of 7 MB give 2 MB.
    ResetHeapPeak();
    const int64_t liveBefore = Heap().live;
    const double cpuBefore = ProcessCpuSeconds();
    const double systemBefore = SystemSeconds();
    const double driveBefore = unmetered->seconds;
    // Taken last and read first, so the real time encloses little more than the call itself.
    const auto realBefore = std::chrono::steady_clock::now();
    int32_t unused = 0;
    c.GrabTrackToWav(fileBase, &unused);
    out.realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realBefore).count();
    out.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    out.systemSeconds = SystemSeconds() - systemBefore;
    // RefreshCD and the settings may have sent commands already, hence the difference.
    out.driveSeconds = unmetered->seconds - driveBefore;
    out.heapPeakBytes = Heap().peak - liveBefore;
    out.waitedMs = clock.Waited() - waitedBefore;
    // Has to be read while the control still exists, and after the figures so that it adds nothing
    // to them.
    c.get_LastErrorNum(&out.lastError);
  }
  sim::SetProcessAspiFrontEnd(nullptr);
  // The comparison starts at the track's first sector, and runs after the readings, so its own
  // cost is in none of them.
  const uint32_t first = track ? track->start : 0;
  if (sink == Sink::Memory) {
    CheckWavBytes(memory, *disc, first, out);
  } else {
    CheckWavFile(fileBase + ".wav", *disc, first, out);
  }
  return out;
}

}  // namespace bench
