// The pass-through variant over virtual volumes: the probe, the adapter count, the answers to
// request blocks the way the ASPI library gives them, and the retry after a media change.
#include <gtest/gtest.h>

#include "disc/tests/disc_test_support.h"

namespace disc::testing {
namespace {

// Runs the disc layer against virtual CD volumes and checks both what the caller gets back and
// what reached the simulated devices. A test adds its volumes first and then loads the manager,
// because loading runs the probe that fills one slot per answering letter. Requests then go in
// through the layer or as raw SRBs, and come out as pass-through blocks in `tp.devices.requests`,
// as open, close and control calls in `tp.volumes`, and as CDBs in the drive's own log. The probe
// leaves entries in all three, so tests that count later traffic clear them after loading.
class PassThroughTest : public DiscLayerTest {
 protected:
  // A CD volume whose drive has a disc in it; `recorder` stands in front of the drive.
  std::shared_ptr<sim::VirtualDrive> Volume(char letter, sim::VolumeAddress address,
                                            sim::Personality personality = {}) {
    auto drive = NewDrive(std::move(personality));
    // Each call replaces `recorder`, so after several volumes it refers to the last one added. The
    // returned pointer is the drive behind it, which is what tests use to remove a disc or hang a
    // command.
    recorder = std::make_shared<RecordingTarget>(drive);
    tp.volumes.AddVolume(letter, recorder, address);
    return drive;
  }
  // The second argument is 0 so that the pass-through variant may be chosen; with 1 the manager
  // goes to the ASPI library and no letter is probed. Volumes added after this call have missed
  // the probe.
  void Load() { ASSERT_EQ(layer->ManageScsiManager(1, 0), 1); }
  PassThroughLayer& Variant() { return layer->Manager().PassThrough(); }

  // Builds an execute request, sends it and returns a copy of the block, so the caller can read
  // the status and target status afterwards. The CDB is copied without a bounds check and must fit
  // in CDBByte. Nothing here waits for completion, which works because this variant finishes a
  // request before it returns.
  aspi::SRB_ExecSCSICmd Exec(DeviceAddress a, uint8_t flags, std::vector<uint8_t> cdb,
                             uint8_t* data = nullptr, uint32_t length = 0) {
    aspi::SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = a.adapter;
    srb.SRB_Target = a.target;
    srb.SRB_Lun = a.lun;
    srb.SRB_Flags = flags;
    srb.SRB_BufPointer = data;
    srb.SRB_BufLen = length;
    srb.SRB_SenseLen = aspi::SENSE_LEN;
    srb.SRB_CDBLen = static_cast<uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), srb.CDBByte);
    // The return value and the status byte in the block must agree. EXPECT is used because the
    // fatal ASSERT macros cannot appear in a function that returns a value.
    EXPECT_EQ(layer->Manager().SendASPI32Command(&srb), srb.SRB_Status);
    return srb;
  }
  std::vector<std::string> Listed() {
    DriveList list;
    layer->EnumerateDrives(list);
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) out.push_back(list.drives[i].name);
    return out;
  }
};

