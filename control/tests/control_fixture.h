#pragma once
// What the control's tests build a control on: the platform doubles on a virtual clock, a disc
// layer that fails on any call it was not told to expect, and sinks that record every event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "platform/testing/test_platform.h"

namespace control {

class MockDiscAccess : public disc::DiscAccess {
 public:
  MOCK_METHOD(int, ManageScsiManager, (int request, int useExternalAspi), (override));
  MOCK_METHOD(int, IsScsiManagerHealthy, (), (override));
  MOCK_METHOD(void, SetLayerLogFile, (platform::FileHandle file), (override));
  MOCK_METHOD(int32_t, LayerLastError, (), (const, override));
  MOCK_METHOD(int, EnumerateDrives, (disc::DriveList & list), (override));
  MOCK_METHOD(disc::CdHandle, OpenCdHandle, (const disc::CdHandleRequest* request), (override));
  MOCK_METHOD(int, CloseCdHandle, (disc::CdHandle handle), (override));
  MOCK_METHOD(int, ReadToc, (disc::CdHandle handle, uint8_t* buffer), (override));
  MOCK_METHOD(int, SetCdParameter, (disc::CdHandle handle, int code, int32_t value), (override));
  MOCK_METHOD(int, TestUnitReady, (disc::CdHandle handle), (override));
  MOCK_METHOD(int, SetCdSpeed, (disc::CdHandle handle, uint32_t kilobytesPerSecond), (override));
  MOCK_METHOD(int, LockMedium, (disc::CdHandle handle, int lock), (override));
  MOCK_METHOD(int, StartStopUnit, (disc::CdHandle handle, int eject, int start), (override));
  MOCK_METHOD(int, PauseResume, (disc::CdHandle handle, int pause), (override));
  MOCK_METHOD(int, ClassifyDisc, (disc::CdHandle handle, int trackCount), (override));
  MOCK_METHOD(int, ReadTrackInformation, (disc::CdHandle handle, int trackNumber, uint8_t* reply),
              (override));
  MOCK_METHOD(int, ReadCDAudioLBA, (disc::CdHandle handle, disc::TrackBuffer* buffer), (override));
  MOCK_METHOD(int, RunReadCommand, (disc::CdHandle handle, disc::TrackBuffer* buffer), (override));
};

// Drive letters with a fixed drive type each; the control asks nothing else of it.
class FakeDeviceIo final : public platform::DeviceIo {
 public:
  std::map<char, unsigned> types;
  unsigned DriveType(char letter) override {
    auto it = types.find(letter);
    return it == types.end() ? 1u /* no root directory */ : it->second;
  }
  platform::DeviceHandle Open(char, uint32_t, uint32_t) override {
    return platform::kInvalidDevice;
  }
  bool Control(platform::DeviceHandle, uint32_t, void*, uint32_t, void*, uint32_t,
               uint32_t*) override {
    return false;
  }
  uint32_t LastError() override { return platform::kErrorInvalidHandle; }
  void Close(platform::DeviceHandle) override {}
};

// A CD audio device that answers as a test sets it; by default it never opens. Records every
// open letter, queried track and close.
class FakeCdAudio final : public platform::CdAudio {
 public:
  std::optional<uint32_t> device;  // what Open answers
  std::optional<uint32_t> length;  // what TrackLength answers
  std::vector<char> opened;
  std::vector<uint32_t> queried;
  std::vector<uint32_t> closed;

  std::optional<uint32_t> Open(char letter) override {
    opened.push_back(letter);
    return device;
  }
  std::optional<uint32_t> TrackLength(uint32_t, uint32_t trackNumber) override {
    queried.push_back(trackNumber);
    return length;
  }
  void Close(uint32_t id) override { closed.push_back(id); }
};

// Every fired event in order; `onFire` runs inside the firing, as a host's handler would.
class RecordingSinks final : public EventSinks {
 public:
  struct Fired {
    EventId id;
    EventArgument argument;
  };
  std::vector<Fired> fired;
  std::function<void(EventId, const EventArgument&)> onFire;

