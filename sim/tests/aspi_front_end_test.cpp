#include "sim/aspi_front_end.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "disc/aspi.h"
#include "mmc/mmc.h"
#include "sim/tests/fake_scsi_target.h"

namespace sim {
namespace {

using testing::CheckCondition;
using testing::FakeTarget;
using testing::Good;
using testing::NeverCompletes;
using testing::RecordingEvents;

// The bus and the caller share the fake, so a test can set `reply` or read `seen` after the device
// is on the bus. `fill` is the byte the fake puts into buffers it is asked to fill, which lets a
// test tell devices apart by their data.
std::shared_ptr<FakeTarget> AddDevice(VirtualBus& bus, uint8_t adapter, uint8_t target, uint8_t lun,
                                      uint8_t fill = 0xA5) {
  auto device = std::make_shared<FakeTarget>(fill);
  bus.devices.push_back(BusDevice{adapter, target, lun, device});
  return device;
}

disc::aspi::SRB_HAInquiry HaInquiry(uint8_t adapter) {
  disc::aspi::SRB_HAInquiry srb{};
  srb.SRB_Cmd = disc::aspi::SC_HA_INQUIRY;
  srb.SRB_HaId = adapter;
  return srb;
}

disc::aspi::SRB_GDEVBlock DeviceType(uint8_t adapter, uint8_t target, uint8_t lun) {
  disc::aspi::SRB_GDEVBlock srb{};
  srb.SRB_Cmd = disc::aspi::SC_GET_DEV_TYPE;
  srb.SRB_HaId = adapter;
  srb.SRB_Target = target;
  srb.SRB_Lun = lun;
  return srb;
}

// TEST UNIT READY or READ CD-like request to (adapter, target, lun), as the disc layer fills it.
disc::aspi::SRB_ExecSCSICmd Exec(uint8_t adapter, uint8_t target, uint8_t lun, uint8_t flags,
                                 uint8_t* buffer = nullptr, uint32_t length = 0,
                                 std::initializer_list<uint8_t> cdb = {0x00, 0, 0, 0, 0, 0}) {
  disc::aspi::SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = disc::aspi::SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = adapter;
  srb.SRB_Target = target;
  srb.SRB_Lun = lun;
  srb.SRB_Flags = flags;
  srb.SRB_BufPointer = buffer;
  srb.SRB_BufLen = length;
  srb.SRB_SenseLen = disc::aspi::SENSE_LEN;
  srb.SRB_CDBLen = static_cast<uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), srb.CDBByte);
  return srb;
}

std::string Text(const uint8_t* bytes, size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The low byte is the adapter count and the next one the status: 0x01 for success, 0xE8 for no
// adapters. The count is the highest adapter number plus one, not the number of devices: devices
// on 0 and 2 give 3, so 0x0103. A configured count replaces it, and 0 reports the same 0xE800 as
// an empty bus.
TEST(AspiFrontEndSupportInfo, StatusByteAndAdapterCount) {
  struct Case {
    const char* name;
    std::vector<uint8_t> adapters;  // one device on each
    int configuredCount;            // -1: from the bus
    uint32_t expected;
  } cases[] = {
      {"no device at all", {}, -1, 0xE800},
      {"one device on adapter 0", {0}, -1, 0x0101},
      {"highest adapter in use decides", {0, 2}, -1, 0x0103},
      {"only adapter 3 in use", {3}, -1, 0x0104},
      {"more adapters than in use", {0}, 5, 0x0105},
      {"configured to none", {0}, 0, 0xE800},
  };
  for (const auto& c : cases) {
    VirtualBus bus;
    for (uint8_t a : c.adapters) AddDevice(bus, a, 0, 0);
    AspiFrontEnd frontEnd(bus);
    if (c.configuredCount >= 0) frontEnd.SetAdapterCount(c.configuredCount);
    EXPECT_EQ(frontEnd.GetASPI32SupportInfo(), c.expected) << c.name;
  }
}

// The override replaces the whole value, status byte included. Clearing it with nullopt brings
// back the value worked out from the bus, 0x0101 for its one adapter.
TEST(AspiFrontEndSupportInfo, OverrideGivesAnyValueUntilCleared) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AspiFrontEnd frontEnd(bus);
  frontEnd.OverrideSupportInfo(0x0402);
  EXPECT_EQ(frontEnd.GetASPI32SupportInfo(), 0x0402u);
  frontEnd.OverrideSupportInfo(std::nullopt);
  EXPECT_EQ(frontEnd.GetASPI32SupportInfo(), 0x0101u);
}