TEST_F(PassThroughTest, TheProbeAsksEachCdLetterFromCOn) {
  auto drive = Volume('F', {0, 0, 1, 0});
  // A and B hold working CD drives, so their empty slots further down can only come from the probe
  // starting at C. C itself is a fixed disk: its type is queried, but it gets no INQUIRY.
  tp.volumes.AddVolume('A', NewDrive(), {});
  tp.volumes.AddVolume('B', NewDrive(), {});
  tp.volumes.SetDriveType('C', 3);
  Load();
  std::vector<char> letters;
  for (char l = 'C'; l <= 'Z'; ++l) letters.push_back(l);
  // This list holds the letters whose type was asked for, 24 of them from C to Z, whether or not a
  // volume exists there. Only F leads to a request.
  EXPECT_EQ(tp.devices.probedLetters, letters);

  // One INQUIRY through the 80-byte block, with a 100-byte reply buffer.
  ASSERT_EQ(tp.devices.requests.size(), 1u);
  const platform::ScsiPassThroughDirect& r = tp.devices.requests[0];
  EXPECT_EQ(tp.devices.blockLengths[0], platform::kPassThroughBlockSize);
  EXPECT_EQ(r.Length, platform::kPassThroughLength);
  // The address fields are unsigned, so a zero sum means each one is zero. They stay zero although
  // the drive sits on target 1: the opened device already determines which drive is meant.
  EXPECT_EQ(r.PathId + r.TargetId + r.Lun, 0);
  EXPECT_EQ(r.CdbLength, 6);
  EXPECT_EQ(r.SenseInfoLength, 24);
  EXPECT_EQ(r.DataIn, platform::kScsiIoctlDataIn);
  EXPECT_EQ(r.DataTransferLength, 100u);
  EXPECT_EQ(r.TimeOutValue, 2u);
  EXPECT_EQ(r.SenseInfoOffset, platform::kPassThroughSenseOffset);
  // The allocation length 0x64 is 100, the same as DataTransferLength above. The two have to
  // change together.
  EXPECT_EQ(HexOf(r.Cdb, 6), "12 00 00 00 64 00");
  EXPECT_EQ(tp.devices.shares, std::vector<uint32_t>{platform::kFileShareRead});

  // Slots are indexed by letter counted from A, so F is slot 5, and the slot's `letter` field
  // holds that same 5 and not the character.
  const DeviceSlot& slot = Variant().Slots()['F' - 'A'];
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.letter, 'F' - 'A');
  EXPECT_EQ(slot.target, 1);
  EXPECT_EQ(slot.device, platform::kInvalidDevice);
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 0);  // the probe holds nothing open
  EXPECT_EQ(Variant().Slots()[0].inUse + Variant().Slots()[1].inUse, 0);
  EXPECT_EQ(Cdbs(*drive), std::vector<std::string>{"12 00 00 00 64 00"});
}

