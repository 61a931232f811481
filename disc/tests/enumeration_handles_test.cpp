// Drive enumeration over the ASPI bus and the process-wide handle table.
#include <gtest/gtest.h>

#include "disc/tests/disc_test_support.h"
#include "mmc/mmc.h"

namespace disc::testing {
namespace {

// Checks how the layer finds CD-ROM drives on a simulated ASPI bus and how the table of open
// handles behaves. The enumeration tests place drives on the bus, install ASPI, load the manager
// and then compare the list with the addresses used. The handle tests open, close and reopen
// addresses, and read the records directly to see what was kept. Handles are numbered from 1 and
// the table holds 16, independent of whether the manager is loaded.
class EnumerationTest : public DiscLayerTest {
 protected:
  // Enumeration returns 1 even when the adapter query fails and the list is empty, so callers look
  // at the last error to tell a failure from an empty bus.
  DriveList Enumerate() {
    DriveList list;
    EXPECT_EQ(layer->EnumerateDrives(list), 1);
    return list;
  }
  static std::string Address(const DriveRecord& r) {
    return std::to_string(r.adapter) + ":" + std::to_string(r.target) + ":" + std::to_string(r.lun);
  }
};

TEST_F(EnumerationTest, NoHostAdapter) {
  InstallAspi();
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  const DriveList list = Enumerate();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(layer->LayerLastError(), 0);  // SS_NO_ADAPTERS is an answer, not a failure
}

// The upper byte holds the status and the lower one the adapter count. The bad status wins:
// although an adapter is reported and a drive sits on the bus, nothing is listed, and unlike the
// case with no adapters this is recorded as a failure.
TEST_F(EnumerationTest, ASupportValueWithABadStatusGivesAnEmptyList) {
  OnBus(NewDrive());
  InstallAspi().OverrideSupportInfo(0x0201);  // status SS_ABORTED, one adapter
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  EXPECT_EQ(Enumerate().count, 0);
  EXPECT_EQ(layer->LayerLastError(), kErrRequestFailed);
  EXPECT_EQ(layer->Manager().LastRequestStatus(), aspi::SS_ABORTED);
}

TEST_F(EnumerationTest, TargetsPerAdapterComeFromHaUniqueAndZeroMeansEight) {
  struct Case {
    uint8_t targets;
    int listed;
  };
  // The drives sit at targets 5 and 7. With 6 targets the scan covers 0 to 5 and finds one drive,
  // with 1 it covers only target 0 and finds none, and 0 is read as 8, so both are found.
  for (Case c : {Case{0, 2}, Case{8, 2}, Case{6, 1}, Case{1, 0}}) {
    SCOPED_TRACE(int(c.targets));
    bus = {};
    OnBus(NewDrive(), 0, 5, 0);
    OnBus(NewDrive(), 0, 7, 7);
    InstallAspi().SetTargetsPerAdapter(0, c.targets);
    // Unloads the manager of the previous pass, so that the next line loads it on the bus and
    // target count just set up.
    layer->ManageScsiManager(0, 1);
    ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
    EXPECT_EQ(Enumerate().count, c.listed);
  }
}

TEST_F(EnumerationTest, TheFirstEightDrivesInAddressOrderAreListed) {
  // Put on the bus out of order; adapter 1 has nothing at all.
  const DeviceAddress addresses[] = {{2, 0, 0}, {0, 3, 1}, {0, 0, 0}, {3, 7, 7}, {0, 3, 0},
                                     {2, 1, 5}, {0, 6, 2}, {2, 0, 7}, {0, 7, 0}};
  for (const DeviceAddress& a : addresses) OnBus(NewDrive(), a.adapter, a.target, a.lun);
  InstallAspi();
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  const DriveList list = Enumerate();
  ASSERT_EQ(list.count, 8);
  std::vector<std::string> listed;
  for (int i = 0; i < list.count; ++i) listed.push_back(Address(list.drives[i]));
  EXPECT_EQ(listed, (std::vector<std::string>{"0:0:0", "0:3:0", "0:3:1", "0:6:2", "0:7:0", "2:0:0",
                                              "2:0:7", "2:1:5"}));
}

// INQUIRY fields have fixed widths padded with blanks: 8 for the vendor, 16 for the product, 4 for
// the revision and 20 for the vendor information. The name joins the first three untrimmed, which
// is where its inner runs of blanks come from.
TEST_F(EnumerationTest, NamesKeepTheDrivesBlanksAndCarryTheAddress) {
  sim::Personality personality;
  personality.vendor = "AB";
  personality.product = "CD ROM";
  personality.revision = "1";
  personality.vendorInfo = "info";
  LoadAspiDrive(personality, AudioDisc(), {1, 2, 3});
  const DriveList list = Enumerate();
  ASSERT_EQ(list.count, 1);
  const DriveRecord& r = list.drives[0];
  EXPECT_EQ(Address(r), "1:2:3");
  EXPECT_STREQ(r.vendor, "AB      ");
  EXPECT_STREQ(r.product, "CD ROM          ");
  EXPECT_STREQ(r.revision, "1   ");
  EXPECT_STREQ(r.vendorInfo, "info                ");
  EXPECT_STREQ(r.name, "AB      , CD ROM           v1    (1:2:3)");
}

// The allocation length 64 in the CDB is hexadecimal for 100, the same as the data length of the
// request. One log entry means that enumeration sends the drive nothing but the INQUIRY.
TEST_F(EnumerationTest, TheInquiryGoesOutAsADataInRequestOf100Bytes) {
  auto drive = LoadAspiDrive();
  Enumerate();
  const auto log = drive->CommandLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Hex(), "12 00 00 00 64 00");
  EXPECT_EQ(log[0].srbFlags, 0x48);
  EXPECT_EQ(log[0].dataLength, 100u);
}

TEST_F(EnumerationTest, ADriveWhoseInquiryFailsIsListedWithoutAName) {
  auto failing = std::make_shared<RecordingTarget>(NewDrive());
  failing->failOpcodes = {mmc::kInquiry};
  OnBus(NewDrive(), 0, 1, 0);
  OnBus(failing, 0, 2, 0);
  OnBus(NewDrive(), 0, 3, 0);
  InstallAspi();
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  const DriveList list = Enumerate();
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(Address(list.drives[1]), "0:2:0");
  EXPECT_STREQ(list.drives[1].name, "");
  EXPECT_STREQ(list.drives[1].vendor, "");
  EXPECT_STRNE(list.drives[0].name, "");
  EXPECT_STRNE(list.drives[2].name, "");
}

class HandleTableTest : public DiscLayerTest {};

// Only the address counts: a different read type does not make it a new open. The refused call
// must not touch the existing record, which keeps its read type and still works.
TEST_F(HandleTableTest, TheSameAddressTwiceIsRefusedAndTheFirstStaysValid) {
  LoadAspiDrive();
  const CdHandle first = Open(CDRT_READ10);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(Open(CDRT_ATAPI1), kNoCdHandle);
  EXPECT_EQ(layer->LayerLastError(), kErrAlreadyOpen);
  EXPECT_EQ(layer->TestUnitReady(first), aspi::SS_COMP);
  EXPECT_EQ(Record(first).readType, CDRT_READ10);
}

TEST_F(HandleTableTest, TheSeventeenthOpenFindsNoFreeHandle) {
  auto drive = NewDrive();
  // One drive object stands at all 17 addresses, eight targets to an adapter; the last, number 16,
  // is at adapter 2, target 0. The address check is by address, so sharing the object does no
  // harm.
  for (uint8_t i = 0; i < 17; ++i) OnBus(drive, i / 8, i % 8, 0);
  InstallAspi();
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  for (uint8_t i = 0; i < 16; ++i) {
    EXPECT_EQ(Open(CDRT_ATAPI2, {uint8_t(i / 8), uint8_t(i % 8), 0}), i + 1);
  }
  EXPECT_EQ(layer->LayerLastError(), 0);
  EXPECT_EQ(Open(CDRT_ATAPI2, {2, 0, 0}), kNoCdHandle);
  EXPECT_EQ(layer->LayerLastError(), kErrNoFreeHandle);
}

TEST_F(HandleTableTest, ReadTypesChooseTheReadCommand) {
  struct Case {
    uint8_t requested;
    uint8_t kept;
    ReadCommand command;
  };
  const Case cases[] = {
      {CDRT_ANY, CDRT_ANY, ReadCommand::Any},  {CDRT_ATAPI1, 1, ReadCommand::Atapi},
      {CDRT_ATAPI2, 2, ReadCommand::Atapi},    {CDRT_READ6, 3, ReadCommand::Read10},
      {CDRT_READ10, 4, ReadCommand::Read10},   {CDRT_READ_D8, 5, ReadCommand::D8},
      {CDRT_READ_D4, 6, ReadCommand::D4},      {CDRT_READ_D4_1, 7, ReadCommand::D4},
      {CDRT_READ10_2, 8, ReadCommand::Read10}, {9, CDRT_ANY, ReadCommand::Any},
      {0xFF, CDRT_ANY, ReadCommand::Any},
  };
  LoadAspiDrive();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.requested));
    CdHandleRequest request;
    request.readType = c.requested;
    request.compareFrames = 13;
    request.overlapFrames = 7;
    const CdHandle handle = layer->OpenCdHandle(&request);
    ASSERT_EQ(handle, 1);
    const CdHandleRecord& r = Record(handle);
    EXPECT_EQ(r.readType, c.kept);
    EXPECT_EQ(r.readCommand, c.command);
    EXPECT_EQ(r.compareFrames, 13);
    EXPECT_EQ(r.overlapFrames, 7);
    EXPECT_EQ(r.tocMsf, 0);
    EXPECT_EQ(r.readModeReady, 0);
    EXPECT_EQ(r.restoreCommand, RestoreCommand::None);
    EXPECT_EQ(layer->CloseCdHandle(handle), 1);
  }
}

