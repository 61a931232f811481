// libFuzzer target: arbitrary READ TOC and READ TRACK INFORMATION replies through the track
// table, the last track's check and ClassifyDisc, first as pure functions and then through a
// whole RefreshCD over the real disc layer. The drive is the virtual one for everything else, so
// enumeration and handles behave as in the tests; only the two replies come from the input.
//
// Input: one byte of switches, a 16-bit count for a direct ClassifyDisc, a 32-bit CD audio
// length, a 16-bit TOC reply length, that many TOC bytes, and the rest as track-information
// replies of 28 bytes, handed out in turn (the last one may be short).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/ripvane_control.h"
#include "disc/disc_layer.h"
#include "grab/track_table.h"
#include "mmc/mmc.h"
#include "platform/testing/test_platform.h"
#include "sim/disc.h"
#include "sim/testing/virtual_bus_rig.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint16_t Half() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Word() { return Half() | uint32_t{Half()} << 16; }
};

enum Switch : uint8_t {
  kFirstTocReadFails = 0x01,
  kSecondTocReadFails = 0x02,
  kCdAudioOpens = 0x04,
  kCdAudioAnswers = 0x08,
  kLogOn = 0x10,
};

sim::ScsiOutcome IllegalRequest() {
  sim::ScsiOutcome outcome;
  outcome.status = sim::kStatusCheckCondition;
  outcome.sense[0] = 0x70;
  outcome.sense[2] = 0x05;
  outcome.sense[7] = 10;
  outcome.sense[12] = 0x24;
  return outcome;
}

// The virtual drive, with the TOC and the track information taken from the input.
class ScriptedReplies final : public sim::ScsiTarget {
 public:
  ScriptedReplies(std::shared_ptr<sim::VirtualDrive> drive, uint8_t switches,
                  std::vector<uint8_t> toc, std::vector<uint8_t> trackInfo)
      : drive_(std::move(drive)),
        switches_(switches),
        toc_(std::move(toc)),
        trackInfo_(std::move(trackInfo)) {}

  sim::ScsiOutcome Execute(const sim::ScsiCommand& command) override {
    if (command.cdbLength == 0) return drive_->Execute(command);
    if (command.cdb[0] == mmc::kReadToc) return Toc(command);
    if (command.cdb[0] == mmc::kReadTrackInformation) return TrackInformation(command);
    return drive_->Execute(command);
  }
  bool TakeMediaChanged() override { return drive_->TakeMediaChanged(); }

 private:
  sim::ScsiOutcome Toc(const sim::ScsiCommand& command) {
    const int read = tocReads_++;
    if ((read == 0 && (switches_ & kFirstTocReadFails)) ||
        (read == 1 && (switches_ & kSecondTocReadFails))) {
      return IllegalRequest();
    }
    return CopyOut(command, toc_.data(), toc_.size());
  }
  sim::ScsiOutcome TrackInformation(const sim::ScsiCommand& command) {
    if (next_ >= trackInfo_.size()) return IllegalRequest();
    const size_t length = std::min<size_t>(disc::kTrackInfoBytes, trackInfo_.size() - next_);
    const sim::ScsiOutcome outcome = CopyOut(command, trackInfo_.data() + next_, length);
    next_ += length;
    return outcome;
  }
  static sim::ScsiOutcome CopyOut(const sim::ScsiCommand& command, const uint8_t* bytes,
                                  size_t length) {
    sim::ScsiOutcome outcome;
    if (command.data == nullptr) return outcome;
    const size_t n = std::min<size_t>(length, command.dataLength);
    if (n > 0) std::memcpy(command.data, bytes, n);
    outcome.transferred = static_cast<uint32_t>(n);
    return outcome;
  }

  std::shared_ptr<sim::VirtualDrive> drive_;
  uint8_t switches_;
  std::vector<uint8_t> toc_;
  std::vector<uint8_t> trackInfo_;
  int tocReads_ = 0;
  size_t next_ = 0;
};

class ScriptedCdAudio final : public platform::CdAudio {
 public:
  ScriptedCdAudio(bool opens, std::optional<uint32_t> length) : opens_(opens), length_(length) {}
  std::optional<uint32_t> Open(char) override {
    if (!opens_) return std::nullopt;
    ++open_;
    return 1;
  }
  std::optional<uint32_t> TrackLength(uint32_t, uint32_t) override {
    if (open_ != 1) __builtin_trap();  // asked of a device that is not open
    return length_;
  }
  void Close(uint32_t) override {
    if (open_-- != 1) __builtin_trap();
  }
  ~ScriptedCdAudio() override {
    if (open_ != 0) __builtin_trap();  // the device is never left open
  }

