// Every preset against every fault the virtual drive can show, through each way the audio comes
// out (a WAV file, a raw file, the track reader), on the control's members over the real disc
// layer and the virtual clock. Whatever the drive does, the grab ends, a WAV file's chunk sizes
// agree with its length and a raw file holds whole sectors; and where a preset promises it, the
// audio is the disc's: exact on a drive that reads cleanly or recovers on a retry (flaky
// sectors, a stale cache, a bus reset, reads that never complete), continuous (no sample lost
// or repeated) for the synchronised presets on a drive whose reads start off the mark. And
// whatever is lost to a fault, no sample comes out twice, but from plain reads off the mark.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "disc/disc_layer.h"
#include "grab/tests/layer_support.h"
#include "mmc/mmc.h"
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
namespace {

using sim::kSectorBytes;

// Track 2 is grabbed: it starts after a short first track, so that a read that starts early
// still finds audio before it.
constexpr uint32_t kLeadIn = 30;
constexpr uint32_t kTrackSectors = 150;
constexpr uint32_t kJitterSamples = 40;

std::shared_ptr<const sim::Disc> MatrixDisc() {
  return sim::DiscBuilder()
      .Audio(sim::Ramp(5), kLeadIn)
      .Audio(sim::Noise(77), kTrackSectors)
      .Build();
}

enum class Fault {
  Clean,
  Jitter,
  LateJitter,
  Unreadable,
  Flaky,
  StaleCache,
  Removed,
  BusReset,
  Hang
};
enum class Sink { Wav, Raw, Reader };

struct FaultCase {
  Fault fault;
  const char* name;
  // Switched on after the disc was refreshed and the preset chosen.
  std::function<void(sim::VirtualDrive&)> apply;
  // Switched on once the first block is in (a file grab's first progress event, or the track
  // reader's open).
  std::function<void(sim::VirtualDrive&)> afterFirstBlock = nullptr;
  // Overrides the preset's retry count: a drive that is gone fails every attempt of every
  // block, and a few attempts show that as well as 85.
  std::optional<int32_t> retries = std::nullopt;
};

void Nothing(sim::VirtualDrive&) {}

const FaultCase kFaults[] = {
    {Fault::Clean, "clean", Nothing},
    // From the first read on. A synchronised preset whose overlap equals what it compares
    // (SECURE, PARANOID) searches only from the read's start: when the first block came early,
    // every later read must come at least as early for the kept tail to be found, and a block
    // that never does is given up. Nothing is promised here beyond a sound ending.
    {Fault::Jitter, "jitter",
     [](sim::VirtualDrive& d) { d.SetJitter(300000, kJitterSamples, 11); }},
    // Once the first block is in: the kept tail is where the disc has it, and every later read
    // that starts off the mark is either matched where its shift put the tail or retried.
    {Fault::LateJitter, "jitter_after_first_block", Nothing,
     [](sim::VirtualDrive& d) { d.SetJitter(300000, kJitterSamples, 11); }},
    {Fault::Unreadable, "unreadable",
     [](sim::VirtualDrive& d) { d.AddUnreadable(kLeadIn + 60, kLeadIn + 70); }},
    {Fault::Flaky, "flaky",
     [](sim::VirtualDrive& d) { d.AddUnreadable(kLeadIn + 40, kLeadIn + 42, 2); }},
    // A cache that hands a failed read back again: only a read elsewhere makes a retry count.
    {Fault::StaleCache, "stale_cache",
     [](sim::VirtualDrive& d) {
       d.SetCacheSectors(64);
       d.AddUnreadable(kLeadIn + 90, kLeadIn + 91, 1);
     }},
    {Fault::Removed, "removed", Nothing,
     [](sim::VirtualDrive& d) { d.ScheduleRemoval(sim::Trigger::AfterCommands(2)); }, 3},
    {Fault::BusReset, "bus_reset", Nothing,
     [](sim::VirtualDrive& d) { d.ScheduleBusReset(sim::Trigger::AfterCommands(2), 300); }},
    // The first reads never complete: a spin-up read where there is one, then block reads.
    {Fault::Hang, "hang", [](sim::VirtualDrive& d) { d.HangCommands(3, mmc::kReadCd); }},
};

struct PresetCase {
  int32_t preset;
  const char* name;
  bool synchronised;
};

const PresetCase kPresets[] = {
    {contract::PLAY, "PLAY", false},        {contract::BURST, "BURST", false},
    {contract::SYNCH, "SYNCH", true},       {contract::SECURE, "SECURE", true},
    {contract::PARANOID, "PARANOID", true},
};

const char* Name(Sink s) { return s == Sink::Wav ? "WAV" : s == Sink::Raw ? "RAW" : "reader"; }

// Runs `onFirstGrabBlock` in the first GrabBlock handler, as a host's handler would run.
class FirstBlockSinks final : public control::EventSinks {
 public:
  void Fire(control::EventId id, const control::EventArgument&) override {
    if (id == control::EventId::GrabBlock && onFirstGrabBlock) {
      auto run = std::move(onFirstGrabBlock);
      onFirstGrabBlock = nullptr;
      run();
    }
  }
  std::function<void()> onFirstGrabBlock;
};

uint32_t Le32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The track's bytes on the disc, with `margin` bytes on either side.
std::string DiscBytes(const sim::Disc& disc, uint32_t margin) {
  const std::string bytes = grab::testing::DiscBytes(disc, kLeadIn - 1, kTrackSectors + 2);
  return bytes.substr(kSectorBytes - margin, kTrackSectors * kSectorBytes + 2 * margin);
}

void PrintTo(const PresetCase& p, std::ostream* os) { *os << p.name; }
void PrintTo(const FaultCase& f, std::ostream* os) { *os << f.name; }
void PrintTo(Sink s, std::ostream* os) { *os << Name(s); }

// No sample comes out twice: every sector's worth of output found in `disc` lies wholly after
// the one found before it. (A piece that straddles a gap, or zeros put in for what could not be
// read, is found nowhere and skipped.)
void ExpectNoRepeats(const std::string& audio, const std::string& disc) {
  std::optional<size_t> last;
  for (size_t k = 0; k + kSectorBytes <= audio.size(); k += kSectorBytes) {
    const size_t at = disc.find(audio.data() + k, 0, kSectorBytes);
    if (at == std::string::npos) continue;
    if (last && at < *last + kSectorBytes) {
      ADD_FAILURE() << "the audio at byte " << k << " repeats what came before it";
      return;
    }
    last = at;
  }
}

using Param = std::tuple<PresetCase, FaultCase, Sink>;

class FaultMatrixTest : public ::testing::TestWithParam<Param>,
                        protected platform::testing::TestPlatform {
 protected:
  ~FaultMatrixTest() override {
    control_.reset();
    layer_.reset();
    rig.Withdraw();
  }

  void SetUp() override {
    drive_ = rig.InstallDrive(clock, disc_, sim::Personality::Modern());
    layer_ = std::make_unique<disc::DiscLayer>(platform_);
    control_ = std::make_unique<control::RipvaneControl>(
        control::ControlServices{platform_, *layer_, monitor_}, &sinks_);
  }

  // Runs the sink and returns the audio it delivered; `afterFirstBlock` runs once the first
  // block is in.
  std::string Run(Sink sink, const std::function<void()>& afterFirstBlock) {
    control::RipvaneControl& c = *control_;
    int32_t unused = 0;
    if (sink != Sink::Reader) sinks_.onFirstGrabBlock = afterFirstBlock;
    if (sink == Sink::Wav) {
      c.GrabTrackToWav("matrix", &unused);
      return CheckedWav(files.Contents("matrix.wav"));
    }
    if (sink == Sink::Raw) {
      c.GrabTrackToRaw("matrix", &unused);
      const std::string raw = files.Contents("matrix.raw");
      EXPECT_EQ(raw.size() % kSectorBytes, 0u);
      return raw;
    }
    c.OpenTrack(2);
    if (afterFirstBlock) afterFirstBlock();
    std::string audio;
    int32_t samples = 0;
    c.get_trackSamples(&samples);
    std::vector<int16_t> chunk;
    // A reader that never runs dry would spin here; the bound turns that into a failure.
    for (int calls = 0; calls < 1000; ++calls) {
      c.ReadTrack(588 * 7, &chunk);
      if (chunk.empty()) break;
      audio.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() * 2);
      if (audio.size() >= static_cast<size_t>(samples) * 4) break;
    }
    EXPECT_TRUE(chunk.empty() || audio.size() >= static_cast<size_t>(samples) * 4)
        << "the reader neither ends nor runs dry";
    c.CloseTrack();
    return audio;
  }