TEST(AspiFrontEndHostAdapterInquiry, FillsEveryFieldOfAGoodAdapter) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AddDevice(bus, 1, 2, 0);
  AspiFrontEnd frontEnd(bus);
  frontEnd.SetMaxTransfer(0x00012345);
  auto srb = HaInquiry(1);
  EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_COMP);
  EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_COMP);
  EXPECT_EQ(srb.HA_Count, 2);
  EXPECT_EQ(srb.HA_SCSI_ID, 7);
  EXPECT_EQ(Text(srb.HA_ManagerId, 16), "RIPVANE VIRTUAL ");
  EXPECT_EQ(Text(srb.HA_Identifier, 16), "VIRTUAL BUS   1 ");
  EXPECT_EQ(srb.HA_Unique[3], 8);
  const std::array<uint8_t, 4> maxTransfer{0x45, 0x23, 0x01, 0x00};
  EXPECT_TRUE(std::equal(maxTransfer.begin(), maxTransfer.end(), srb.HA_Unique + 4));
}

TEST(AspiFrontEndHostAdapterInquiry, AnAdapterWithADriveAboveTarget7ReportsSixteenTargets) {
  VirtualBus bus;
  AddDevice(bus, 0, 12, 0);
  AddDevice(bus, 1, 7, 0);
  AddDevice(bus, 2, 15, 7);
  AspiFrontEnd frontEnd(bus);
  const uint8_t expected[] = {16, 8, 16};
  for (uint8_t a = 0; a < 3; ++a) {
    auto srb = HaInquiry(a);
    ASSERT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_COMP);
    EXPECT_EQ(srb.HA_Unique[3], expected[a]) << "adapter " << int(a);
  }
  auto type = DeviceType(0, 12, 0);
  EXPECT_EQ(frontEnd.SendASPI32Command(&type), disc::aspi::SS_COMP);
}

TEST(AspiFrontEndHostAdapterInquiry, TargetsPerAdapterAreConfigurableDownToZero) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AddDevice(bus, 1, 0, 0);
  AddDevice(bus, 2, 0, 0);
  AspiFrontEnd frontEnd(bus);
  frontEnd.SetTargetsPerAdapter(1, 0);
  frontEnd.SetTargetsPerAdapter(2, 16);
  const uint8_t expected[] = {8, 0, 16};
  for (uint8_t a = 0; a < 3; ++a) {
    auto srb = HaInquiry(a);
    ASSERT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_COMP);
    EXPECT_EQ(srb.HA_Unique[3], expected[a]) << "adapter " << int(a);
    EXPECT_EQ(srb.HA_Identifier[14], '0' + a);
  }
}

TEST(AspiFrontEndHostAdapterInquiry, BadAdapterIsInvalidWithTheCountFilledIn) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AddDevice(bus, 1, 0, 0);
  AspiFrontEnd frontEnd(bus);
  for (uint8_t adapter : {2, 3, 255}) {
    auto srb = HaInquiry(adapter);
    EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_INVALID_HA) << int(adapter);
    EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_INVALID_HA);
    EXPECT_EQ(srb.HA_Count, 2);
    EXPECT_EQ(srb.HA_SCSI_ID, 0) << "nothing else is filled in";
  }
  AspiFrontEnd empty{VirtualBus{}};
  auto srb = HaInquiry(0);
  EXPECT_EQ(empty.SendASPI32Command(&srb), disc::aspi::SS_INVALID_HA);
  EXPECT_EQ(srb.HA_Count, 0);
}

TEST(AspiFrontEndDeviceType, CdRomWhereADeviceIsAndNoDeviceElsewhere) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AddDevice(bus, 0, 1, 3);
  AddDevice(bus, 2, 6, 7);
  AspiFrontEnd frontEnd(bus);
  struct Case {
    uint8_t adapter, target, lun;
    uint8_t status, type;
  } cases[] = {
      {0, 0, 0, disc::aspi::SS_COMP, disc::aspi::DTYPE_CDROM},
      {0, 1, 3, disc::aspi::SS_COMP, disc::aspi::DTYPE_CDROM},
      {2, 6, 7, disc::aspi::SS_COMP, disc::aspi::DTYPE_CDROM},
      {0, 1, 0, disc::aspi::SS_NO_DEVICE, disc::aspi::DTYPE_UNKNOWN},
      {0, 0, 1, disc::aspi::SS_NO_DEVICE, disc::aspi::DTYPE_UNKNOWN},
      {1, 0, 0, disc::aspi::SS_NO_DEVICE, disc::aspi::DTYPE_UNKNOWN},
      {3, 0, 0, disc::aspi::SS_NO_DEVICE, disc::aspi::DTYPE_UNKNOWN},
  };
  for (const auto& c : cases) {
    auto srb = DeviceType(c.adapter, c.target, c.lun);
    EXPECT_EQ(frontEnd.SendASPI32Command(&srb), c.status)
        << int(c.adapter) << ":" << int(c.target) << ":" << int(c.lun);
    EXPECT_EQ(srb.SRB_Status, c.status);
    EXPECT_EQ(srb.SRB_DeviceType, c.type);
  }
}