TEST_F(PassThroughTest, DevicesOpenReadWriteOnNtAfter4AndFallBack) {
  struct Case {
    const char* name;
    platform::OsVersion version;
    std::optional<uint32_t> refused;
    std::vector<uint32_t> asked;
  };
  const uint32_t rw = platform::kGenericRead | platform::kGenericWrite;
  const uint32_t ro = platform::kGenericRead;
  const Case cases[] = {
      {"2000", Nt(5, 0), std::nullopt, {rw}},
      {"2000, read-write refused", Nt(5, 0), rw, {rw, ro}},
      {"NT 4", Nt(4, 0), std::nullopt, {ro}},
      {"NT 4, read-only refused", Nt(4, 0), ro, {ro, rw}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTestPlatform platform;
    platform.system.Set(c.version);
    platform.volumes.AddVolume('D', NewDrive(), {});
    if (c.refused) platform.volumes.RefuseOpenAccess('D', *c.refused);
    DiscLayer fresh(platform.platform);
    ASSERT_EQ(fresh.ManageScsiManager(1, 0), 1);
    std::vector<uint32_t> asked;
    for (const auto& call : platform.volumes.Calls()) {
      if (call.kind == sim::VirtualVolumes::CallKind::Open) asked.push_back(call.access);
    }
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(PassThroughTest, LettersThatDoNotAnswerAreLeftOut) {
  // Three letters fail at three different stages: D cannot be opened, E opens but fails its
  // INQUIRY, and G answers the INQUIRY but not the address query. H is the control case and must
  // survive its neighbours' failures.
  Volume('D', {0, 0, 0, 0});
  Volume('E', {0, 0, 1, 0});
  Volume('G', {0, 0, 2, 0});
  Volume('H', {0, 0, 3, 0});
  tp.volumes.RefuseOpen('D');
  tp.volumes.FailInquiry('E', true);
  tp.volumes.FailAddressQuery('G', true);
  Load();
  EXPECT_EQ(Variant().Slots()['D' - 'A'].inUse + Variant().Slots()['E' - 'A'].inUse +
                Variant().Slots()['G' - 'A'].inUse,
            0);
  EXPECT_EQ(Variant().Slots()['H' - 'A'].inUse, 1);
  // E and G were opened before they failed, so this also checks that the failure paths close the
  // device.
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 0);
  EXPECT_EQ(Listed().size(), 1u);
}

TEST_F(PassThroughTest, AdapterCountCountsDifferentPortsAndAlwaysPortZero) {
  struct Case {
    const char* name;
    std::vector<uint8_t> ports;
    uint8_t adapters;
    std::vector<std::string> listed;  // "(a:t:l)" of the drives enumeration finds
  };
  const Case cases[] = {
      {"ports 0 and 3", {0, 3}, 2, {"(0:1:0)"}},
      {"ports 1 and 2", {1, 2}, 3, {"(1:1:0)", "(2:2:0)"}},
      {"port 2 alone", {2}, 2, {}},
      {"ports 0, 0 and 1", {0, 0, 1}, 2, {"(0:1:0)", "(0:2:0)", "(1:3:0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTestPlatform platform;
    platform.system.Set(Nt(5, 1));
    char letter = 'D';
    uint8_t target = 1;
    for (uint8_t port : c.ports) {
      platform.volumes.AddVolume(letter++, NewDrive(), {port, 0, target++, 0});
    }
    DiscLayer fresh(platform.platform);
    ASSERT_EQ(fresh.ManageScsiManager(1, 0), 1);
    EXPECT_EQ(fresh.Manager().PassThrough().AdapterCount(), c.adapters);
    EXPECT_EQ(fresh.Manager().GetASPI32SupportInfo(), 0x0100u + c.adapters);
    DriveList list;
    fresh.EnumerateDrives(list);
    std::vector<std::string> listed;
    for (int i = 0; i < list.count; ++i) {
      const std::string name = list.drives[i].name;
      listed.push_back(name.substr(name.rfind('(')));
    }
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(PassThroughTest, HostAdapterInquiryAnswers) {
  Volume('D', {1, 0, 0, 0});
  Load();
  aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
  inquiry.SRB_HaId = 1;
  EXPECT_EQ(layer->Manager().SendASPI32Command(&inquiry), aspi::SS_COMP);
  // The only volume is on port 1, and port 0 is counted as well, which makes 2.
  EXPECT_EQ(inquiry.HA_Count, 2);
  EXPECT_EQ(inquiry.HA_SCSI_ID, 7);
  // The identification fields are 16 characters padded with spaces and have no terminator, so the
  // length must be given explicitly.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry.HA_ManagerId), 16), "ZORVEX v0.000001");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry.HA_Identifier), 16), "SCSI Adapter 1  ");
  EXPECT_EQ(HexOf(inquiry.HA_Unique, 16), "00 00 00 08 00 00 01 00 00 00 00 00 00 00 00 00");

  // The adapter number adapterCount is out of range, and the count comes back all the same.
  aspi::SRB_HAInquiry beyond{};
  beyond.SRB_Cmd = aspi::SC_HA_INQUIRY;
  beyond.SRB_HaId = 2;
  EXPECT_EQ(layer->Manager().SendASPI32Command(&beyond), aspi::SS_INVALID_HA);
  EXPECT_EQ(beyond.HA_Count, 2);

  aspi::SRB_GDEVBlock device{};
  device.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  device.SRB_HaId = 1;
  EXPECT_EQ(layer->Manager().SendASPI32Command(&device), aspi::SS_COMP);
  EXPECT_EQ(device.SRB_DeviceType, aspi::DTYPE_CDROM);
  // The same block is sent again while it still holds the CD-ROM type from the first answer. The
  // check below therefore proves that a missing device overwrites the type and doesn't just leave
  // it alone.
  device.SRB_Target = 1;
  EXPECT_EQ(layer->Manager().SendASPI32Command(&device), aspi::SS_NO_DEVICE);
  EXPECT_EQ(device.SRB_DeviceType, aspi::DTYPE_UNKNOWN);

  for (uint8_t command : {aspi::SC_ABORT_SRB, aspi::SC_RESET_DEV, uint8_t{0x7F}}) {
    // Only a bare header is passed, so for a command it doesn't support the layer must not touch
    // anything behind the header.
    aspi::SRB_Header other{};
    other.SRB_Cmd = command;
    EXPECT_EQ(layer->Manager().SendASPI32Command(&other), aspi::SS_ERR);
  }
  EXPECT_EQ(layer->Manager().SendASPI32Command(nullptr), aspi::SS_ERR);
}

TEST_F(PassThroughTest, InquiryIsAnsweredFromTheProbe) {
  sim::Personality personality;
  personality.product = "PASS THROUGH";
  auto drive = Volume('D', {0, 0, 0, 0}, personality);
  Load();
  // Removes the probe's INQUIRY from the log. If the log is still empty after the listing, the
  // names came from the stored reply and the drive was not asked again.
  drive->ClearCommandLog();
  const std::vector<std::string> names = Listed();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "KESTRIN , PASS THROUGH     v1.00 (0:0:0)");
  EXPECT_TRUE(drive->CommandLog().empty());
  // Never more than the request's buffer.
  uint8_t small[10];
  std::fill(std::begin(small), std::end(small), 0xEE);
  // The CDB asks for 100 bytes but the buffer is declared as 8, and the smaller number must win.
  // Bytes 8 and 9 of the array are guards filled with 0xEE.
  const auto srb = Exec({}, 0x48, {0x12, 0, 0, 0, 0x64, 0}, small, 8);
  EXPECT_EQ(srb.SRB_Status, aspi::SS_COMP);
  EXPECT_EQ(small[8], 0xEE);
  EXPECT_EQ(small[0], 0x05);  // peripheral device type: CD-ROM
}

TEST_F(PassThroughTest, CommandRequestsCarryTheBlockFlagsAndBuffer) {
  struct Case {
    uint8_t flags;
    uint8_t dataIn;
  };
  Volume('D', {0, 0, 0, 0});
  Load();
  for (Case c :
       {Case{0x48, platform::kScsiIoctlDataIn}, Case{0x50, platform::kScsiIoctlDataOut},
        Case{0x40, platform::kScsiIoctlDataUnspecified},
        Case{0x44, platform::kScsiIoctlDataUnspecified}, Case{0x58, platform::kScsiIoctlDataIn}}) {
    SCOPED_TRACE(int(c.flags));
    tp.devices.requests.clear();
    uint8_t buffer[32] = {};
    Exec({}, c.flags, {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, buffer, sizeof buffer);
    ASSERT_EQ(tp.devices.requests.size(), 1u);
    const platform::ScsiPassThroughDirect& r = tp.devices.requests[0];
    EXPECT_EQ(r.DataIn, c.dataIn);
    EXPECT_EQ(r.CdbLength, 10);
    EXPECT_EQ(HexOf(r.Cdb, 16), "4B 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00");
    EXPECT_EQ(r.SenseInfoLength, 0);
    EXPECT_EQ(r.SenseInfoOffset, platform::kPassThroughSenseOffset);
    EXPECT_EQ(r.DataTransferLength, sizeof buffer);
    EXPECT_EQ(r.DataBuffer, buffer);
    EXPECT_EQ(r.TimeOutValue, 5u);
    EXPECT_EQ(r.PathId + r.TargetId + r.Lun, 0);
  }
  // The device opened at the first command stays open.
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 1);
}

TEST_F(PassThroughTest, CheckConditionFailsWithTheTargetStatus) {
  auto drive = Volume('D', {0, 0, 0, 0});
  Load();
  auto ready = Exec({}, 0x48, {0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ready.SRB_Status, aspi::SS_COMP);
  EXPECT_EQ(ready.SRB_TargStat, 0);
  drive->Remove();
  // Uses up the change notice left by the removal. Otherwise the next command would meet a media
  // change and take the probe-and-retry path, and not the plain check condition tested here.
  drive->TakeMediaChanged();
  auto empty = Exec({}, 0x48, {0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(empty.SRB_Status, aspi::SS_ERR);
  EXPECT_EQ(empty.SRB_TargStat, 2);
  // A command for an address no slot has fails without a request.
  tp.devices.requests.clear();
  EXPECT_EQ(Exec({0, 5, 0}, 0x48, {0, 0, 0, 0, 0, 0}).SRB_Status, aspi::SS_ERR);
  EXPECT_TRUE(tp.devices.requests.empty());
}

TEST_F(PassThroughTest, AMediaChangeGivesOneProbeAndOneRetry) {
  auto drive = Volume('D', {0, 0, 0, 0});
  Load();
  const CdHandle handle = Open(CDRT_ATAPI2);
  ASSERT_EQ(handle, 1);
  ASSERT_EQ(tp.volumes.OpenHandleCount(), 1);  // opening the handle opened the device
  tp.volumes.ClearCalls();
  tp.devices.requests.clear();
  drive->ClearCommandLog();

  tp.volumes.SignalMediaChanged('D');
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_COMP);
  std::vector<std::string> requests;
  for (const auto& r : tp.devices.requests) requests.push_back(HexOf(r.Cdb, r.CdbLength));
  EXPECT_EQ(requests,
            (std::vector<std::string>{"00 00 00 00 00 10 00 00 00 00 00 00", "12 00 00 00 64 00",
                                      "00 00 00 00 00 10 00 00 00 00 00 00"}));
  // The old device closed, the probe's own open and close, then a fresh open for the retry.
  std::vector<sim::VirtualVolumes::CallKind> kinds;
  for (const auto& call : tp.volumes.Calls()) {
    if (call.kind != sim::VirtualVolumes::CallKind::Control) kinds.push_back(call.kind);
  }
  using K = sim::VirtualVolumes::CallKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Close, K::Open, K::Close, K::Open}));
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 1);
}

TEST_F(PassThroughTest, AChangeReportedToTheRetryEndsTheCommand) {
  Volume('D', {0, 0, 0, 0});
  Load();
  const CdHandle handle = Open(CDRT_ATAPI2);
  tp.devices.requests.clear();
  // The first attempt and the retry each meet a change; the probe between them does not.
  recorder->mediaChanges = {true, false, true};
  // The recorder uses up one entry per command: the attempt meets a change, the INQUIRY passes,
  // the retry meets another. The layer gives up there, so a drive that keeps reporting changes
  // cannot hold it in a loop.
  const auto srb = Exec({}, 0x48, {0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(srb.SRB_Status, aspi::SS_ERR);
  EXPECT_EQ(srb.SRB_TargStat, 4);
  std::vector<uint8_t> opcodes;
  for (const auto& r : tp.devices.requests) opcodes.push_back(r.Cdb[0]);
  EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x00, 0x12, 0x00}));
  // The next command is carried out as usual.
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_COMP);
}

TEST_F(PassThroughTest, AProbeThatLosesTheDriveLeavesNothingToRetry) {
  Volume('D', {0, 0, 0, 0});
  Load();
  const CdHandle handle = Open(CDRT_ATAPI2);
  tp.devices.requests.clear();
  tp.volumes.SignalMediaChanged('D');
  // Set only after loading and opening, so the first probe succeeded and only the one caused by
  // the media change fails. That probe still gets its INQUIRY answered, but without an address the
  // slot is emptied and no device remains for a retry.
  tp.volumes.FailAddressQuery('D', true);
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_ERR);
  EXPECT_EQ(tp.devices.requests.size(), 2u);  // the command and the probe's INQUIRY
  EXPECT_EQ(Variant().Slots()['D' - 'A'].inUse, 0);
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 0);
}

