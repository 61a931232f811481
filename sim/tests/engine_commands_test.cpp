// The MMC engine's answers, command by command, on a small enhanced disc: three audio tracks in
// the first session and a mode 1 track in the second.
#include <gtest/gtest.h>

#include <cstring>

#include "mmc/mmc.h"
#include "sim/tests/engine_support.h"

namespace sim {
namespace {

using testing::Answer;
using testing::Raw;
using testing::ReadCdCdb;
using testing::Send;
using testing::SendIn;
using testing::SendOut;

// The three audio tracks end at sector 900, so track 4 starts one session gap later. The MSF table
// in the TOC test pins the value: 02:46:00 is 12450 frames, less the 150 frames MSF adds gives LBA
// 12300, so the gap is 11400 sectors and the lead-out is at 12500.
constexpr uint32_t kDataStart = 900 + kSessionGapSectors;  // track 4
constexpr uint32_t kLeadOut = kDataStart + 200;

// The track lengths give starts of 0, 300 and 450 and a first lead-out of 900. Tests below use
// these as plain numbers, so a changed length must be carried into kDataStart and into their
// tables.
std::shared_ptr<const Disc> SmallDisc() {
  return DiscBuilder()
      .Audio(Ramp(), 300)
      .Audio(Sine(440), 150)
      .Audio(Noise(3), 450)
      .Session()
      .Data(TrackKind::Mode1, 200, 9)
      .Build();
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from),
          v.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

std::vector<uint8_t> BlockDescriptor(uint32_t blockLength) {
  return {0,
          0,
          0,
          8,
          0,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(blockLength >> 16),
          static_cast<uint8_t>(blockLength >> 8),
          static_cast<uint8_t>(blockLength)};
}

// The 12 in the command block is the parameter list length and must match the size BlockDescriptor
// returns. The answer is handed back unjudged, so a caller that needs the new length has to check
// it.
Answer ModeSelect(ScsiTarget& drive, uint32_t blockLength) {
  return SendOut(drive, {0x15, 0x10, 0, 0, 12, 0}, BlockDescriptor(blockLength));
}

class Engine : public testing::DriveTest {
 protected:
  Engine() : DriveTest(SmallDisc()) {}
};

TEST_F(Engine, InquiryDescribesARemovableCdRomWithPaddedTexts) {
  Personality p;
  p.vendor = "ACME";
  p.product = "CD-ROM X";
  p.revision = "2";
  p.vendorInfo = "built 1998";
  VirtualDrive d(p, clock);
  const Answer a = Send(d, {0x12, 0, 0, 0, 96, 0}, 96);
  ASSERT_TRUE(a.Good());
  EXPECT_EQ(a.outcome.transferred, 96u);
  EXPECT_EQ(a.data[0], 0x05);
  EXPECT_EQ(a.data[1] & 0x80, 0x80);
  // The additional length counts the bytes after byte 4, so adding 5 gives the full length, which
  // must cover the 36 bytes of standard inquiry data.
  EXPECT_GE(a.data[4] + 5, 36);
  // The four texts sit back to back from byte 8 in fixed widths of 8, 16, 4 and 20, together 48
  // bytes. Each is filled up with spaces, without a terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.data[8]), 48),
            "ACME    CD-ROM X        2   built 1998          ");