TEST(AspiFrontEndDeviceType, DrivesOnAdaptersBeyondTheConfiguredCountAreHidden) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  auto hidden = AddDevice(bus, 1, 0, 0);
  AspiFrontEnd frontEnd(bus);
  frontEnd.SetAdapterCount(1);
  auto type = DeviceType(1, 0, 0);
  EXPECT_EQ(frontEnd.SendASPI32Command(&type), disc::aspi::SS_NO_DEVICE);
  auto exec = Exec(1, 0, 0, 0);
  EXPECT_EQ(frontEnd.SendASPI32Command(&exec), disc::aspi::SS_NO_DEVICE);
  EXPECT_TRUE(hidden->seen.empty());
}

TEST(AspiFrontEndExecute, EachAddressReachesItsOwnDevice) {
  VirtualBus bus;
  auto a = AddDevice(bus, 0, 0, 0, 0x11);
  auto b = AddDevice(bus, 0, 1, 3, 0x22);
  auto c = AddDevice(bus, 3, 15, 7, 0x33);
  AspiFrontEnd frontEnd(bus);
  struct Case {
    uint8_t adapter, target, lun, fill;
    FakeTarget* device;
  } cases[] = {{0, 0, 0, 0x11, a.get()}, {0, 1, 3, 0x22, b.get()}, {3, 15, 7, 0x33, c.get()}};
  for (const auto& k : cases) {
    std::array<uint8_t, 8> buffer{};
    auto srb = Exec(k.adapter, k.target, k.lun, disc::aspi::SRB_DIR_IN, buffer.data(),
                    buffer.size(), {0x12, 0, 0, 0, 8, 0});
    EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_COMP);
    EXPECT_EQ(buffer[0], k.fill);
    EXPECT_EQ(buffer[7], k.fill);
    ASSERT_EQ(k.device->seen.size(), 1u);
  }
}

TEST(AspiFrontEndExecute, GoodCommandCompletesWithItsDataAndStatus) {
  VirtualBus bus;
  auto device = AddDevice(bus, 0, 0, 0);
  AspiFrontEnd frontEnd(bus);
  std::array<uint8_t, 2352> sector{};
  auto srb = Exec(0, 0, 0, disc::aspi::SRB_DIR_IN, sector.data(), sector.size(),
                  {mmc::kReadCd, 0x04, 0, 0, 0x01, 0x00, 0, 0, 1, 0x10, 0, 0});
  srb.SRB_HaStat = 0x11;
  srb.SRB_TargStat = 0x22;
  EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_COMP);
  EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_COMP);
  EXPECT_EQ(srb.SRB_HaStat, 0);
  EXPECT_EQ(srb.SRB_TargStat, kStatusGood);
  EXPECT_EQ(srb.SRB_BufLen, 2352u) << "no residual count was asked for";
  EXPECT_EQ(sector.front(), 0xA5);
  EXPECT_EQ(sector.back(), 0xA5);
  ASSERT_EQ(device->seen.size(), 1u);
  const auto& seen = device->seen[0];
  EXPECT_EQ(seen.cdb,
            (std::vector<uint8_t>{mmc::kReadCd, 0x04, 0, 0, 0x01, 0x00, 0, 0, 1, 0x10, 0, 0}));
  EXPECT_EQ(seen.direction, DataDirection::In);
  EXPECT_EQ(seen.srbFlags, disc::aspi::SRB_DIR_IN);
  EXPECT_EQ(seen.dataLength, 2352u);
}

