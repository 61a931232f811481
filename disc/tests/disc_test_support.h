#pragma once
// What the disc layer's tests share: a platform bundle of doubles on a virtual clock, virtual
// drives behind the in-process ASPI provider or behind virtual volumes, and small recorders
// that see what the layer hands the drive.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disc/disc_layer.h"
#include "mmc/mmc.h"
#include "platform/fake_timers.h"
#include "platform/log_setting.h"
#include "platform/memory_files.h"
#include "platform/pass_through.h"
#include "platform/testing/test_platform.h"
#include "platform/virtual_clock.h"
#include "platform/virtual_completion_events.h"
#include "sim/aspi_front_end.h"
#include "sim/aspi_provider.h"
#include "sim/disc.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace disc::testing {

inline platform::OsVersion Nt(uint32_t major, uint32_t minor) {
  return {platform::kPlatformWin32Nt, major, minor, ""};
}
inline platform::OsVersion Win9x(uint32_t minor, std::string servicePack = "") {
  return {platform::kPlatformWin32Windows, 4, minor, std::move(servicePack)};
}

// The in-process registry, counting what the layer loads and frees.
class CountingLibraries final : public platform::Libraries {
 public:
  platform::InProcessLibraries registry;
  int loads = 0;
  int frees = 0;
  std::vector<std::string> names;  // every name asked for
  platform::LibraryModule Load(const std::string& name) override {
    names.push_back(name);
    platform::LibraryModule module = registry.Load(name);
    if (module != nullptr) ++loads;
    return module;
  }
  void* Symbol(platform::LibraryModule module, const char* name) override {
    return registry.Symbol(module, name);
  }
  void Free(platform::LibraryModule module) override {
    ++frees;
    registry.Free(module);
  }
};

// Copies of every pass-through request the layer sends, taken before the volumes answer it.
class RecordingDeviceIo final : public platform::DeviceIo {
 public:
  explicit RecordingDeviceIo(platform::DeviceIo& inner) : inner_(inner) {}
  std::vector<platform::ScsiPassThroughDirect> requests;
  std::vector<uint32_t> blockLengths;
  std::vector<uint32_t> shares;
  std::vector<char> probedLetters;  // DriveType calls

  unsigned DriveType(char letter) override {
    probedLetters.push_back(letter);
    return inner_.DriveType(letter);
  }
  platform::DeviceHandle Open(char letter, uint32_t access, uint32_t share) override {
    shares.push_back(share);
    return inner_.Open(letter, access, share);
  }
  bool Control(platform::DeviceHandle device, uint32_t code, void* in, uint32_t inLength, void* out,
               uint32_t outLength, uint32_t* returned) override {
    if (code == platform::kIoctlScsiPassThroughDirect && in != nullptr &&
        inLength >= sizeof(platform::ScsiPassThroughDirect)) {
      platform::ScsiPassThroughDirect copy;
      std::memcpy(&copy, in, sizeof copy);
      requests.push_back(copy);
      blockLengths.push_back(inLength);
    }
    return inner_.Control(device, code, in, inLength, out, outLength, returned);
  }
  uint32_t LastError() override { return inner_.LastError(); }
  void Close(platform::DeviceHandle device) override { inner_.Close(device); }

 private:
  platform::DeviceIo& inner_;
};

// Stands between the bus and a drive: keeps the data of every command that carries some out to
// the drive, fails chosen commands as a drive without them would, and can mark read replies.
class RecordingTarget final : public sim::ScsiTarget {
 public:
  explicit RecordingTarget(std::shared_ptr<sim::ScsiTarget> inner) : inner_(std::move(inner)) {}

  struct Sent {
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data;  // what the buffer held on arrival, for commands that send data
  };
  std::vector<Sent> sent;
  // Commands with these opcodes end in CHECK CONDITION, ILLEGAL REQUEST.
  std::set<uint8_t> failOpcodes;
  // Successful READ CD replies with this flag byte get `fillWords` words of 0xAAAAAAAA at the
  // start, as a drive that accepts the command but delivers nothing would leave the buffer.
  std::optional<uint8_t> markFlagByte;
  int fillWords = 0;

  sim::ScsiOutcome Execute(const sim::ScsiCommand& command) override {
    Sent s;
    s.cdb.assign(command.cdb, command.cdb + command.cdbLength);
    if (command.direction != sim::DataDirection::In && command.data != nullptr) {
      s.data.assign(command.data, command.data + command.dataLength);
    }
    sent.push_back(std::move(s));
    if (command.cdbLength > 0 && failOpcodes.count(command.cdb[0]) != 0) {
      sim::ScsiOutcome failed;
      failed.status = sim::kStatusCheckCondition;
      failed.sense[0] = 0x70;
      failed.sense[2] = 0x05;
      failed.sense[7] = 10;
      failed.sense[12] = 0x20;
      return failed;
    }
    sim::ScsiOutcome outcome = inner_->Execute(ForwardedAsTheDriveTakesIt(command));
    if (markFlagByte && command.cdbLength >= 10 && command.cdb[0] == mmc::kReadCd &&
        command.cdb[9] == *markFlagByte && outcome.completes &&
        outcome.status == sim::kStatusGood && command.data != nullptr) {
      for (int w = 0; w < fillWords && uint32_t(w * 4 + 4) <= command.dataLength; ++w) {
        std::memset(command.data + w * 4, 0xAA, 4);
      }
    }
    return outcome;
  }
  // What the next TakeMediaChanged calls answer, before the drive is asked again.
  std::deque<bool> mediaChanges;
  bool TakeMediaChanged() override {
    if (mediaChanges.empty()) return inner_->TakeMediaChanged();
    const bool changed = mediaChanges.front();
    mediaChanges.pop_front();
    return changed;
  }