  // The allocation length is honoured, a short buffer too, and there are no product data pages.
  EXPECT_EQ(Send(d, {0x12, 0, 0, 0, 36, 0}, 96).outcome.transferred, 36u);
  // The command allows 96 bytes but the buffer holds 20, so the smaller of the two limits the
  // transfer. On the line before it is the allocation length of 36 that does.
  EXPECT_EQ(Send(d, {0x12, 0, 0, 0, 96, 0}, 20).outcome.transferred, 20u);
  // Bit 0 of byte 1 asks for a product data page, here page 0x80, and the drive refuses it as an
  // invalid field in the command block.
  EXPECT_EQ(Send(d, {0x12, 0x01, 0x80, 0, 96, 0}, 96).Sense(), "05/24/00");
}

TEST_F(Engine, TestUnitReadyWithAndWithoutADisc) {
  EXPECT_TRUE(Send(drive, {0x00, 0, 0, 0, 0, 0}).Good());
  VirtualDrive empty(Personality{}, clock);
  const Answer a = Send(empty, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(a.outcome.status, kStatusCheckCondition);
  EXPECT_EQ(a.outcome.sense[0] & 0x7F, 0x70);
  EXPECT_EQ(a.outcome.sense[7], 10);
  EXPECT_EQ(a.Sense(), "02/3A/00");
  // An empty drive still identifies itself, and REQUEST SENSE tells why it is not ready.
  EXPECT_TRUE(Send(empty, {0x12, 0, 0, 0, 36, 0}, 36).Good());
  const Answer s = Send(empty, {0x03, 0, 0, 0, 18, 0}, 18);
  ASSERT_TRUE(s.Good());
  EXPECT_EQ(s.data[2], 0x02);
  EXPECT_EQ(s.data[12], mmc::kMediumNotPresent.asc);
}

TEST_F(Engine, ReadTocFormatZeroInLbaAndMsf) {
  struct Entry {
    uint8_t adrControl, number;
    uint32_t lba;
    uint8_t m, s, f;
  };
  const Entry expected[] = {
      {0x10, 1, 0, 0, 2, 0},           {0x10, 2, 300, 0, 6, 0},           {0x10, 3, 450, 0, 8, 0},
      {0x14, 4, kDataStart, 2, 46, 0}, {0x14, 0xAA, kLeadOut, 2, 48, 50},
  };
  for (const bool msf : {false, true}) {
    SCOPED_TRACE(msf ? "MSF" : "LBA");
    const Answer a = Send(
        drive, {mmc::kReadToc, static_cast<uint8_t>(msf ? 0x02 : 0), 0, 0, 0, 0, 0, 0x03, 0x24, 0},
        804);
    ASSERT_TRUE(a.Good()) << a.Sense();
    ASSERT_EQ(a.outcome.transferred, 4u + 8 * 5);
    EXPECT_EQ(a.data[0], 0);
    EXPECT_EQ(a.data[1], 2 + 8 * 5);
    EXPECT_EQ(a.data[2], 1);
    EXPECT_EQ(a.data[3], 4);
    for (size_t i = 0; i < 5; ++i) {
      const uint8_t* e = &a.data[4 + 8 * i];
      EXPECT_EQ(e[1], expected[i].adrControl) << i;
      EXPECT_EQ(e[2], expected[i].number) << i;
      if (msf) {
        EXPECT_EQ(e[4], 0);
        EXPECT_EQ(e[5], expected[i].m) << i;
        EXPECT_EQ(e[6], expected[i].s) << i;
        EXPECT_EQ(e[7], expected[i].f) << i;
      } else {
        EXPECT_EQ(Be32(e + 4), expected[i].lba) << i;
      }
    }
  }
}

TEST_F(Engine, ReadTocHonoursAllocationAndStartingTrack) {
  const struct {
    uint8_t start;
    uint16_t allocation;
    uint32_t transferred;
    std::vector<uint8_t> numbers;  // of the entries returned
  } cases[] = {
      {0, 4, 4, {}},
      {0, 12, 12, {1}},
      {0, 20, 20, {1, 2}},
      {0, 0xFFFF, 44, {1, 2, 3, 4, 0xAA}},
      {3, 0xFFFF, 28, {3, 4, 0xAA}},
      {0xAA, 0xFFFF, 12, {0xAA}},
  };
  for (const auto& c : cases) {
    const Answer a =
        Send(drive,
             {mmc::kReadToc, 0, 0, 0, 0, 0, c.start, static_cast<uint8_t>(c.allocation >> 8),
              static_cast<uint8_t>(c.allocation), 0},
             804);
    ASSERT_TRUE(a.Good()) << a.Sense();
    EXPECT_EQ(a.outcome.transferred, c.transferred) << int(c.start) << " " << c.allocation;
    // The header always gives the full length of what the drive has to say.
    EXPECT_EQ(a.data[1], 2 + 8 * (c.start == 0 ? 5 : c.start == 3 ? 3 : 1));
    for (size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(a.data[4 + 8 * i + 2], c.numbers[i]);
    EXPECT_EQ(a.data[4 + 8 * c.numbers.size() + 2], 0) << "nothing past the allocation";
  }
  EXPECT_EQ(Send(drive, {mmc::kReadToc, 0, 0, 0, 0, 0, 5, 0x03, 0x24, 0}, 804).Sense(), "05/24/00");
  // Format 1: the first track of the last session.
  const Answer s = Send(drive, {mmc::kReadToc, 0, 0x01, 0, 0, 0, 0, 0, 12, 0}, 12);
  ASSERT_TRUE(s.Good());
  EXPECT_EQ(s.data[3], 2);
  EXPECT_EQ(s.data[6], 4);
  EXPECT_EQ(Be32(&s.data[8]), kDataStart);
}

TEST_F(Engine, ReadTrackInformationByTrackNumber) {
  const struct {
    uint8_t track;
    uint8_t session, trackMode, dataMode;
    uint32_t start, length;
  } cases[] = {
      {1, 1, 0, 0x0F, 0, 300},
      {2, 1, 0, 0x0F, 300, 150},
      {3, 1, 0, 0x0F, 450, 450},
      {4, 2, 4, 0x01, kDataStart, 200},
  };
  for (const auto& c : cases) {
    const Answer a =
        Send(drive, {mmc::kReadTrackInformation, 0x01, 0, 0, 0, c.track, 0, 0, 28, 0}, 28);
    ASSERT_TRUE(a.Good()) << a.Sense();
    EXPECT_EQ(a.outcome.transferred, 28u);
    EXPECT_EQ(a.data[2], c.track);
    EXPECT_EQ(a.data[3], c.session);
    EXPECT_EQ(a.data[5] & 0x0F, c.trackMode) << int(c.track);
    EXPECT_EQ(a.data[6] & 0x0F, c.dataMode) << int(c.track);
    EXPECT_EQ(Be32(&a.data[8]), c.start);
    EXPECT_EQ(Be32(&a.data[24]), c.length);
  }
  EXPECT_EQ(Send(drive, {mmc::kReadTrackInformation, 0x01, 0, 0, 0, 5, 0, 0, 28, 0}, 28).Sense(),
            "05/24/00");
  EXPECT_EQ(Send(drive, {mmc::kReadTrackInformation, 0x01, 0, 0, 0, 2, 0, 0, 8, 0}, 28)
                .outcome.transferred,
            8u);
  // By LBA: the track that holds the sector.
  EXPECT_EQ(
      Send(drive, {mmc::kReadTrackInformation, 0x00, 0, 0, 0x01, 0x40, 0, 0, 28, 0}, 28).data[2],
      2);
}

TEST_F(Engine, SetCdSpeedIsRecorded) {
  EXPECT_EQ(drive.ReadSpeed(), 0xFFFF);
  ASSERT_TRUE(Send(drive, {mmc::kSetCdSpeed, 0, 0x02, 0xC2, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}).Good());
  EXPECT_EQ(drive.ReadSpeed(), 706);
  EXPECT_EQ(drive.WriteSpeed(), 0xFFFF);
}

TEST_F(Engine, EjectWhileLockedFailsThenEjectAndLoad) {
  ASSERT_TRUE(Send(drive, {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0x01, 0}).Good());
  EXPECT_TRUE(drive.Locked());
  EXPECT_EQ(Send(drive, {mmc::kStartStopUnit, 0, 0, 0, 0x02, 0}).Sense(), "05/53/02");
  EXPECT_TRUE(drive.HasDisc());
  ASSERT_TRUE(Send(drive, {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0x00, 0}).Good());
  EXPECT_FALSE(drive.Locked());
  ASSERT_TRUE(Send(drive, {mmc::kStartStopUnit, 0, 0, 0, 0x02, 0}).Good());
  EXPECT_FALSE(drive.HasDisc());
  EXPECT_TRUE(drive.TakeMediaChanged());
  EXPECT_EQ(Send(drive, {0x00, 0, 0, 0, 0, 0}).Sense(), "02/3A/00");
  ASSERT_TRUE(Send(drive, {mmc::kStartStopUnit, 0, 0, 0, 0x03, 0}).Good());
  EXPECT_EQ(drive.CurrentDisc(), disc);
  EXPECT_EQ(Send(drive, {0x00, 0, 0, 0, 0, 0}).Sense(), "06/28/00");
  EXPECT_TRUE(Send(drive, {0x00, 0, 0, 0, 0, 0}).Good());
  // Spinning up or down without the eject bit leaves the disc where it is.
  EXPECT_TRUE(Send(drive, {mmc::kStartStopUnit, 0, 0, 0, 0x00, 0}).Good());
  EXPECT_TRUE(drive.HasDisc());
}

TEST_F(Engine, PauseAndResume) {
  ASSERT_TRUE(Send(drive, {mmc::kPauseResume, 0, 0, 0, 0, 0, 0, 0, 0x00, 0}).Good());
  EXPECT_TRUE(drive.Paused());
  ASSERT_TRUE(Send(drive, {mmc::kPauseResume, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}).Good());
  EXPECT_FALSE(drive.Paused());
  drive.Remove();
  testing::ClearAttention(drive);
  EXPECT_EQ(Send(drive, {mmc::kPauseResume, 0, 0, 0, 0, 0, 0, 0, 0x00, 0}).Sense(), "02/3A/00");
}

TEST_F(Engine, ModeSelectBlockLengthSwitchesRead10BetweenAudioAndData) {
  auto read10 = [&](uint32_t lba, uint32_t bytes) {
    return SendIn(drive, testing::Read10Cdb(lba, 2), bytes);
  };
  // In 2048-byte mode READ(10) reads user data of mode 1 sectors and refuses audio.
  EXPECT_EQ(drive.BlockLength(), 2048u);
  Answer a = read10(10, 2 * kSectorBytes);
  EXPECT_EQ(a.Sense(), "05/64/00");
  a = read10(kDataStart, 2 * 2048);
  ASSERT_TRUE(a.Good()) << a.Sense();
  EXPECT_EQ(Slice(a.data, 2048, 2048), Slice(Raw(*disc, kDataStart + 1), 16, 2048));

  ASSERT_TRUE(ModeSelect(drive, 2352).Good());
  EXPECT_EQ(drive.BlockLength(), 2352u);
  a = read10(10, 2 * kSectorBytes);
  ASSERT_TRUE(a.Good()) << a.Sense();
  EXPECT_EQ(a.outcome.transferred, 2 * kSectorBytes);
  EXPECT_EQ(Slice(a.data, kSectorBytes, kSectorBytes), Raw(*disc, 11));

  ASSERT_TRUE(ModeSelect(drive, 2048).Good());
  EXPECT_EQ(read10(10, 2 * kSectorBytes).Sense(), "05/64/00");
}

TEST_F(Engine, ModeSelectRefusesWhatTheDriveCannotDo) {
  const struct {
    const char* name;
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data;
    const char* sense;
  } cases[] = {
      {"block length 1024", {0x15, 0x10, 0, 0, 12, 0}, BlockDescriptor(1024), "05/26/00"},
      {"list longer than the buffer", {0x15, 0x10, 0, 0, 20, 0}, BlockDescriptor(2352), "05/1A/00"},
      {"descriptor of 5 bytes", {0x15, 0x10, 0, 0, 9, 0}, {0, 0, 0, 5, 0, 0, 0, 0, 0}, "05/1A/00"},
      {"header cut short", {0x15, 0x10, 0, 0, 3, 0}, {0, 0, 0}, "05/1A/00"},
      {"page running past the list",
       {0x15, 0x10, 0, 0, 6, 0},
       {0, 0, 0, 0, 0x01, 0x0A},
       "05/1A/00"},
  };
  for (const auto& c : cases) {
    ScsiCommand cmd;
    std::vector<uint8_t> data = c.data;
    cmd.cdb = c.cdb.data();
    cmd.cdbLength = 6;
    cmd.direction = DataDirection::Out;
    cmd.data = data.data();
    cmd.dataLength = static_cast<uint32_t>(data.size());
    const ScsiOutcome o = drive.Execute(cmd);
    EXPECT_EQ(o.status, kStatusCheckCondition) << c.name;
    char sense[16];
    std::snprintf(sense, sizeof sense, "%02X/%02X/%02X", o.sense[2], o.sense[12], o.sense[13]);
    EXPECT_STREQ(sense, c.sense) << c.name;
    EXPECT_EQ(drive.BlockLength(), 2048u) << c.name;
  }
  // A drive that reads audio only through READ CD keeps 2048-byte blocks.
  VirtualDrive modern(Personality::Modern(), clock);
  modern.LoadAtPowerOn(disc);
  EXPECT_EQ(ModeSelect(modern, 2352).Sense(), "05/26/00");
}

TEST_F(Engine, ReadCdDeliversTheFieldsTheFlagsAskFor) {
  // In the flags 0x80 selects the sync, 0x60 the headers, 0x10 the user data and 0x08 the error
  // correction bytes. For mode 1, 0xF0 gives 12 + 4 + 2048 = 2064 bytes, and 0x08 adds the
  // remaining 288. An audio sector has only user data, so each of these flag sets yields it whole.
  const struct {
    const char* name;
    uint32_t lba;
    uint8_t flags;
    uint32_t offset, length;  // within the raw sector
  } cases[] = {
      {"audio, user data", 10, 0x10, 0, kSectorBytes},
      {"audio, everything", 10, 0xF0, 0, kSectorBytes},
      {"audio with C2 bits asked", 10, 0xF8, 0, kSectorBytes},
      {"mode 1, user data", kDataStart + 3, 0x10, 16, 2048},
      {"mode 1, sync headers data", kDataStart + 3, 0xF0, 0, 2064},
      {"mode 1, the whole sector", kDataStart + 3, 0xF8, 0, kSectorBytes},
  };
  for (const auto& c : cases) {
    const Answer a = SendIn(drive, ReadCdCdb(c.lba, 1, c.flags), kSectorBytes);
    ASSERT_TRUE(a.Good()) << c.name << " " << a.Sense();
    EXPECT_EQ(a.outcome.transferred, c.length) << c.name;
    EXPECT_EQ(Slice(a.data, 0, c.length), Slice(Raw(*disc, c.lba), c.offset, c.length)) << c.name;
  }
}

TEST_F(Engine, ReadCdOfManySectorsIsTheDiscStream) {
  // Sectors 290 to 315 cross from track 1 into track 2 at 300, so the answer has to run on over a
  // track boundary without a break.
  const Answer a = SendIn(drive, ReadCdCdb(290, 26, 0xF0), 26 * kSectorBytes);
  ASSERT_TRUE(a.Good()) << a.Sense();
  EXPECT_EQ(a.outcome.transferred, 26 * kSectorBytes);
  for (uint32_t i = 0; i < 26; ++i)
    EXPECT_EQ(Slice(a.data, i * kSectorBytes, kSectorBytes), Raw(*disc, 290 + i)) << i;
  // A buffer smaller than the request takes what fits.
  EXPECT_EQ(SendIn(drive, ReadCdCdb(290, 26, 0xF0), 1000).outcome.transferred, 1000u);
}

TEST_F(Engine, ReadCdRefusals) {
  auto readCd = [&](uint32_t lba, uint32_t count, uint8_t byte1) {
    auto cdb = ReadCdCdb(lba, count, 0x10);
    // Byte 1 holds the expected sector type from bit 2 up: 0x04 demands CD-DA, 0x08 demands mode
    // 1, and 0 accepts either. A sector of another type fails with 05/64/00.
    cdb[1] = byte1;
    return SendIn(drive, cdb, count * kSectorBytes);
  };
  const struct {
    const char* name;
    uint32_t lba, count;
    uint8_t byte1;
    const char* sense;
  } cases[] = {
      {"CD-DA asked of a data sector", kDataStart, 1, 0x04, "05/64/00"},
      {"mode 1 asked of an audio sector", 0, 1, 0x08, "05/64/00"},
      {"at the lead-out", kLeadOut, 1, 0, "05/21/00"},
      {"running past the lead-out", kLeadOut - 1, 2, 0, "05/21/00"},
      {"the first session's lead-out", 900, 1, 0, "05/21/00"},
      {"the last sector before the second session", kDataStart - 1, 1, 0, "05/21/00"},
  };
  for (const auto& c : cases) {
    const Answer a = readCd(c.lba, c.count, c.byte1);
    EXPECT_EQ(a.Sense(), c.sense) << c.name;
    // The failing sector is in the sense's information field.
    EXPECT_EQ(a.outcome.sense[0], 0xF0) << c.name;
    // For the request that runs past the lead-out this is 12499, the first sector asked for, not
    // the lead-out itself. The response code 0xF0 is 0x70 with the bit that declares the
    // information field valid.
    EXPECT_EQ(Be32(&a.outcome.sense[3]), c.lba) << c.name;
  }
  EXPECT_TRUE(readCd(0, 1, 0x04).Good());
  EXPECT_TRUE(readCd(kDataStart, 1, 0x08).Good());
}

TEST_F(Engine, AReadIntoTheGapBetweenSessionsEndsWhereTheGapBegins) {
  const Answer a = SendIn(drive, ReadCdCdb(898, 4, 0xF8), 4 * kSectorBytes);
  EXPECT_EQ(a.Sense(), "05/21/00");
  EXPECT_EQ(Be32(&a.outcome.sense[3]), 900u);
  EXPECT_EQ(a.outcome.transferred, 2 * kSectorBytes);
  EXPECT_EQ(Slice(a.data, kSectorBytes, kSectorBytes), Raw(*disc, 899));
  // A drive set to the older answer reads the gap as zeros.
  drive.SetSessionGap(VirtualDrive::SessionGap::Zeros);
  const Answer z = SendIn(drive, ReadCdCdb(898, 4, 0xF8), 4 * kSectorBytes);
  ASSERT_TRUE(z.Good()) << z.Sense();
  EXPECT_EQ(Slice(z.data, 2 * kSectorBytes, 2 * kSectorBytes),
            std::vector<uint8_t>(2 * kSectorBytes, 0));
}

TEST(SessionGap, APregapTheSheetHoldsBeforeTheSecondSessionIsReadable) {
  platform::VirtualClock clock;
  VirtualDrive drive(Personality{}, clock);
  auto disc =
      DiscBuilder().Audio(Ramp(), 100).Session().Pregap(150).Data(TrackKind::Mode1, 50).Build();
  drive.LoadAtPowerOn(disc);
  const uint32_t pregap = 100 + kSessionGapSectors;
  EXPECT_EQ(SendIn(drive, ReadCdCdb(pregap - 1, 1, 0xF8), kSectorBytes).Sense(), "05/21/00");
  EXPECT_TRUE(SendIn(drive, ReadCdCdb(pregap, 1, 0xF8), kSectorBytes).Good());
}

TEST_F(Engine, UnknownCommandsAndShortBlocksAreIllegalRequests) {
  const struct {
    std::vector<uint8_t> cdb;
    const char* sense;
  } cases[] = {
      {{0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, "05/20/00"},  // READ(12)
      {{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "05/20/00"},
      {{0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}, "05/20/00"},
      {{0x44, 0x02, 0, 0, 0, 0, 0, 0, 0x10, 0}, "05/20/00"},  // READ HEADER
      {{0xFF, 0, 0, 0, 0, 0}, "05/20/00"},
      {{mmc::kReadToc, 0, 0, 0, 0, 0}, "05/24/00"},  // READ TOC needs ten bytes
      {{}, "05/20/00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SendIn(drive, c.cdb, 64).Sense(), c.sense) << Hex(c.cdb.data(), c.cdb.size());
}

TEST_F(Engine, MediumErrorNamesTheUnreadableSector) {
  // Both ends of the range are included, so this marks sector 100 alone. The read from 101 further
  // down depends on that.
  drive.AddUnreadable(100, 100);
  const Answer a = SendIn(drive, ReadCdCdb(98, 4), 4 * kSectorBytes);
  EXPECT_EQ(a.Sense(), "03/11/00");
  EXPECT_EQ(Be32(&a.outcome.sense[3]), 100u);
  // The sectors ahead of the bad one are delivered although the command fails.
  EXPECT_EQ(Slice(a.data, 0, kSectorBytes), Raw(*disc, 98));
  EXPECT_TRUE(SendIn(drive, ReadCdCdb(101, 4), 4 * kSectorBytes).Good());
  // REQUEST SENSE repeats the last failure once.
  SendIn(drive, ReadCdCdb(100, 1), kSectorBytes);
  EXPECT_EQ(Send(drive, {0x03, 0, 0, 0, 18, 0}, 18).data[2], 0x03);
  // The first REQUEST SENSE used up the stored failure, so this one finds key 0, no sense.
  EXPECT_EQ(Send(drive, {0x03, 0, 0, 0, 18, 0}, 18).data[2], 0x00);
}

TEST_F(Engine, UnitAttentionAfterMediaChangeAndReset) {
  const struct {
    const char* name;
    void (*change)(VirtualDrive&, std::shared_ptr<const Disc>);
    const char* sense;
  } cases[] = {
      {"new disc", [](VirtualDrive& d, std::shared_ptr<const Disc> x) { d.Insert(x); }, "06/28/00"},
      {"bus reset", [](VirtualDrive& d, std::shared_ptr<const Disc>) { d.BusReset(); }, "06/29/00"},
      {"reset then a new disc",
       [](VirtualDrive& d, std::shared_ptr<const Disc> x) {
         d.BusReset();
         d.Remove();
         d.Insert(x);
       },
       "06/29/00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDrive d(Personality{}, clock);
    d.LoadAtPowerOn(disc);
    c.change(d, disc);
    // INQUIRY answers without taking the attention; the next other command reports it once.
    EXPECT_TRUE(Send(d, {0x12, 0, 0, 0, 36, 0}, 36).Good());
    EXPECT_EQ(SendIn(d, ReadCdCdb(0, 1), kSectorBytes).Sense(), c.sense);
    EXPECT_TRUE(Send(d, {0x00, 0, 0, 0, 0, 0}).Good());
    EXPECT_TRUE(d.TakeMediaChanged());
    EXPECT_FALSE(d.TakeMediaChanged());
  }
  // REQUEST SENSE takes a pending attention too.
  drive.Insert(disc);
  const Answer s = Send(drive, {0x03, 0, 0, 0, 18, 0}, 18);
  EXPECT_EQ(s.data[2], 0x06);
  EXPECT_EQ(s.data[12], 0x28);
  EXPECT_TRUE(Send(drive, {0x00, 0, 0, 0, 0, 0}).Good());
}

TEST_F(Engine, BusResetForgetsWhatTheDriveWasTold) {
  ASSERT_TRUE(ModeSelect(drive, 2352).Good());
  ASSERT_TRUE(Send(drive, {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0x01, 0}).Good());
  ASSERT_TRUE(Send(drive, {mmc::kSetCdSpeed, 0, 0x02, 0xC2, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}).Good());
  drive.BusReset();
  EXPECT_EQ(drive.BlockLength(), 2048u);
  EXPECT_FALSE(drive.Locked());
  EXPECT_EQ(drive.ReadSpeed(), 0xFFFF);
}

TEST_F(Engine, RequestsThatNameNoDirectionLetTheCommandDecide) {
  auto none = [&](std::vector<uint8_t> cdb, std::vector<uint8_t>& buffer) {
    ScsiCommand c;
    c.cdb = cdb.data();
    c.cdbLength = static_cast<uint8_t>(cdb.size());
    c.direction = DataDirection::None;
    c.data = buffer.data();
    c.dataLength = static_cast<uint32_t>(buffer.size());
    return drive.Execute(c);
  };
  std::vector<uint8_t> list = BlockDescriptor(2352);
  ASSERT_EQ(none({0x15, 0x10, 0, 0, 12, 0}, list).status, kStatusGood);
  EXPECT_EQ(drive.BlockLength(), 2352u);
  std::vector<uint8_t> inquiry(36);
  EXPECT_EQ(none({0x12, 0, 0, 0, 36, 0}, inquiry).transferred, 36u);
  EXPECT_EQ(inquiry[0], 0x05);
  std::vector<uint8_t> sector(kSectorBytes);
  EXPECT_EQ(none(testing::Read10Cdb(5, 1), sector).transferred, kSectorBytes);
  EXPECT_EQ(sector, Raw(*disc, 5));
  EXPECT_EQ(drive.CommandLog().back().direction, DataDirection::None);
}

// The block-length lists a host sends with MODE SELECT, without a direction, the way the disc
// layer does: with pages after the descriptor, with a shorter announced length than its buffer,
// and with a density code.
TEST_F(Engine, ModeSelectListsAsHostsSendThem) {
  const struct {
    const char* name;
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> list;
    uint32_t blockLength;
  } cases[] = {
      {"descriptor of 2352",
       {0x15, 0x00, 0, 0, 0x0C, 0},
       {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30},
       2352},
      {"with page 23",
       {0x15, 0x10, 0, 0, 0x14, 0},
       {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x23, 0x06, 0, 0, 0, 0, 0, 0x80},
       2352},
      {"with the error recovery page",
       {0x15, 0x10, 0, 0, 0x14, 0},
       {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x01, 0x06, 0x20, 0x07, 0, 0, 0, 0},
       2352},
      {"no descriptor in the announced part",
       {0x15, 0x10, 0, 0, 0x08, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x30},
       2352},
      {"back to 2048 with density 53",
       {0x15, 0x00, 0, 0, 0x0C, 0},
       {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0, 0x08, 0},
       2048},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> list = c.list;
    ScsiCommand cmd;
    cmd.cdb = c.cdb.data();
    cmd.cdbLength = 6;
    cmd.srbFlags = 0x40;
    cmd.direction = DataDirection::None;
    cmd.data = list.data();
    cmd.dataLength = static_cast<uint32_t>(list.size());
    EXPECT_EQ(drive.Execute(cmd).status, kStatusGood) << c.name;
    EXPECT_EQ(drive.BlockLength(), c.blockLength) << c.name;
  }
}

TEST_F(Engine, CommandBlocksLongerThanTheirGroupAreAnswered) {
  // TEST UNIT READY and START STOP UNIT padded to twelve bytes, as some hosts send them.
  EXPECT_TRUE(Send(drive, {0x00, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0}).Good());
  EXPECT_TRUE(Send(drive, {mmc::kStartStopUnit, 0x01, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0xF0}).Good());
  EXPECT_FALSE(drive.HasDisc());
  EXPECT_EQ(drive.CommandLog().front().cdb.size(), 12u);
}

TEST(LongReads, SectorsPastTheBufferAreNotRead) {
  platform::VirtualClock clock;
  VirtualDrive drive(Personality{}, clock);
  auto disc = DiscBuilder().Audio(Ramp(), 400000).Build();
  drive.LoadAtPowerOn(disc);
  drive.AddUnreadable(50, 50);
  // The whole disc asked for at once, with room for ten sectors.
  const Answer a = SendIn(drive, ReadCdCdb(0, 400000), 10 * kSectorBytes);
  ASSERT_TRUE(a.Good()) << a.Sense();
  EXPECT_EQ(a.outcome.transferred, 10 * kSectorBytes);
  EXPECT_EQ(Slice(a.data, 9 * kSectorBytes, kSectorBytes), Raw(*disc, 9));
  // MediumReads counts how often a sector was read. Sector 9 is the last that fits and sector 10
  // is never touched. Sector 50 is unreadable and inside the request, yet the command succeeds
  // because the buffer is full long before it.
  EXPECT_EQ(drive.MediumReads(9), 1u);
  EXPECT_EQ(drive.MediumReads(10), 0u);
  EXPECT_EQ(drive.MediumReads(50), 0u);
  // A sector of which a part fits is read for that part; one wholly past the end is not.
  EXPECT_TRUE(SendIn(drive, ReadCdCdb(48, 5), 2 * kSectorBytes).Good());
  // Sectors 48 and 49 fill two sectors of buffer. One byte more makes the drive fetch sector 50,
  // which is unreadable, so the command fails.
  EXPECT_EQ(SendIn(drive, ReadCdCdb(48, 5), 2 * kSectorBytes + 1).Sense(), "03/11/00");
  // Without a buffer the first sector is still read.
  EXPECT_EQ(SendIn(drive, ReadCdCdb(50, 100), 0).Sense(), "03/11/00");
}

// A READ CD that selects no field moves no byte, whatever its count: the drive reads its first
// sector only. A command costs what it transfers.
TEST(LongReads, SectorsThatDeliverNothingAreNotRead) {
  platform::VirtualClock clock;
  VirtualDrive drive(Personality{}, clock);
  // The disc has 359925 sectors. The largest start below is 400, and 400 + 359000 = 359400 stays
  // inside it, so the lead-out plays no part in the answers.
  drive.LoadAtPowerOn(DiscBuilder().Audio(Silence(), 4799 * 75).Build());
  const struct {
    uint8_t flags;
    uint32_t buffer, transferred, sectorsRead;
  } cases[] = {
      {0x00, kSectorBytes, 0, 1},
      {0x00, 0, 0, 1},
      {0xF8, 10 * kSectorBytes, 10 * kSectorBytes, 10},
      {0xF8, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << int(c.flags) << ", buffer " << c.buffer);
    // The case's index gives it a start of its own, 100, 200, 300 or 400. A case reads at most ten
    // sectors, so the read counts of one case do not disturb another's.
    const uint32_t lba = 100 + static_cast<uint32_t>(&c - cases) * 100;
    const Answer a = SendIn(drive, ReadCdCdb(lba, 359000, c.flags), c.buffer);
    ASSERT_TRUE(a.Good()) << a.Sense();
    EXPECT_EQ(a.outcome.transferred, c.transferred);
    EXPECT_EQ(drive.MediumReads(lba + c.sectorsRead - 1), 1u);
    EXPECT_EQ(drive.MediumReads(lba + c.sectorsRead), 0u);
  }

  // On a disc whose data track comes first, fields that only audio sectors have skip the data
  // sectors and take the audio after them.
  auto mixed = DiscBuilder().Data(TrackKind::Mode1, 200000).Audio(Ramp(), 1000).Build();
  drive.LoadAtPowerOn(mixed);
  const Answer a = SendIn(drive, ReadCdCdb(0, 201000, 0x40), 2 * kSectorBytes);
  ASSERT_TRUE(a.Good()) << a.Sense();
  EXPECT_EQ(a.outcome.transferred, 2 * kSectorBytes);
  EXPECT_EQ(Slice(a.data, kSectorBytes, kSectorBytes), Raw(*mixed, 200001));
  // Sector 1 is checked rather than 0, since the first sector of a request is read even when it
  // delivers nothing. The data sectors after it are skipped, and 200000 and 200001 fill the
  // buffer.
  EXPECT_EQ(drive.MediumReads(1), 0u);
  EXPECT_EQ(drive.MediumReads(200002), 0u);
}

// Which reads each kind of drive answers; a read it does not know is an illegal request.
TEST(Personalities, ReadCommandsAnswered) {
  const struct {
    const char* name;
    Personality personality;
    bool readCd, read10, d4, d8;
  } cases[] = {
      {"default", Personality{}, true, true, false, false},
      {"modern", Personality::Modern(), true, false, false, false},
      {"old SCSI", Personality::OldScsi(), false, true, false, false},
      {"vendor", Personality::Vendor(), false, true, true, true},
  };
  platform::VirtualClock clock;
  auto disc = SmallDisc();
  const auto expected = Raw(*disc, 77);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDrive d(c.personality, clock);
    d.LoadAtPowerOn(disc);
    ModeSelect(d, 2352);
    const std::pair<std::vector<uint8_t>, bool> reads[] = {
        {ReadCdCdb(77, 1), c.readCd},
        {testing::Read10Cdb(77, 1), c.read10},
        {testing::ReadD4Cdb(77, 1), c.d4},
        {testing::ReadD8Cdb(77, 1), c.d8},
    };
    for (const auto& [cdb, answered] : reads) {
      const Answer a = SendIn(d, cdb, kSectorBytes);
      if (answered) {
        EXPECT_TRUE(a.Good()) << std::hex << int(cdb[0]) << " " << a.Sense();
        EXPECT_EQ(a.data, expected) << std::hex << int(cdb[0]);
      } else {
        EXPECT_EQ(a.Key(), 0x05) << std::hex << int(cdb[0]);
      }
    }
  }
}

}  // namespace
}  // namespace sim