 private:
  bool opens_;
  std::optional<uint32_t> length_;
  int open_ = 0;
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The pure functions on their own: the table stays inside the TOC and its lengths are sane.
void TablesOf(const std::vector<uint8_t>& tocBytes, const std::vector<uint8_t>& trackInfo) {
  disc::CdToc toc{};
  std::copy_n(tocBytes.begin(), std::min(tocBytes.size(), toc.size()), toc.begin());
  const int entries = disc::TocTrackEntries(toc);
  Check(entries >= 0 && entries <= disc::kMaxTocTrackEntries);
  const auto table = grab::BuildAudioTrackTable(toc);
  Check(table.size() <= static_cast<size_t>(entries));
  for (const auto& entry : table) {
    Check(entry.tocIndex >= 0 && entry.tocIndex < entries && entry.length >= 0);
    Check(disc::TocEntryAt(toc, entry.tocIndex).IsAudio());
  }
  if (trackInfo.size() >= 2 * disc::kTrackInfoBytes && !table.empty()) {
    const auto last = grab::ParseTrackInformation(trackInfo.data());
    const auto next = grab::ParseTrackInformation(trackInfo.data() + disc::kTrackInfoBytes);
    const auto length = grab::LengthBeforeNextSession(last.trackNumber, last, next.trackNumber,
                                                      next, table.back().length);
    Check(!length || (*length >= 0 && *length < table.back().length && *length % 75 == 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint8_t switches = in.Byte();
  const auto classifyCount = static_cast<int16_t>(in.Half());
  const uint32_t mciLength = in.Word();
  const size_t tocLength = std::min<size_t>(in.Half(), in.size);
  std::vector<uint8_t> toc(in.data, in.data + tocLength);
  in.data += tocLength;
  in.size -= tocLength;
  std::vector<uint8_t> trackInfo(in.data, in.data + in.size);

  TablesOf(toc, trackInfo);

  platform::testing::TestPlatform tp((switches & kLogOn) ? std::optional<std::string>("Extended")
                                                         : std::nullopt);
  sim::VirtualVolumes volumes;  // none: the ASPI variant carries the commands
  ScriptedCdAudio cdAudio((switches & kCdAudioOpens) != 0, (switches & kCdAudioAnswers)
                                                               ? std::optional<uint32_t>(mciLength)
                                                               : std::nullopt);
  platform::Platform platform = tp.Wire(volumes, {.cdAudio = &cdAudio});

  sim::testing::VirtualBusRig rig(&tp.events, tp.libraries);
  auto drive = rig.NewDrive(tp.clock, sim::DiscBuilder().Audio(sim::Silence(), 750).Build());
  rig.Add(std::make_shared<ScriptedReplies>(drive, switches, toc, trackInfo));
  rig.Install();
  {
    disc::DiscLayer layer(platform);
    control::MediaMonitorPointer monitor;
    {
      control::RipvaneControl control(control::ControlServices{platform, layer, monitor}, nullptr);
      control.RefreshCD();
      int32_t count = 0;
      control.get_trackCount(&count);
      Check(count >= 0 && count <= disc::kMaxTocTrackEntries);
      for (int32_t n = 1; n <= count; ++n) {
        int32_t samples = 0;
        control.put_trackNum(n);
        control.get_trackSamples(&samples);
        int32_t duration = 0;
        control.get_trackDuration(&duration);
      }
      int32_t type = 0;
      control.get_cdType(&type);
    }
    // ClassifyDisc with whatever count a caller might pass, over the same replies.
    if (layer.ManageScsiManager(1, 1) != 0) {
      disc::CdHandleRequest request;
      request.target = 1;
      const disc::CdHandle handle = layer.OpenCdHandle(&request);
      const int code = layer.ClassifyDisc(handle, classifyCount);
      Check(code >= 0 && code <= 5 && code != 4);
      layer.CloseCdHandle(handle);
      layer.ManageScsiManager(0, 1);
    }
  }
  rig.Withdraw();
  return 0;
}