  // A WAV file's audio, after checking its header against its length.
  static std::string CheckedWav(const std::string& file) {
    if (file.size() < 46) {
      ADD_FAILURE() << "WAV file of " << file.size() << " bytes";
      return {};
    }
    EXPECT_EQ(file.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    EXPECT_EQ(file.compare(36, 6, std::string("\0\0data", 6)), 0);
    EXPECT_EQ(Le32(file, 42), file.size() - 46);
    EXPECT_EQ((file.size() - 46) % kSectorBytes, 0u);
    return file.substr(46);
  }

  sim::VirtualVolumes volumes_;
  platform::Platform platform_ = Wire(volumes_, {.system = &platform::SystemSystemInfo()});
  std::shared_ptr<const sim::Disc> disc_ = MatrixDisc();
  std::shared_ptr<sim::VirtualDrive> drive_;
  std::unique_ptr<disc::DiscLayer> layer_;
  control::MediaMonitorPointer monitor_;
  FirstBlockSinks sinks_;
  std::unique_ptr<control::RipvaneControl> control_;
  sim::testing::VirtualBusRig rig{&events, libraries};
};

TEST_P(FaultMatrixTest, EndsWithSoundFilesAndTheAudioThePresetPromises) {
  const auto& [preset, fault, sink] = GetParam();
  control::RipvaneControl& c = *control_;
  c.RefreshCD();
  c.put_grabModePreset(preset.preset);
  c.put_trackNum(2);
  int32_t error = 0;
  c.get_LastErrorNum(&error);
  ASSERT_EQ(error, contract::NOERRORS);
  if (fault.retries) c.put_grabOnErrorRetries(*fault.retries);
  fault.apply(*drive_);

  std::function<void()> afterFirstBlock;
  if (fault.afterFirstBlock) afterFirstBlock = [&] { fault.afterFirstBlock(*drive_); };
  const std::string audio = Run(sink, afterFirstBlock);
  EXPECT_EQ(files.OpenCount(), 0u);

  const bool jitter = fault.fault == Fault::Jitter || fault.fault == Fault::LateJitter;
  // Plain reads that start off the mark join wherever they start; everything else, given up
  // blocks included, may lose samples but never repeats them.
  if (!jitter || preset.synchronised) ExpectNoRepeats(audio, DiscBytes(*disc_, kJitterSamples * 4));

  const bool recovers = fault.fault == Fault::Clean || fault.fault == Fault::Flaky ||
                        fault.fault == Fault::StaleCache || fault.fault == Fault::BusReset ||
                        fault.fault == Fault::Hang;
  const bool shifted = fault.fault == Fault::LateJitter && preset.synchronised;
  if (!recovers && !shifted) return;  // nothing promised beyond a sound ending
  ASSERT_FALSE(audio.empty());

  // The reader hands out the last sectors no whole block covers as zeros; the files leave them
  // out. Either way, what is compared is the audio from the track's first sample on.
  const uint32_t margin = shifted ? kJitterSamples * 4 : 0;
  const std::string expected = DiscBytes(*disc_, margin);
  size_t compared = audio.size();
  if (sink == Sink::Reader) {
    while (compared > 0 && audio[compared - 1] == 0) --compared;
  }
  ASSERT_LE(compared, kTrackSectors * kSectorBytes);
  ASSERT_GE(compared, (kTrackSectors - 2 * 26) * kSectorBytes) << "most of the track is there";
  if (!shifted) {
    EXPECT_TRUE(audio.compare(0, compared, expected, 0, compared) == 0)
        << "the audio is not the disc's";
    return;
  }
  // Continuous: one run of the disc's bytes, wherever the first read started.
  std::optional<size_t> start;
  for (size_t s = 0; s + compared <= expected.size(); s += 4) {
    if (expected.compare(s, compared, audio, 0, compared) == 0) {
      start = s;
      break;
    }
  }
  EXPECT_TRUE(start.has_value()) << "samples lost or repeated";
}

std::string CaseName(const ::testing::TestParamInfo<Param>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
         Name(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryPath, FaultMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(kPresets),
                                            ::testing::ValuesIn(kFaults),
                                            ::testing::Values(Sink::Wav, Sink::Raw, Sink::Reader)),
                         CaseName);

}  // namespace
}  // namespace grab::testing