TEST(AspiFrontEndExecute, DirectionComesFromTheFlags) {
  struct Case {
    uint8_t flags;
    DataDirection direction;
    bool bufferPassed;
  } cases[] = {
      {0x48, DataDirection::In, true},
      {0x08, DataDirection::In, true},
      {0x50, DataDirection::Out, true},
      {0x10, DataDirection::Out, true},
      // Neither bit: the command decides, so the target gets the buffer (MODE SELECT goes so).
      {0x40, DataDirection::None, true},
      {0x44, DataDirection::None, true},
      // Both bits: no data phase at all.
      {0x58, DataDirection::None, false},
  };
  for (const auto& c : cases) {
    VirtualBus bus;
    auto device = AddDevice(bus, 0, 0, 0);
    RecordingEvents events;
    AspiFrontEnd frontEnd(bus, &events);
    std::array<uint8_t, 12> list{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto srb = Exec(0, 0, 0, c.flags, list.data(), list.size(), {0x15, 0, 0, 0, 12, 0});
    frontEnd.SendASPI32Command(&srb);
    ASSERT_EQ(device->seen.size(), 1u) << int(c.flags);
    const auto& seen = device->seen[0];
    EXPECT_EQ(seen.direction, c.direction) << int(c.flags);
    EXPECT_EQ(seen.srbFlags, c.flags);
    EXPECT_EQ(seen.hasBuffer, c.bufferPassed) << int(c.flags);
    if (c.bufferPassed && c.direction != DataDirection::In) {
      EXPECT_EQ(seen.dataOut, std::vector<uint8_t>(list.begin(), list.end())) << int(c.flags);
    }
  }
}

TEST(AspiFrontEndExecute, CheckConditionFailsWithStatusAndSense) {
  struct Case {
    uint8_t senseLength;
    size_t copied;
  } cases[] = {{14, 14}, {0, 0}, {4, 4}, {18, 16}, {200, 16}};
  for (const auto& c : cases) {
    VirtualBus bus;
    auto device = AddDevice(bus, 0, 0, 0);
    device->reply = CheckCondition(mmc::kMediumNotPresent.key, mmc::kMediumNotPresent.asc);
    AspiFrontEnd frontEnd(bus);
    auto srb = Exec(0, 0, 0, 0);
    srb.SRB_SenseLen = c.senseLength;
    std::memset(srb.SenseArea, 0xEE, sizeof srb.SenseArea);
    EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_ERR);
    EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_ERR);
    EXPECT_EQ(srb.SRB_TargStat, kStatusCheckCondition);
    EXPECT_EQ(srb.SRB_HaStat, 0);
    for (size_t i = 0; i < sizeof srb.SenseArea; ++i) {
      const uint8_t expected = i < c.copied ? device->reply.sense[i] : 0xEE;
      EXPECT_EQ(srb.SenseArea[i], expected)
          << "sense length " << int(c.senseLength) << " byte " << i;
    }
  }
}

TEST(AspiFrontEndExecute, GoodCommandLeavesTheSenseAreaAlone) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AspiFrontEnd frontEnd(bus);
  auto srb = Exec(0, 0, 0, 0);
  std::memset(srb.SenseArea, 0xEE, sizeof srb.SenseArea);
  EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_COMP);
  for (uint8_t b : srb.SenseArea) EXPECT_EQ(b, 0xEE);
}

TEST(AspiFrontEndExecute, ResidualCountWhenAskedFor) {
  VirtualBus bus;
  auto device = AddDevice(bus, 0, 0, 0);
  device->reply = Good(20);
  AspiFrontEnd frontEnd(bus);
  std::array<uint8_t, 100> buffer{};
  auto with = Exec(0, 0, 0, disc::aspi::SRB_DIR_IN | disc::aspi::SRB_ENABLE_RESIDUAL_COUNT,
                   buffer.data(), 100);
  frontEnd.SendASPI32Command(&with);
  EXPECT_EQ(with.SRB_BufLen, 80u);
  auto without = Exec(0, 0, 0, disc::aspi::SRB_DIR_IN, buffer.data(), 100);
  frontEnd.SendASPI32Command(&without);
  EXPECT_EQ(without.SRB_BufLen, 100u);
}

TEST(AspiFrontEndExecute, MalformedRequestsFailWithoutReachingTheDrive) {
  VirtualBus bus;
  auto device = AddDevice(bus, 0, 0, 0);
  AspiFrontEnd frontEnd(bus);
  EXPECT_EQ(frontEnd.SendASPI32Command(nullptr), disc::aspi::SS_ERR);

  auto noCdb = Exec(0, 0, 0, 0);
  noCdb.SRB_CDBLen = 0;
  EXPECT_EQ(frontEnd.SendASPI32Command(&noCdb), disc::aspi::SS_ERR);
  auto longCdb = Exec(0, 0, 0, 0);
  longCdb.SRB_CDBLen = 17;
  EXPECT_EQ(frontEnd.SendASPI32Command(&longCdb), disc::aspi::SS_ERR);
  auto noBuffer = Exec(0, 0, 0, disc::aspi::SRB_DIR_IN, nullptr, 100);
  EXPECT_EQ(frontEnd.SendASPI32Command(&noBuffer), disc::aspi::SS_ERR);
  EXPECT_EQ(noBuffer.SRB_Status, disc::aspi::SS_ERR);

  auto nobody = Exec(0, 1, 0, 0);
  EXPECT_EQ(frontEnd.SendASPI32Command(&nobody), disc::aspi::SS_NO_DEVICE);
  EXPECT_EQ(nobody.SRB_Status, disc::aspi::SS_NO_DEVICE);

  for (uint8_t cmd :
       {disc::aspi::SC_ABORT_SRB, disc::aspi::SC_RESET_DEV, uint8_t{0x05}, uint8_t{0x7F}}) {
    disc::aspi::SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = cmd;
    EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_INVALID_CMD) << int(cmd);
    EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_INVALID_CMD);
  }
  EXPECT_TRUE(device->seen.empty());
}