  void Fire(EventId id, const EventArgument& argument) override {
    fired.push_back({id, argument});
    if (onFire) onFire(id, argument);
  }
  std::vector<int32_t> ErrorCodes() const {
    std::vector<int32_t> codes;
    for (const auto& f : fired) {
      if (f.id == EventId::Error) codes.push_back(f.argument.value);
    }
    return codes;
  }
};

// The state record, as only the tests may touch it.
class RipvaneControlTestAccess {
 public:
  static void SetMediaChangeLock(RipvaneControl& c, int16_t value) { c.mediaChangeLock = value; }
  static void SetGrabActive(RipvaneControl& c, int32_t value) { c.grabActive = value; }
  static void SetMediaState(RipvaneControl& c, int16_t value) { c.mediaState = value; }
  static void SetCdHandle(RipvaneControl& c, disc::CdHandle value) { c.cdHandle = value; }
  static void SetDiscLayoutCode(RipvaneControl& c, int32_t value) { c.discLayoutCode = value; }
  static disc::CdHandle CdHandle(const RipvaneControl& c) { return c.cdHandle; }
  static int16_t MediaState(const RipvaneControl& c) { return c.mediaState; }
  static int32_t DiscLayoutCode(const RipvaneControl& c) { return c.discLayoutCode; }
  static int32_t MciOpen(const RipvaneControl& c) { return c.mciOpen; }
  static int32_t LockTraySetting(const RipvaneControl& c) { return c.driveLockCDTrayDuringGrab; }
  static int32_t ExternalAspiSetting(const RipvaneControl& c) { return c.grabUseExternalASPI; }
  static int32_t ScsiManagerLoaded(const RipvaneControl& c) { return c.scsiManagerLoaded; }
  static int32_t LastErrorNum(const RipvaneControl& c) { return c.lastErrorNum; }
  static void SetLastErrorNum(RipvaneControl& c, int32_t value) { c.lastErrorNum = value; }
  static uint32_t TimerId(const RipvaneControl& c) { return c.timerId; }
  static int16_t MediaChangeLock(const RipvaneControl& c) { return c.mediaChangeLock; }
  // The media-check timer as the members that stop and restart it use it.
  static void ArmMediaCheckTimer(RipvaneControl& c) { c.ArmMediaCheckTimer(); }
  static void KillMediaCheckTimer(RipvaneControl& c) { c.KillMediaCheckTimer(); }
  static int32_t CancelRequested(const RipvaneControl& c) { return c.cancelRequested; }
  static uint8_t OverlapFrames(const RipvaneControl& c) { return c.overlapFrames; }
  static uint8_t CompareFrames(const RipvaneControl& c) { return c.compareFrames; }
  static int16_t FramesPerRead(const RipvaneControl& c) { return c.framesPerRead; }
  static int16_t SyncMode(const RipvaneControl& c) { return c.syncMode; }
  // A track table of the given lengths in sectors, as a refresh would leave it.
  static void SetAudioTracks(RipvaneControl& c, const std::vector<int32_t>& lengths) {
    c.audioTracks.clear();
    for (size_t i = 0; i < lengths.size(); ++i) {
      c.audioTracks.push_back({static_cast<int32_t>(i), lengths[i]});
    }
    c.trackCount = static_cast<int32_t>(lengths.size());
  }
  static void SetCddbResults(RipvaneControl& c, const std::string& artist, const std::string& album,
                             const std::string& genre, const std::vector<std::string>& titles) {
    c.cddbInfoArtist = artist;
    c.cddbInfoAlbum = album;
    c.cddbInfoGenre = genre;
    for (size_t i = 0; i < titles.size() && i < c.cddbTrackTitles.size(); ++i) {
      c.cddbTrackTitles[i] = titles[i];
    }
    c.cddbResultsValid = 1;
  }
  static void ReportError(RipvaneControl& c, int32_t code) { c.ReportError(code); }
  static void FireError(RipvaneControl& c, int32_t code) { c.FireError(code); }
  static void FireGrabBlock(RipvaneControl& c, int32_t percent) { c.FireGrabBlock(percent); }
  static void FireEndReadTrack(RipvaneControl& c, int32_t result) { c.FireEndReadTrack(result); }
  static void FireCDDBQueryStatus(RipvaneControl& c, int32_t s) { c.FireCDDBQueryStatus(s); }
  static void FireGrabRetry(RipvaneControl& c) { c.FireGrabRetry(); }
  static void FireMediaChange(RipvaneControl& c) { c.FireMediaChange(); }
  static void ReloadScsiManager(RipvaneControl& c) { c.ReloadScsiManager(); }
  static bool TestDriveReady(RipvaneControl& c) { return c.TestDriveReady(); }
  static void CheckScsiManager(RipvaneControl& c) { c.CheckScsiManager(); }
};
using Access = RipvaneControlTestAccess;

// The lines of the control's log file, banner and all, without their CR LF; a last line that
// lacks its CR LF is marked "<no CR LF>".
std::vector<std::string> LogFileLines(const platform::MemoryFiles& files);

// A drive record as enumeration would fill it.
disc::DriveRecord MakeDrive(uint8_t adapter, uint8_t target, uint8_t lun, const std::string& name);

// A control over doubles. Create() states what construction asks of the disc layer and builds
// the control; TearDown destroys it with the destruction's expectations, unless a test did so.
class ControlTest : public ::testing::Test, protected platform::testing::TestPlatform {
 protected:
  ControlTest();
  ~ControlTest() override;
  void TearDown() override;