TEST_F(PassThroughTest, AStaleHandleIsDroppedWithoutClosingAndRetried) {
  Volume('D', {0, 0, 0, 0});
  Load();
  const CdHandle handle = Open(CDRT_ATAPI2);
  // The layer still holds its handle, but the system no longer accepts it. Recovery is the same as
  // for a media change, except that the dead handle is forgotten and not closed: one close in
  // total, where a media change has two.
  tp.volumes.InvalidateHandles('D');
  tp.volumes.ClearCalls();
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_COMP);
  int closes = 0;
  for (const auto& call : tp.volumes.Calls()) {
    if (call.kind == sim::VirtualVolumes::CallKind::Close) ++closes;
  }
  EXPECT_EQ(closes, 1);  // the probe's own close only
}

TEST_F(PassThroughTest, OtherTransportErrorsAreNotRetried) {
  auto drive = Volume('D', {0, 0, 0, 0});
  Load();
  const CdHandle handle = Open(CDRT_ATAPI2);
  // Only one command hangs, so a second attempt would have succeeded. The error together with the
  // single request proves that none was made.
  drive->HangCommands(1);
  tp.devices.requests.clear();
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_ERR);
  EXPECT_EQ(tp.devices.requests.size(), 1u);
}

TEST_F(PassThroughTest, ShutdownClosesTheDevicesAndLeavesEmptyEntryPoints) {
  Volume('D', {0, 0, 0, 0});
  Volume('E', {0, 0, 1, 0});
  Load();
  ASSERT_EQ(Open(CDRT_ATAPI2, {0, 0, 0}), 1);
  ASSERT_EQ(Open(CDRT_ATAPI2, {0, 1, 0}), 2);
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 2);
  // The second argument must be 0 here; unloading with 1 leaves open pass-through devices as they
  // are.
  ASSERT_EQ(layer->ManageScsiManager(0, 0), 1);
  EXPECT_EQ(tp.volumes.OpenHandleCount(), 0);
  EXPECT_FALSE(Variant().Initialised());
  // The low byte, the adapter count, is 0 and the high byte is not SS_COMP, so the enumeration
  // below finds nothing.
  EXPECT_EQ(layer->Manager().GetASPI32SupportInfo(), 0xE800u);
  EXPECT_TRUE(Listed().empty());
  // Handle 1 was valid before the unload; using it now must fail cleanly, without a device behind
  // it.
  EXPECT_EQ(layer->TestUnitReady(1), aspi::SS_ERR);
}

