#pragma once
// What the grab engine's tests drive it with: the real disc layer over a virtual drive on an
// in-process ASPI bus, on the virtual clock; a host that records what the engine tells the
// control; a timeline of the pauses, reads and retry events in the order they happened; and
// the presets as setting rows, so that a test table can name them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc_layer.h"
#include "grab/block_reader.h"
#include "grab/file_grab.h"
#include "grab/tests/layer_support.h"
#include "grab/track_reader.h"
#include "platform/fake_timers.h"
#include "platform/libraries.h"
#include "platform/log_setting.h"
#include "platform/memory_files.h"
#include "platform/platform.h"
#include "platform/system_info.h"
#include "platform/testing/test_platform.h"
#include "platform/virtual_clock.h"
#include "platform/virtual_completion_events.h"
#include "sim/aspi_front_end.h"
#include "sim/aspi_provider.h"
#include "sim/disc.h"
#include "sim/testing/virtual_bus_rig.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace grab::testing {

enum class Preset { Burst, Synch, Secure, Paranoid };

inline const char* Name(Preset p) {
  static const char* const kNames[] = {"BURST", "SYNCH", "SECURE", "PARANOID"};
  return kNames[static_cast<int>(p)];
}

// The read settings of a preset's row, with no safe mode, no spin-up and no retries.
inline ReadSettings SettingsOf(Preset preset) {
  struct Row {
    uint32_t n;
    uint8_t k, j;
    bool sync, flush;
    int32_t speed;
  };
  static const Row kRows[] = {{26, 0, 0, false, false, 32},
                              {26, 3, 1, true, false, 24},
                              {26, 13, 13, true, false, 16},
                              {6, 3, 3, true, true, 1}};
  const Row& row = kRows[static_cast<int>(preset)];
  ReadSettings s;
  s.framesPerRead = row.n;
  s.overlapFrames = row.k;
  s.compareFrames = row.j;
  s.synchronised = row.sync;
  s.flushBeforeEveryBlock = row.flush;
  s.driveSpeed = row.speed;
  s.retries = 0;
  return s;
}

// Everything the engine did, in order: "sleep 50", "read 26+26" (a read through the dispatch:
// start+count), "sync 13+26" (a read through the handle's command), "retry", "reload",
// "block 12" (GrabBlock).
using Timeline = std::vector<std::string>;

class TimelineClock final : public platform::Clock {
 public:
  TimelineClock(platform::VirtualClock& inner, Timeline& timeline)
      : inner_(inner), timeline_(timeline) {}
  uint32_t TickCount() override { return inner_.TickCount(); }
  void Sleep(uint32_t ms) override {
    timeline_.push_back("sleep " + std::to_string(ms));
    inner_.Sleep(ms);
  }

 private:
  platform::VirtualClock& inner_;
  Timeline& timeline_;
};

// The real layer, with the audio reads written into the timeline.
class TimelineDisc final : public ForwardingDisc {
 public:
  TimelineDisc(disc::DiscAccess& layer, Timeline& timeline)
      : ForwardingDisc(layer), timeline_(timeline) {}
  int ReadCDAudioLBA(disc::CdHandle h, disc::TrackBuffer* b) override {
    timeline_.push_back("read " + Where(*b));
    return ForwardingDisc::ReadCDAudioLBA(h, b);
  }
  int RunReadCommand(disc::CdHandle h, disc::TrackBuffer* b) override {
    timeline_.push_back("sync " + Where(*b));
    return ForwardingDisc::RunReadCommand(h, b);
  }

 private:
  static std::string Where(const disc::TrackBuffer& b) {
    return std::to_string(b.startSector) + "+" + std::to_string(b.frameCount);
  }
  Timeline& timeline_;
};

// The control's part, played over the layer with a handle of the settings' J and K.
class TestHost final : public GrabHost {
 public:
  TestHost(disc::DiscAccess& disc, platform::Clock& clock, Timeline& timeline)
      : disc_(disc), clock_(clock), timeline_(timeline) {}

  void Open(const ReadSettings& settings, uint8_t readType = disc::CDRT_ATAPI2) {
    request_.target = 1;
    request_.readType = readType;
    request_.compareFrames = settings.compareFrames;
    request_.overlapFrames = settings.overlapFrames;
    handle = disc_.OpenCdHandle(&request_);
  }

  void Reset() {
    handle = disc::kNoCdHandle;
    cancel = closed = reloadLeavesNoHandle = false;
    response = ErrorResponse::Skip;
    retries = 0;
    percents.clear();
    errors.clear();
    lastFailure = GrabFailure::None;
    onRetry = nullptr;
    onBlock = nullptr;
  }

  disc::CdHandle Handle() override { return handle; }
  void CheckScsiManager() override {}
  void ReloadScsiManager() override {
    timeline_.push_back("reload");
    disc_.CloseCdHandle(handle);
    disc_.ManageScsiManager(0, 1);
    clock_.Sleep(500);
    disc_.ManageScsiManager(1, 1);
    handle = reloadLeavesNoHandle ? disc::kNoCdHandle : disc_.OpenCdHandle(&request_);
  }
  bool CancelRequested() override { return cancel; }
  bool TrackClosed() override { return closed; }
  ErrorResponse ResponseToUnreadable() override { return response; }
  void GrabRetry() override {
    timeline_.push_back("retry");
    ++retries;
    if (onRetry) onRetry();
  }
  void GrabBlock(int32_t percent) override {
    timeline_.push_back("block " + std::to_string(percent));
    percents.push_back(percent);
    if (onBlock) onBlock();
  }
  void ReportFailure(GrabFailure failure) override {
    lastFailure = failure;
    errors.push_back(failure);
  }
  void SetLastFailure(GrabFailure failure) override { lastFailure = failure; }

