// The shared operations that later members build on: the reload of the drive access with its
// tray hold, and the readiness test.
#include "control/tests/control_fixture.h"

namespace control {
namespace {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;

using SharedOperationsTest = ControlTest;

// The put option decides who holds the tray. With kVariantTrue no LockMedium call is scripted;
// with kVariantFalse the reload locks the old handle before closing it and unlocks the resulting
// handle as its last call.
TEST_F(SharedOperationsTest, ReloadHoldsTheTrayOnlyWithoutTheGrabsOwnLock) {
  const struct {
    const char* name;
    int16_t lockTray;  // driveLockCDTrayDuringGrab as put
    // 0 stands for a failed load. The control must then report its manager as not loaded, and no
    // open is scripted.
    int loads;         // what the new manager load answers
    // Also the handle the control must hold afterwards, so a row whose load fails has to give
    // kNoCdHandle although OpenCdHandle never returns it.
    disc::CdHandle opened;
    std::vector<std::string> lines;
  } cases[] = {
      {"grab lock on",
       kVariantTrue,
       1,
       5,
       {"Release CD Handle", "UnloadSCSI Manager", "Load SCSI Manager", "Create CD Handle"}},
      {"grab lock off",
       kVariantFalse,
       1,
       5,
       {"Release CD Handle", "UnloadSCSI Manager", "Load SCSI Manager", "Create CD Handle"}},
      {"no new handle",
       kVariantFalse,
       1,
       disc::kNoCdHandle,
       {"Release CD Handle", "UnloadSCSI Manager", "Load SCSI Manager", "Create CD Handle",
        "Reload Manager Failed!"}},
      {"no new manager",
       kVariantFalse,
       0,
       disc::kNoCdHandle,
       {"Release CD Handle", "UnloadSCSI Manager", "Load SCSI Manager", "Create CD Handle",
        "Reload Manager Failed!"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    CreateWithTwoDrives();
    c().put_driveLockCDTrayDuringGrab(test.lockTray);
    GiveHandle(3);
    {
      // Expectations made while this object lives must be met in the order written, so the lock
      // has to reach handle 3 before that handle is closed.
      InSequence order;
      if (test.lockTray != kVariantTrue) EXPECT_CALL(disc, LockMedium(3, 1)).WillOnce(Return(1));
      EXPECT_CALL(disc, CloseCdHandle(3)).WillOnce(Return(1));
      EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
      EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(test.loads));
      // A failed load leaves nothing to open a drive through, yet the log still has "Create CD
      // Handle" before the failure line.
      if (test.loads != 0) EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(test.opened));
      // The release goes to whatever the reload left, a null handle included.
      if (test.lockTray != kVariantTrue) {
        EXPECT_CALL(disc, LockMedium(test.opened, 0)).WillOnce(Return(1));
      }
    }
    // Drops waits recorded during the setup, so the check below sees only the reload's own.
    clock.ClearSleeps();
    MarkLog();
    Access::ReloadScsiManager(c());
    EXPECT_THAT(LogLinesSinceMark(), ElementsAreArray(test.lines));
    // One 500 ms wait in each row, the failing ones included.
    EXPECT_THAT(clock.Sleeps(), ElementsAre(500u));
    EXPECT_EQ(Access::CdHandle(c()), test.opened);
    EXPECT_EQ(Access::ScsiManagerLoaded(c()), test.loads);
    EXPECT_THAT(sinks.fired, IsEmpty()) << "a reload reports nothing itself";
    ::testing::Mock::VerifyAndClearExpectations(&disc);
    // Clearing removed every expectation on the mock, so calls that may still come before the next
    // row are allowed again, any number of times.
    EXPECT_CALL(disc, SetLayerLogFile(_)).Times(AnyNumber());
    EXPECT_CALL(disc, IsScsiManagerHealthy()).Times(AnyNumber()).WillRepeatedly(Return(1));
    Access::SetMediaState(c(), NoMedia);
    Destroy();
  }
}

// Status 1 gives true and 4 gives false. Without a handle the answer is false with no command
// scripted, but the log line is still written.
TEST_F(SharedOperationsTest, TheDriveIsReadyOnlyWhenTestUnitReadyCompletes) {
  CreateWithTwoDrives();
  const struct {
    disc::CdHandle handle;
    int answer;  // TEST UNIT READY's status; unused without a handle
    bool ready;
  } cases[] = {
      {disc::kNoCdHandle, 0, false}, {2, 1 /* SS_COMP */, true}, {2, 4 /* SS_ERR */, false}};
  for (const auto& test : cases) {
    GiveHandle(test.handle);
    if (test.handle != disc::kNoCdHandle) {
      EXPECT_CALL(disc, TestUnitReady(test.handle)).WillOnce(Return(test.answer));
    }
    MarkLog();
    EXPECT_EQ(Access::TestDriveReady(c()), test.ready) << test.handle << "/" << test.answer;
    EXPECT_THAT(LogLinesSinceMark(), ElementsAre("Test Drive Ready"));
    ::testing::Mock::VerifyAndClearExpectations(&disc);
    EXPECT_CALL(disc, SetLayerLogFile(_)).Times(AnyNumber());
    EXPECT_CALL(disc, IsScsiManagerHealthy()).Times(AnyNumber()).WillRepeatedly(Return(1));
  }
  GiveHandle(disc::kNoCdHandle);
}

TEST_F(SharedOperationsTest, AnUnhealthyManagerIsReloadedBeforeTheDriveIsAsked) {
  CreateWithTwoDrives();
  GiveHandle(2);
  ::testing::Mock::VerifyAndClearExpectations(&disc);
  EXPECT_CALL(disc, SetLayerLogFile(_)).Times(AnyNumber());
  // Only the first health check fails, so one reload is enough. It stands outside the sequence
  // below, which leaves later checks free to fall between the ordered calls.
  EXPECT_CALL(disc, IsScsiManagerHealthy()).WillOnce(Return(0)).WillRepeatedly(Return(1));
  {
    InSequence order;
    EXPECT_CALL(disc, CloseCdHandle(2)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(0, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, ManageScsiManager(1, 0)).WillOnce(Return(1));
    EXPECT_CALL(disc, OpenCdHandle(_)).WillOnce(Return(6));
    EXPECT_CALL(disc, TestUnitReady(6)).WillOnce(Return(1));  // the new handle, not the old
  }
  MarkLog();
  // Handle 2 is closed, the open returns 6, and the status 1 from handle 6 makes the result true.
  EXPECT_TRUE(Access::TestDriveReady(c()));
  EXPECT_THAT(
      LogLinesSinceMark(),
      ElementsAre("Test Drive Ready", "Pointers error! ReLoad Manager.", "Release CD Handle",
                  "UnloadSCSI Manager", "Load SCSI Manager", "Create CD Handle"));
}

}  // namespace
}  // namespace control