  // Builds a control over the given drives; `loaded` is what the manager load answers.
  void Create(std::vector<disc::DriveRecord> drives, int loaded = 1);
  void CreateWithTwoDrives() {
    Create({MakeDrive(1, 2, 0, "Drive One"), MakeDrive(1, 3, 0, "Drive Two")});
  }
  // Destroys the control, expecting the disc calls a destruction makes in its current state.
  void Destroy();
  // Gives the control a CdHandle as a member that opens one would.
  void GiveHandle(disc::CdHandle handle);
  // The log file's lines, as LogFileLines gives them.
  std::vector<std::string> LogLines() const { return LogFileLines(files); }
  // The lines written since the last mark.
  void MarkLog() { logMark_ = LogLines().size(); }
  std::vector<std::string> LogLinesSinceMark() const;

  RipvaneControl& c() { return *control_; }

  FakeDeviceIo devices;
  FakeCdAudio cdAudio;
  // cdplayer.ini in memory; lookups online go to a loopback server of the test's own.
  platform::MemoryProfile profile;
  platform::Platform platform = Wire(devices, {.cdAudio = &cdAudio, .profile = &profile});
  ::testing::StrictMock<MockDiscAccess> disc;
  MediaMonitorPointer monitor;
  cddb::CddbState cddbState;  // fresh settings and identifier ring for each test
  RecordingSinks sinks;
  std::unique_ptr<RipvaneControl> control_;

 private:
  size_t logMark_ = 0;
};

// A property read through its getter. The out value starts as a sentinel, so a getter that
// leaves it alone shows.
inline int32_t Read(RipvaneControl& r, void (RipvaneControl::*get)(int32_t*)) {
  int32_t value = 0x5A5A;
  (r.*get)(&value);
  return value;
}
inline int16_t ReadFlag(RipvaneControl& r, void (RipvaneControl::*get)(int16_t*)) {
  int16_t value = 0x1234;
  (r.*get)(&value);
  return value;
}
inline std::string ReadText(RipvaneControl& r, void (RipvaneControl::*get)(std::string*)) {
  std::string value = "sentinel";
  (r.*get)(&value);
  return value;
}

}  // namespace control