// The request block is checked before the device: first that there is one, then its size and
// version, and only then whether a CD-ROM drive is at the address.
TEST_F(HandleTableTest, BadRequestsAreRefusedInOrder) {
  LoadAspiDrive();
  struct Case {
    const char* name;
    std::optional<CdHandleRequest> request;
    int32_t reason;
  };
  CdHandleRequest shortBlock;
  shortBlock.size = 11;
  CdHandleRequest wrongVersion;
  wrongVersion.version = 2;
  CdHandleRequest longer;
  longer.size = 40;
  CdHandleRequest noDrive;
  noDrive.target = 4;
  const Case cases[] = {
      {"no block", std::nullopt, kErrNoRequest},
      {"size 11", shortBlock, kErrBadRequest},
      {"version 2", wrongVersion, kErrBadRequest},
      {"no CD-ROM device there", noDrive, kErrNotCdRom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed because kErrNotCdRom does not replace an earlier reason, as the end of this test
    // shows; without the reset the last row would still report the reason of the row before.
    layer->Manager().SetLayerLastError(0);
    EXPECT_EQ(layer->OpenCdHandle(c.request ? &*c.request : nullptr), kNoCdHandle);
    EXPECT_EQ(layer->LayerLastError(), c.reason);
  }
  // An earlier reason outlives a device that is not a CD-ROM.
  layer->Manager().SetLayerLastError(kErrBufferTooSmall);
  EXPECT_EQ(layer->OpenCdHandle(&noDrive), kNoCdHandle);
  EXPECT_EQ(layer->LayerLastError(), kErrBufferTooSmall);
  // A block longer than 12 bytes is fine.
  EXPECT_EQ(layer->OpenCdHandle(&longer), 1);
}

// A new open takes the lowest free record. Handle 1 is closed and then given to target 2, so a
// number kept after the close would now mean another drive, while handle 2 is not moved.
TEST_F(HandleTableTest, AClosedRecordIsTakenAgainFirst) {
  OnBus(NewDrive(), 0, 0, 0);
  OnBus(NewDrive(), 0, 1, 0);
  OnBus(NewDrive(), 0, 2, 0);
  InstallAspi();
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  ASSERT_EQ(Open(CDRT_ATAPI2, {0, 0, 0}), 1);
  ASSERT_EQ(Open(CDRT_ATAPI2, {0, 1, 0}), 2);
  EXPECT_EQ(layer->CloseCdHandle(1), 1);
  EXPECT_EQ(Record(1).inUse, 0);
  EXPECT_EQ(Open(CDRT_ATAPI2, {0, 2, 0}), 1);
  EXPECT_EQ(Record(1).target, 2);
  EXPECT_EQ(Record(2).target, 1);
}

TEST_F(HandleTableTest, ClosingAnInvalidHandleChangesNothing) {
  LoadAspiDrive();
  ASSERT_EQ(Open(CDRT_ATAPI2), 1);
  // Covers numbers below the range, free records inside it (2 and 16) and one past its end.
  // CloseCdHandle answers 0 but records no error, unlike the commands, which set kErrBadHandle.
  for (CdHandle handle : {0, -1, 2, 16, 17}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(layer->CloseCdHandle(handle), 0);
  }
  EXPECT_EQ(layer->LayerLastError(), 0);
  EXPECT_EQ(Record(1).inUse, 1);
  EXPECT_EQ(layer->CloseCdHandle(1), 1);
  // A second close finds the record already free and is refused like the other invalid handles.
  EXPECT_EQ(layer->CloseCdHandle(1), 0);
}

// Unloading the manager neither closes nor clears handles. After the next load the same number
// reaches the drive again without a new open, since the record holds the address.
TEST_F(HandleTableTest, HandlesOutliveAReloadOfTheManager) {
  LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  ASSERT_EQ(layer->ManageScsiManager(0, 1), 1);
  EXPECT_EQ(Record(handle).inUse, 1);
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_COMP);
}

}  // namespace
}  // namespace disc::testing
