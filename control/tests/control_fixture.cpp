/*
 * Builds a control over a strict mock of the disc layer and takes it down again, with each side's
 * disc calls stated beforehand. Create scripts the manager load and the drive enumeration, then
 * constructs the control; Destroy reads the control's state to work out which calls its destructor
 * must make. The log helpers split the in-memory log file into lines for tests to compare.
 */
#include "control/tests/control_fixture.h"

#include <cstring>

namespace control {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::InSequence;
using ::testing::Return;

disc::DriveRecord MakeDrive(uint8_t adapter, uint8_t target, uint8_t lun, const std::string& name) {
  disc::DriveRecord drive;
  drive.adapter = adapter;
  drive.target = target;
  drive.lun = lun;
  std::strncpy(drive.name, name.c_str(), sizeof(drive.name) - 1);
  return drive;
}

ControlTest::ControlTest() : TestPlatform(std::string("Normal")) {
  // What the log does with the disc layer is the log's own affair.
  EXPECT_CALL(disc, SetLayerLogFile(_)).Times(AnyNumber());
  EXPECT_CALL(disc, IsScsiManagerHealthy()).Times(AnyNumber()).WillRepeatedly(Return(1));
}

ControlTest::~ControlTest() = default;

void ControlTest::TearDown() {
  // Null when the test has already called Destroy, or never called Create.
  if (control_) Destroy();
}

void ControlTest::Create(std::vector<disc::DriveRecord> drives, int loaded) {
  {
    InSequence order;
    EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(loaded));
    EXPECT_CALL(disc, EnumerateDrives(_)).WillOnce([drives](disc::DriveList& list) {
      list.count = static_cast<uint8_t>(drives.size());
      for (size_t i = 0; i < drives.size(); ++i) list.drives[i] = drives[i];
      return drives.empty() ? 0 : 1;
    });
  }
  control_ =
      std::make_unique<RipvaneControl>(ControlServices{platform, disc, monitor, cddbState}, &sinks);
  ::testing::Mock::VerifyAndClearExpectations(&disc);
  EXPECT_CALL(disc, SetLayerLogFile(_)).Times(AnyNumber());
  EXPECT_CALL(disc, IsScsiManagerHealthy()).Times(AnyNumber()).WillRepeatedly(Return(1));
}

void ControlTest::Destroy() {
  const disc::CdHandle handle = Access::CdHandle(c());
  {
    InSequence order;
    // With NoMedia neither a speed reset nor an unlock is expected, even if the tray lock setting
    // is on.
    if (Access::MediaState(c()) != NoMedia) {
      EXPECT_CALL(disc, SetCdSpeed(handle, kMaxReadSpeedKbps)).WillOnce(Return(1));
      if (Access::LockTraySetting(c()) != 0) {
        EXPECT_CALL(disc, LockMedium(handle, 0)).WillOnce(Return(1));
      }
    }
    if (handle != disc::kNoCdHandle) EXPECT_CALL(disc, CloseCdHandle(handle)).WillOnce(Return(1));
    if (Access::ScsiManagerLoaded(c()) != 0) {
      EXPECT_CALL(disc, ManageScsiManager(0, Access::ExternalAspiSetting(c()))).WillOnce(Return(1));
    }
  }
  // The destructor runs here, so the expectations above must already be in place.
  control_.reset();
}

void ControlTest::GiveHandle(disc::CdHandle handle) { Access::SetCdHandle(c(), handle); }

std::vector<std::string> LogFileLines(const platform::MemoryFiles& files) {
  std::vector<std::string> lines;
  const std::string text = files.Contents("ripvane.log");
  size_t start = 0;
  while (start < text.size()) {
    // "a\r\nb" gives "a" and "b<no CR LF>"; a final CR LF adds no empty line.
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> ControlTest::LogLinesSinceMark() const {
  std::vector<std::string> lines = LogLines();
  // With a mark of 3 and five lines, the last two are returned.
  if (logMark_ >= lines.size()) return {};
  return {lines.begin() + static_cast<long>(logMark_), lines.end()};
}

}  // namespace control