  std::vector<std::string> Cdbs() const {
    std::vector<std::string> out;
    for (const Sent& s : sent) out.push_back(sim::Hex(s.cdb.data(), s.cdb.size()));
    return out;
  }

 private:
  // MODE SELECT goes out with neither direction bit set, which leaves the direction to the
  // command; the virtual drive takes its parameter list only as data out, so say so for it.
  static sim::ScsiCommand ForwardedAsTheDriveTakesIt(sim::ScsiCommand command) {
    if (command.cdbLength > 0 && command.cdb[0] == mmc::kModeSelect6 && command.data != nullptr &&
        command.direction == sim::DataDirection::None) {
      command.direction = sim::DataDirection::Out;
    }
    return command;
  }

  std::shared_ptr<sim::ScsiTarget> inner_;
};

// The test platform with the layer's own doubles: libraries that count, and the device seam
// over virtual volumes, recorded.
struct LayerTestPlatform : platform::testing::TestPlatform {
  CountingLibraries libraries;
  sim::VirtualVolumes volumes;
  RecordingDeviceIo devices{volumes};
  platform::Platform platform = Wire(devices, {.libraries = &libraries});
};

inline std::shared_ptr<const sim::Disc> AudioDisc(int tracks = 3, uint32_t sectors = 1500) {
  sim::DiscBuilder builder;
  for (int t = 0; t < tracks; ++t) builder.Audio(sim::Ramp(t + 1), sectors);
  return builder.Build();
}

inline std::string HexOf(const uint8_t* bytes, size_t length) { return sim::Hex(bytes, length); }
inline std::string HexOf(const std::vector<uint8_t>& bytes) {
  return sim::Hex(bytes.data(), bytes.size());
}

// A layer over the test platform, with virtual drives on an ASPI bus and/or as volumes.
class DiscLayerTest : public ::testing::Test {
 protected:
  DiscLayerTest() { tp.system.Set(Nt(10, 0)); }
  ~DiscLayerTest() override {
    layer.reset();
    sim::SetProcessAspiFrontEnd(nullptr);
  }

  // A drive with a disc in it that has already reported the insertion: a drive as the layer
  // finds it when the control starts.
  std::shared_ptr<sim::VirtualDrive> NewDrive(sim::Personality personality = {},
                                              std::shared_ptr<const sim::Disc> disc = AudioDisc()) {
    auto drive = std::make_shared<sim::VirtualDrive>(std::move(personality), tp.clock);
    if (disc) drive->LoadAtPowerOn(std::move(disc));
    return drive;
  }
  // Puts a device on the ASPI bus (installed by InstallAspi).
  void OnBus(std::shared_ptr<sim::ScsiTarget> device, uint8_t adapter = 0, uint8_t target = 0,
             uint8_t lun = 0) {
    bus.devices.push_back({adapter, target, lun, std::move(device)});
  }
  // The in-process "WNASPI32.DLL" over the bus so far.
  sim::AspiFrontEnd& InstallAspi() {
    frontEnd = std::make_shared<sim::AspiFrontEnd>(bus, &tp.events);
    sim::SetProcessAspiFrontEnd(frontEnd);
    sim::RegisterAspiProvider(tp.libraries.registry);
    return *frontEnd;
  }
  // One drive at `address` behind the ASPI library, loaded as the only variant; `recorder`
  // stands in front of it.
  std::shared_ptr<sim::VirtualDrive> LoadAspiDrive(
      sim::Personality personality = {}, std::shared_ptr<const sim::Disc> disc = AudioDisc(),
      DeviceAddress address = {}) {
    auto drive = NewDrive(std::move(personality), std::move(disc));
    recorder = std::make_shared<RecordingTarget>(drive);
    OnBus(recorder, address.adapter, address.target, address.lun);
    InstallAspi();
    EXPECT_EQ(layer->ManageScsiManager(1, 1), 1);
    return drive;
  }
  CdHandle Open(uint8_t readType, DeviceAddress address = {}) {
    CdHandleRequest request;
    request.adapter = address.adapter;
    request.target = address.target;
    request.lun = address.lun;
    request.readType = readType;
    return layer->OpenCdHandle(&request);
  }
  CdHandleRecord& Record(CdHandle handle) { return *layer->Handles().InRange(handle); }

  static std::vector<std::string> Cdbs(const sim::VirtualDrive& drive) {
    std::vector<std::string> out;
    for (const auto& record : drive.CommandLog()) out.push_back(record.Hex());
    return out;
  }
  // The layer's log lines, CR LF stripped; a last line without CR LF comes back with a "!"
  // in front so that a missing line end shows.
  std::vector<std::string> LogLines(const std::string& path = "layer.log") const {
    std::vector<std::string> lines;
    const std::string text = tp.files.Contents(path);
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back("!" + text.substr(at));
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  void LogToFile(const std::string& path = "layer.log") {
    layer->SetLayerLogFile(tp.files.CreateExclusive(path));
  }

  LayerTestPlatform tp;
  std::unique_ptr<DiscLayer> layer = std::make_unique<DiscLayer>(tp.platform);
  sim::VirtualBus bus;
  std::shared_ptr<sim::AspiFrontEnd> frontEnd;
  std::shared_ptr<RecordingTarget> recorder;
};

}  // namespace disc::testing
