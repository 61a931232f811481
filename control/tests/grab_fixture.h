#pragma once
// What the tests of the track reader and the grabs to file build a control on: the real disc
// layer over a virtual drive on an in-process ASPI bus, the virtual clock, memory files, and
// the disc's own bytes to compare the grabbed audio with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/tests/control_fixture.h"
#include "disc/disc_layer.h"
#include "grab/tests/layer_support.h"
#include "mmc/mmc.h"
#include "platform/testing/test_platform.h"
#include "sim/aspi_front_end.h"
#include "sim/aspi_provider.h"
#include "sim/disc.h"
#include "sim/testing/virtual_bus_rig.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace control {

// The clock and the files as a CloseTrack on another thread may use them while a ReadTrack
// runs: the virtual ones, one caller at a time.
class LockedClock final : public platform::Clock {
 public:
  explicit LockedClock(platform::VirtualClock& inner) : inner_(inner) {}
  uint32_t TickCount() override {
    std::lock_guard lock(mutex_);
    return inner_.TickCount();
  }
  void Sleep(uint32_t ms) override {
    std::lock_guard lock(mutex_);
    inner_.Sleep(ms);
  }

 private:
  platform::VirtualClock& inner_;
  std::mutex mutex_;
};

class LockedFiles final : public platform::Files {
 public:
  explicit LockedFiles(platform::MemoryFiles& inner) : inner_(inner) {}
  platform::FileHandle CreateExclusive(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return inner_.CreateExclusive(path);
  }
  bool Write(platform::FileHandle file, const void* bytes, size_t count) override {
    std::lock_guard lock(mutex_);
    return inner_.Write(file, bytes, count);
  }
  bool Flush(platform::FileHandle file) override {
    std::lock_guard lock(mutex_);
    return inner_.Flush(file);
  }
  bool Seek(platform::FileHandle file, uint64_t offset) override {
    std::lock_guard lock(mutex_);
    return inner_.Seek(file, offset);
  }
  bool Truncate(platform::FileHandle file, uint64_t size) override {
    std::lock_guard lock(mutex_);
    return inner_.Truncate(file, size);
  }
  void Close(platform::FileHandle file) override {
    std::lock_guard lock(mutex_);
    inner_.Close(file);
  }

 private:
  platform::MemoryFiles& inner_;
  std::mutex mutex_;
};

class GrabControlTest : public ::testing::Test, protected platform::testing::TestPlatform {
 protected:
  GrabControlTest() : TestPlatform(std::string("Normal")) {}
  ~GrabControlTest() override {
    control_.reset();
    layer_.reset();
    rig.Withdraw();
  }

  // A drive with `disc` in it, and a control whose RefreshCD has built the track table.
  void Start(std::shared_ptr<const sim::Disc> disc,
             sim::Personality personality = sim::Personality::Modern()) {
    disc_ = disc;
    drive = rig.InstallDrive(lockedClock, std::move(disc), std::move(personality));
    control_ = std::make_unique<RipvaneControl>(
        ControlServices{platform, discOverride ? *discOverride : *layer_, monitor}, &sinks);
    c().RefreshCD();
    ASSERT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
    sinks.fired.clear();
  }
  // One audio track of `sectors` sectors of a ramp, which no overlap search can mistake.
  void StartWithTrack(uint32_t sectors) {
    Start(sim::DiscBuilder().Audio(sim::Ramp(7), sectors).Build());
  }
  // Sets a preset as the host does; the pause before the new handle is the preset's own.
  void Preset(int32_t preset) { c().put_grabModePreset(preset); }

  // The disc's bytes of [first, first + sectors).
  std::string DiscBytes(uint32_t first, uint32_t sectors) const {
    return grab::testing::DiscBytes(*disc_, first, sectors);
  }
  // Samples as bytes, as a file would hold them.
  static std::string AsBytes(const std::vector<int16_t>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  }
  std::vector<int32_t> Fired(EventId id) const {
    std::vector<int32_t> values;
    for (const auto& f : sinks.fired) {
      if (f.id == id) values.push_back(f.argument.value);
    }
    return values;
  }
  size_t CountFired(EventId id) const { return Fired(id).size(); }
  // The command blocks the drive was sent with this opcode.
  std::vector<sim::CommandRecord> Commands(uint8_t opcode) const {
    std::vector<sim::CommandRecord> out;
    for (const auto& record : drive->CommandLog()) {
      if (record.Opcode() == opcode) out.push_back(record);
    }
    return out;
  }
  // The start sector and count of every READ CD the drive was sent.
  struct AudioRead {
    uint32_t lba;
    uint32_t count;
    bool operator==(const AudioRead&) const = default;
  };
  std::vector<AudioRead> AudioReads() const {
    std::vector<AudioRead> reads;
    for (const auto& r : Commands(mmc::kReadCd)) {
      reads.push_back({grab::testing::ReadCdStart(r), r.cdb[8]});
    }
    return reads;
  }
  std::vector<std::string> LogLines() const { return LogFileLines(files); }
  void MarkLog() { logMark_ = LogLines().size(); }
  std::vector<std::string> LogLinesSinceMark() const {
    const auto lines = LogLines();
    return {lines.begin() + static_cast<long>(std::min(logMark_, lines.size())), lines.end()};
  }
  // Index of the first line since the mark equal to `line`; -1 when there is none.
  int LineSinceMark(const std::string& line) const {
    const auto lines = LogLinesSinceMark();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == line) return static_cast<int>(i);
    }
    return -1;
  }
  size_t logMark_ = 0;
  RipvaneControl& c() { return *control_; }

  LockedClock lockedClock{clock};
  LockedFiles lockedFiles{files};
  sim::VirtualVolumes volumes;
  FakeCdAudio cdAudio;
  platform::Platform platform =
      Wire(volumes, {.clock = &lockedClock, .files = &lockedFiles, .cdAudio = &cdAudio});
  std::unique_ptr<disc::DiscLayer> layer_ = std::make_unique<disc::DiscLayer>(platform);
  // What the control is built on instead of the layer, when a test sets it before Start.
  disc::DiscAccess* discOverride = nullptr;
  MediaMonitorPointer monitor;
  RecordingSinks sinks;
  std::shared_ptr<sim::VirtualDrive> drive;
  std::shared_ptr<const sim::Disc> disc_;
  std::unique_ptr<RipvaneControl> control_;
  sim::testing::VirtualBusRig rig{&events, libraries};
};

// The little-endian 32-bit value at `offset`.
inline uint32_t Le32(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

}  // namespace control