TEST(AspiFrontEndCompletion, EventNotifiedRequestIsPendingAndItsEventSignalled) {
  for (const auto& reply : {Good(), CheckCondition(0x05, 0x24)}) {
    VirtualBus bus;
    auto device = AddDevice(bus, 0, 0, 0);
    device->reply = reply;
    RecordingEvents events;
    AspiFrontEnd frontEnd(bus, &events);
    int event = 0;
    auto srb = Exec(0, 0, 0, 0x40);
    srb.SRB_PostProc = &event;
    EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_PENDING);
    EXPECT_EQ(srb.SRB_Status,
              reply.status == kStatusGood ? disc::aspi::SS_COMP : disc::aspi::SS_ERR);
    EXPECT_EQ(events.signalled, std::vector<platform::EventHandle>{&event});
  }
}

TEST(AspiFrontEndCompletion, WithoutTheFlagOrTheEventTheCallReturnsTheFinalStatus) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  RecordingEvents events;
  AspiFrontEnd frontEnd(bus, &events);
  int event = 0;
  auto eventNoFlag = Exec(0, 0, 0, 0);
  eventNoFlag.SRB_PostProc = &event;
  EXPECT_EQ(frontEnd.SendASPI32Command(&eventNoFlag), disc::aspi::SS_COMP);
  auto flagNoEvent = Exec(0, 0, 0, 0x40);
  EXPECT_EQ(frontEnd.SendASPI32Command(&flagNoEvent), disc::aspi::SS_COMP);
  EXPECT_TRUE(events.signalled.empty());
}

TEST(AspiFrontEndCompletion, ANeverCompletingCommandStaysPendingAndUnsignalled) {
  VirtualBus bus;
  auto device = AddDevice(bus, 0, 0, 0);
  device->reply = NeverCompletes();
  RecordingEvents events;
  AspiFrontEnd frontEnd(bus, &events);
  int event = 0;
  for (uint8_t flags : {0x48, 0x08}) {
    auto srb = Exec(0, 0, 0, flags);
    srb.SRB_PostProc = &event;
    srb.SRB_Status = 0x77;
    srb.SRB_TargStat = 0x66;
    srb.SRB_HaStat = 0x55;
    EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_PENDING) << int(flags);
    EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_PENDING);
    EXPECT_EQ(srb.SRB_TargStat, 0x66);
    EXPECT_EQ(srb.SRB_HaStat, 0x55);
  }
  EXPECT_TRUE(events.signalled.empty());
}

TEST(AspiFrontEndCompletion, PlatformEventsAreTheDefault) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AspiFrontEnd frontEnd(bus);
  auto& events = platform::SystemCompletionEvents();
  platform::EventHandle event = events.Create();
  ASSERT_NE(event, nullptr);
  events.Reset(event);
  auto srb = Exec(0, 0, 0, 0x40);
  srb.SRB_PostProc = event;
  EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_PENDING);
  EXPECT_TRUE(events.Wait(event, 0));
  EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_COMP);
  events.Close(event);
}

void RecordPosting(void* srb) {
  static_cast<disc::aspi::SRB_ExecSCSICmd*>(srb)->SRB_Rsvd2[0] = 0x99;
}

TEST(AspiFrontEndCompletion, PostingRoutineIsCalledWithTheFinishedBlock) {
  VirtualBus bus;
  AddDevice(bus, 0, 0, 0);
  AspiFrontEnd frontEnd(bus);
  auto srb = Exec(0, 0, 0, disc::aspi::SRB_POSTING);
  srb.SRB_PostProc = reinterpret_cast<void*>(&RecordPosting);
  EXPECT_EQ(frontEnd.SendASPI32Command(&srb), disc::aspi::SS_PENDING);
  EXPECT_EQ(srb.SRB_Rsvd2[0], 0x99);
  EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_COMP);
}

}  // namespace
}  // namespace sim