TEST_F(PassThroughTest, ReadsThroughPassThroughDeliverTheDiscsBytes) {
  auto disc = AudioDisc(2, 400);
  auto drive = std::make_shared<sim::VirtualDrive>(sim::Personality::OldScsi(), tp.clock);
  drive->LoadAtPowerOn(disc);
  tp.volumes.AddVolume('D', std::make_shared<RecordingTarget>(drive), {0, 0, 0, 0});
  Load();
  const CdHandle handle = Open(CDRT_READ10);
  TrackBuffer buffer = TrackBuffer::WithRoomFor(4);
  // Sector 390 is 0x186, which appears in the READ(10) block below as 00 00 01 86, followed by the
  // frame count 00 04.
  buffer.startSector = 390;
  buffer.frameCount = 4;
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  std::vector<uint8_t> expected(4 * kSectorBytes);
  for (uint32_t i = 0; i < 4; ++i) disc->ReadRaw(390 + i, expected.data() + i * kSectorBytes);
  EXPECT_TRUE(buffer.data == expected);
  EXPECT_EQ(Cdbs(*drive), (std::vector<std::string>{"12 00 00 00 64 00", "15 00 00 00 0C 00",
                                                    "28 00 00 00 01 86 00 00 04 00"}));
}

// The pass-through variant finishes every request before returning: nothing is waited for.
TEST_F(PassThroughTest, ReadCdThroughPassThroughNeverWaits) {
  Volume('D', {0, 0, 0, 0});
  Load();
  const CdHandle handle = Open(CDRT_ATAPI1);
  LogToFile();
  TrackBuffer buffer = TrackBuffer::WithRoomFor(2);
  buffer.frameCount = 2;
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"ReadCDAudioLBA", "Check Handles", "Success",
                                      "ReadCDAudioLBA_ATAPI. Check Pointer...", "Success",
                                      "SendASPI32Command", "Check returned state"}));
  EXPECT_EQ(tp.events.WaitCount(), 0);
}

}  // namespace
}  // namespace disc::testing