  disc::CdHandle handle = disc::kNoCdHandle;
  bool cancel = false;
  bool closed = false;
  bool reloadLeavesNoHandle = false;
  ErrorResponse response = ErrorResponse::Skip;
  int retries = 0;
  std::vector<int32_t> percents;
  std::vector<GrabFailure> errors;
  GrabFailure lastFailure = GrabFailure::None;
  std::function<void()> onRetry;
  std::function<void()> onBlock;

 private:
  disc::DiscAccess& disc_;
  platform::Clock& clock_;
  Timeline& timeline_;
  disc::CdHandleRequest request_;
};

// A sink that keeps the bytes.
class MemorySink final : public SampleSink {
 public:
  bool Put(const uint8_t* bytes, uint32_t count) override {
    if (failAfter == 0) return false;
    if (failAfter > 0) --failAfter;
    data.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  std::string data;
  int failAfter = -1;  // puts that succeed before every one fails; -1: none fails
};

class EngineTest : public ::testing::Test, protected platform::testing::TestPlatform {
 protected:
  ~EngineTest() override {
    layer_.reset();
    rig.Withdraw();
  }

  // A drive with `disc` in it behind the loaded manager, and a handle of the settings' J, K.
  void Start(std::shared_ptr<const sim::Disc> disc, const ReadSettings& settings,
             sim::Personality personality = sim::Personality::Modern()) {
    // A table's next case starts afresh: handle closed, manager unloaded, host cleared.
    if (host.handle != disc::kNoCdHandle) layer_->CloseCdHandle(host.handle);
    if (loaded_) layer_->ManageScsiManager(0, 1);
    host.Reset();
    timeline.clear();
    disc_ = disc;
    drive = rig.InstallDrive(clock, std::move(disc), std::move(personality));
    ASSERT_EQ(layer_->ManageScsiManager(1, 1), 1);
    loaded_ = true;
    host.Open(settings);
    ASSERT_NE(host.handle, disc::kNoCdHandle);
    drive->ClearCommandLog();
  }
  // Tracks of a ramp: `lengths` in sectors, one after the other from sector 0.
  void StartWithTracks(std::vector<uint32_t> lengths, const ReadSettings& settings) {
    sim::DiscBuilder builder;
    for (uint32_t l : lengths) builder.Audio(sim::Ramp(7), l);
    Start(builder.Build(), settings);
  }

  std::unique_ptr<BlockReader> Blocks(const ReadSettings& settings,
                                      BlockProcedure procedure = BlockProcedure::FileGrab(0)) {
    auto blocks =
        std::make_unique<BlockReader>(timelineDisc, timelineClock, log, host, settings, procedure);
    blocks->periodStart = clock.TickCount();
    return blocks;
  }
  std::unique_ptr<TrackReader> Reader(const ReadSettings& settings, uint32_t first, uint32_t end) {
    return std::make_unique<TrackReader>(timelineDisc, timelineClock, log, host, settings, first,
                                         end);
  }
  // A file grab of [first, end) into memory.
  std::string GrabToMemory(const ReadSettings& settings, uint32_t first, uint32_t end,
                           GrabEnd* how = nullptr) {
    auto blocks = Blocks(settings);
    MemorySink sink;
    const GrabEnd result = RunFileGrab(*blocks, sink, first, end);
    if (how != nullptr) *how = result;
    return sink.data;
  }
  // Every sample of a ReadTrack loop of `n` samples at a time, and the calls' lengths.
  std::string ReadAll(TrackReader& reader, int32_t n, std::vector<size_t>* lengths = nullptr) {
    std::string all;
    std::vector<int16_t> samples;
    for (int call = 0; call < 10000; ++call) {
      if (reader.Read(n, samples) != TrackReadOutcome::Delivered) break;
      if (lengths != nullptr) lengths->push_back(samples.size());
      all.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    }
    return all;
  }

  std::string DiscBytes(uint32_t first, uint32_t sectors) const {
    return grab::testing::DiscBytes(*disc_, first, sectors);
  }
  // The start and count of every READ CD the drive was sent, as "start+count".
  std::vector<std::string> DriveReads() const {
    std::vector<std::string> reads;
    for (const auto& r : drive->CommandLog()) {
      if (r.Opcode() != 0xBE) continue;
      reads.push_back(std::to_string(ReadCdStart(r)) + "+" + std::to_string(r.cdb[8]));
    }
    return reads;
  }
  // The timeline's entries that start with one of `prefixes`.
  Timeline Only(std::initializer_list<const char*> prefixes) const {
    Timeline out;
    for (const auto& entry : timeline) {
      for (const char* p : prefixes) {
        if (entry.rfind(p, 0) == 0) {
          out.push_back(entry);
          break;
        }
      }
    }
    return out;
  }

  Timeline timeline;
  TimelineClock timelineClock{clock, timeline};
  sim::VirtualVolumes volumes;
  platform::Platform platform = Wire(volumes);
  std::unique_ptr<disc::DiscLayer> layer_ = std::make_unique<disc::DiscLayer>(platform);
  TimelineDisc timelineDisc{*layer_, timeline};
  TestHost host{timelineDisc, timelineClock, timeline};
  GrabLog log{nullptr};
  std::shared_ptr<sim::VirtualDrive> drive;
  std::shared_ptr<const sim::Disc> disc_;
  bool loaded_ = false;
  sim::testing::VirtualBusRig rig{&events, libraries};
};

}  // namespace grab::testing
