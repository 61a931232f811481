// Audio sector reads: the command blocks of every read type with their one-time preparations,
// the buffer checks, the data that arrive, and the search of CDRT_ANY.
#include <gtest/gtest.h>

#include <algorithm>

#include "disc/tests/disc_test_support.h"
#include "mmc/mmc.h"

namespace disc::testing {
namespace {

// Helpers that set up a read and compare what it delivered with the simulated disc. The drive, the
// layer and the recorder of sent commands come from the base fixture.
class AudioReadsTest : public DiscLayerTest {
 protected:
  static TrackBuffer Buffer(uint32_t start, uint32_t frames, uint32_t roomFor = 0) {
    // The room is never less than the frames asked for. A test that wants a buffer too small for
    // its read has to raise frameCount afterwards.
    TrackBuffer buffer = TrackBuffer::WithRoomFor(std::max(frames, roomFor));
    buffer.startSector = start;
    buffer.frameCount = frames;
    return buffer;
  }
  // The disc's own bytes for the sectors.
  static std::vector<uint8_t> DiscBytes(const sim::Disc& disc, uint32_t start, uint32_t frames) {
    std::vector<uint8_t> bytes(size_t{frames} * kSectorBytes);
    for (uint32_t i = 0; i < frames; ++i) disc.ReadRaw(start + i, bytes.data() + i * kSectorBytes);
    return bytes;
  }
  // Copies the part of the data area that the read says it filled, from startOffset for length
  // bytes. A wrong offset or length therefore shows up as a difference from DiscBytes.
  static std::vector<uint8_t> Held(const TrackBuffer& buffer) {
    return {buffer.data.begin() + buffer.startOffset,
            buffer.data.begin() + buffer.startOffset + buffer.length};
  }
};

struct ReadCase {
  const char* name;
  sim::Personality personality;
  uint8_t readType;
  // The address appears in the READ(10) block too: LUN 2 becomes 2 << 5 = 0x40 in its second byte.
  uint8_t lun;
  // The one-time preparations come first and the read itself last. An entry with a single block is
  // a read type without preparation, which the test uses to decide what readModeReady must be.
  std::vector<std::string> firstRead;  // the command blocks of the first read
  std::string laterRead;               // and of every read after it
  // D8 is given room for exactly the 5 sectors asked for, while the other reads are given the
  // whole capacity of 8.
  uint32_t bufferLength;               // SRB_BufLen of the read
};

// Reads 5 sectors from LBA 0x012345 into a buffer with room for 8.
const ReadCase kReads[] = {
    {"ATAPI1",
     sim::Personality::Modern(),
     CDRT_ATAPI1,
     0,
     {"BE 00 00 01 23 45 00 00 05 10 00 00"},
     "BE 00 00 01 23 45 00 00 05 10 00 00",
     8 * kSectorBytes},
    {"ATAPI2",
     sim::Personality::Modern(),
     CDRT_ATAPI2,
     0,
     {"BE 00 00 01 23 45 00 00 05 F0 00 00"},
     "BE 00 00 01 23 45 00 00 05 F0 00 00",
     8 * kSectorBytes},
    {"READ10",
     sim::Personality::OldScsi(),
     CDRT_READ10,
     0,
     {"15 00 00 00 0C 00", "28 00 00 01 23 45 00 00 05 00"},
     "28 00 00 01 23 45 00 00 05 00",
     8 * kSectorBytes},
    {"READ10, LUN 2",
     sim::Personality::OldScsi(),
     CDRT_READ10,
     2,
     {"15 00 00 00 0C 00", "28 40 00 01 23 45 00 00 05 00"},
     "28 40 00 01 23 45 00 00 05 00",
     8 * kSectorBytes},
    {"READ6 reads as READ10",
     sim::Personality::OldScsi(),
     CDRT_READ6,
     0,
     {"15 00 00 00 0C 00", "28 00 00 01 23 45 00 00 05 00"},
     "28 00 00 01 23 45 00 00 05 00",
     8 * kSectorBytes},
    {"READ10_2",
     sim::Personality::OldScsi(),
     CDRT_READ10_2,
     0,
     {"15 10 00 00 14 00", "15 10 00 00 14 00", "28 00 00 01 23 45 00 00 05 00"},
     "28 00 00 01 23 45 00 00 05 00",
     8 * kSectorBytes},
    {"D8",
     sim::Personality::Vendor(),
     CDRT_READ_D8,
     0,
     {"4B 00 00 00 00 00 00 00 00 00", "D8 00 00 01 23 45 00 00 00 05 00 00"},
     "D8 00 00 01 23 45 00 00 00 05 00 00",
     5 * kSectorBytes},
    {"D4",
     sim::Personality::Vendor(),
     CDRT_READ_D4,
     0,
     {"4B 00 00 00 00 00 00 00 00 00", "D4 00 00 01 23 45 00 00 05 00"},
     "D4 00 00 01 23 45 00 00 05 00",
     8 * kSectorBytes},
    {"D4_1",
     sim::Personality::Vendor(),
     CDRT_READ_D4_1,
     0,
     {"4B 00 00 00 00 00 00 00 00 00", "15 10 00 00 08 00", "D4 00 00 01 23 45 00 00 05 00"},
     "D4 00 00 01 23 45 00 00 05 00",
     8 * kSectorBytes},
};

TEST_F(AudioReadsTest, EveryReadTypeSendsItsBlocksAndDeliversTheDiscsBytes) {
  // The disc reaches 200 sectors past the first address, so both reads, from 0x12345 and from
  // 0x12346, fall on recorded audio whose bytes can be compared.
  auto disc = sim::DiscBuilder().Audio(sim::Ramp(3), 0x12345 + 200).Build();
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty bus and an unloaded manager, so that no drive, handle state
    // or block size of the case before can answer for this one.
    bus = {};
    layer->ManageScsiManager(0, 1);
    auto drive = LoadAspiDrive(c.personality, disc, {0, 1, c.lun});
    const CdHandle handle = Open(c.readType, {0, 1, c.lun});
    ASSERT_NE(handle, kNoCdHandle);

    TrackBuffer buffer = Buffer(0x12345, 5, 8);
    ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
    EXPECT_EQ(Cdbs(*drive), c.firstRead);
    EXPECT_EQ(drive->CommandLog().back().srbFlags, 0x48);
    EXPECT_EQ(drive->CommandLog().back().dataLength, c.bufferLength);
    // The length counts what was read, 5 sectors, and not the 8 the buffer has room for.
    EXPECT_EQ(buffer.length, 5 * kSectorBytes);
    EXPECT_EQ(buffer.status, 1u);
    EXPECT_EQ(buffer.startOffset, 0u);
    EXPECT_TRUE(Held(buffer) == DiscBytes(*disc, 0x12345, 5));
    // READ CD needs no preparation, so it never marks one done.
    EXPECT_EQ(Record(handle).readModeReady, c.firstRead.size() > 1 ? 1 : 0);

    // The second read goes past ReadCDAudioLBA straight to the read command. With the log cleared,
    // a repeated preparation would show up as an extra block.
    drive->ClearCommandLog();
    buffer.startSector = 0x12346;
    // A leftover offset that the read has to set back to 0; otherwise Held would start 99 bytes
    // too late.
    buffer.startOffset = 99;
    ASSERT_EQ(layer->RunReadCommand(handle, &buffer), aspi::SS_COMP);
    std::string later = c.laterRead;
    // Moves the expected address on by one sector, from 01 23 45 to 01 23 46, and leaves the rest
    // of the block as it was.
    later.replace(later.find("23 45"), 5, "23 46");
    EXPECT_EQ(Cdbs(*drive), std::vector<std::string>{later});
    EXPECT_EQ(buffer.startOffset, 0u);
    EXPECT_TRUE(Held(buffer) == DiscBytes(*disc, 0x12346, 5));
    layer->CloseCdHandle(handle);
  }
}

TEST_F(AudioReadsTest, AddressesKeep24BitsAndCountsKeep8) {
  struct Case {
    uint32_t start;
    uint32_t frames;
    const char* cdb;
  };
  // Bits above the field are dropped without an error: (1 << 24) + 5 goes out as 00 00 05, and a
  // count of 256 as 00. The count of 255 is the largest that survives whole.
  const Case cases[] = {
      {(1u << 24) + 5, 1, "BE 00 00 00 00 05 00 00 01 F0 00 00"},
      {0xFFFFFFFFu, 2, "BE 00 00 FF FF FF 00 00 02 F0 00 00"},
      {7, 256, "BE 00 00 00 00 07 00 00 00 F0 00 00"},
      {0xABCDEF, 255, "BE 00 00 AB CD EF 00 00 FF F0 00 00"},
  };
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cdb);
    drive->ClearCommandLog();
    TrackBuffer buffer = Buffer(c.start, c.frames);
    // The result is not checked, since some of these addresses lie far beyond an ordinary disc.
    // Only the block that was sent matters here.
    layer->ReadCDAudioLBA(handle, &buffer);
    // READ CD needs no preparation, so the read is the only command in the log.
    ASSERT_EQ(drive->CommandLog().size(), 1u);
    EXPECT_EQ(drive->CommandLog()[0].Hex(), c.cdb);
  }
}

// The reads with the whole address send all 32 bits, so that a sector before LBA 0 is named by
// its two's complement, through every read command; the plain reads stay as they were.
TEST_F(AudioReadsTest, FullAddressReadsSendAllThirtyTwoBits) {
  struct Case {
    uint8_t readType;
    const char* cdb;
  } cases[] = {
      {CDRT_ATAPI2, "BE 00 FF FF FF FE 00 00 02 F0 00 00"},
      {CDRT_READ10, "28 00 FF FF FF FE 00 00 02 00"},
      {CDRT_READ_D8, "D8 00 FF FF FF FE 00 00 00 02 00 00"},
      {CDRT_READ_D4, "D4 00 FF FF FF FE 00 00 02 00"},
  };
  auto drive = LoadAspiDrive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cdb);
    const CdHandle handle = Open(c.readType);
    // Both ways in are tried on the same handle: through the dispatch, and at the read command it
    // ends in.
    for (bool direct : {false, true}) {
      drive->ClearCommandLog();
      // 0xFFFFFFFE is -2 in two's complement, the second sector before LBA 0.
      TrackBuffer buffer = Buffer(0xFFFFFFFEu, 2);
      if (direct) {
        layer->RunReadCommandFullAddress(handle, &buffer);
      } else {
        layer->ReadCDAudioLBAFullAddress(handle, &buffer);
      }
      // The read among the commands (a READ(10) comes after its block-length MODE SELECT).
      const std::string opcode(c.cdb, 2);
      // Stays empty when no such read was sent, so a missing read fails the comparison below. With
      // several, the last one counts.
      std::string sent;
      for (const auto& record : drive->CommandLog()) {
        if (record.Hex().rfind(opcode, 0) == 0) sent = record.Hex();
      }
      EXPECT_EQ(sent, c.cdb) << (direct ? "the read command alone" : "through the dispatch");
      // The next plain read keeps its 24 bits.
      drive->ClearCommandLog();
      TrackBuffer plain = Buffer(0xFFFFFFFEu, 2);
      layer->ReadCDAudioLBA(handle, &plain);
      for (const auto& record : drive->CommandLog()) {
        if (record.Hex().rfind(opcode, 0) == 0) {
          // Characters 6 and 7 of the hex text are the third byte of the block, the top byte of
          // the address. A plain read of 0xFFFFFFFE has 00 there and sends only FF FF FE.
          EXPECT_EQ(record.Hex().substr(6, 2), "00");
        }
      }
    }
    layer->CloseCdHandle(handle);
  }
}

// The check on room comes before any command, for CDRT_ANY as well: a request that does not fit
// must not start a search. The refused call also leaves the caller's fields alone.
TEST_F(AudioReadsTest, TheBufferMustHoldTheSectors) {
  auto drive = LoadAspiDrive();
  for (uint8_t readType : {CDRT_ATAPI2, CDRT_READ10, CDRT_READ_D8, CDRT_READ_D4, CDRT_ANY}) {
    SCOPED_TRACE(int(readType));
    const CdHandle handle = Open(readType);
    drive->ClearCommandLog();
    TrackBuffer buffer = Buffer(10, 4);
    // Five sectors are asked for while the data area was made for four.
    buffer.frameCount = 5;
    // Odd values that a read would overwrite, so any write to these fields by the refused call is
    // noticed.
    buffer.length = 77;
    buffer.status = 9;
    buffer.startOffset = 3;
    EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
    EXPECT_EQ(layer->LayerLastError(), kErrBufferTooSmall);
    EXPECT_TRUE(drive->CommandLog().empty());
    EXPECT_EQ(buffer.length, 77u);
    EXPECT_EQ(buffer.status, 9u);
    EXPECT_EQ(buffer.startOffset, 3u);
    // A capacity that claims more than the data area holds does not let the drive past it.
    buffer.capacity = 10 * kSectorBytes;
    EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
    EXPECT_TRUE(drive->CommandLog().empty());
    // The error value stays until something replaces it. Without this reset, the one left by this
    // read type would satisfy the check for the next.
    layer->Manager().SetLayerLastError(0);
    layer->CloseCdHandle(handle);
  }
  // Exactly full is fine.
  const CdHandle handle = Open(CDRT_ATAPI2);
  // Four sectors in room for four: the check refuses only what is larger than the room, not what
  // fills it.
  TrackBuffer buffer = Buffer(10, 4);
  EXPECT_EQ(buffer.capacity, 4 * kSectorBytes);
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  EXPECT_EQ(layer->LayerLastError(), 0);
}

TEST_F(AudioReadsTest, AFailedReadLeavesTheBufferFields) {
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  // Sector 100 lies inside the read of 98 to 101, so the command reaches the drive and fails
  // there, unlike a request refused beforehand.
  drive->AddUnreadable(100, 100);
  TrackBuffer buffer = Buffer(98, 4);
  buffer.length = 5;
  buffer.status = 0;
  buffer.startOffset = 7;
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
  EXPECT_EQ(buffer.length, 5u);
  EXPECT_EQ(buffer.status, 0u);
  EXPECT_EQ(buffer.startOffset, 7u);
  EXPECT_EQ(layer->LayerLastError(), kErrRequestFailed);
  // The completion pattern stores the status of the failed request next to the general reason,
  // kErrRequestFailed.
  EXPECT_EQ(layer->Manager().LastRequestStatus(), aspi::SS_ERR);
}

// The block size belongs to the drive and outlasts the handle, so whoever switched it has to
// switch it back. The handle's record carries that duty in restoreCommand until the close.
TEST_F(AudioReadsTest, Read10SwitchesTheBlockSizeOnceAndBackOnClose) {
  auto drive = LoadAspiDrive(sim::Personality::OldScsi());
  const CdHandle handle = Open(CDRT_READ10);
  TrackBuffer buffer = Buffer(0, 2);
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), 1);
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), 1);
  EXPECT_EQ(drive->BlockLength(), kSectorBytes);
  EXPECT_EQ(Record(handle).restoreCommand, RestoreCommand::RestoreBlockMode);
  // Only the recorder is cleared, so it will hold just what the close sends. The drive's log still
  // covers the whole life of the handle: one switch, two reads, one switch back.
  recorder->sent.clear();
  EXPECT_EQ(layer->CloseCdHandle(handle), 1);
  EXPECT_EQ(Cdbs(*drive),
            (std::vector<std::string>{"15 00 00 00 0C 00", "28 00 00 00 00 00 00 00 02 00",
                                      "28 00 00 00 00 00 00 00 02 00", "15 00 00 00 0C 00"}));
  EXPECT_EQ(drive->CommandLog().back().srbFlags, 0x44);
  ASSERT_EQ(recorder->sent.size(), 1u);
  // The last three bytes are the block length to return to, 00 08 00 = 2048, which the drive
  // confirms below.
  EXPECT_EQ(HexOf(recorder->sent[0].data), "00 00 00 08 53 00 00 00 00 00 08 00");
  EXPECT_EQ(drive->BlockLength(), 2048u);
  EXPECT_EQ(Record(handle).inUse, 0);
}

// A READ(10) needs the drive on raw sector blocks, so without the switch no read is sent at all.
// readModeReady stays 0 after the failure, which is why the second call sends the MODE SELECT
// again.
TEST_F(AudioReadsTest, AFailedRead10PreparationFailsTheReadAndIsTriedAgain) {
  auto drive = LoadAspiDrive(sim::Personality::OldScsi());
  // The failure is set by opcode, so the switch fails each time it is sent until the list is
  // cleared.
  recorder->failOpcodes = {mmc::kModeSelect6};
  const CdHandle handle = Open(CDRT_READ10);
  TrackBuffer buffer = Buffer(0, 2);
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
  EXPECT_EQ(recorder->Cdbs(), (std::vector<std::string>{"15 00 00 00 0C 00", "15 00 00 00 0C 00"}));
  EXPECT_EQ(Record(handle).readModeReady, 0);
  recorder->failOpcodes.clear();
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  // Once the switch has worked, closing switches back.
  recorder->sent.clear();
  layer->CloseCdHandle(handle);
  EXPECT_TRUE(recorder->sent.size() == 1u && recorder->sent[0].cdb[0] == mmc::kModeSelect6);
}

// Here a preparation is an attempt only: the read goes out whatever became of it, and it counts as
// done even when it failed. This is the opposite of the READ(10) rule above.
TEST_F(AudioReadsTest, VendorReadsIgnoreAFailedPreparation) {
  auto drive = LoadAspiDrive(sim::Personality::Vendor());
  // Covers both preparation commands: D8 sends only the 4B, while D4_1 sends the 4B and then the
  // 15.
  recorder->failOpcodes = {0x4B, 0x15};
  for (uint8_t readType : {CDRT_READ_D8, CDRT_READ_D4_1}) {
    SCOPED_TRACE(int(readType));
    const CdHandle handle = Open(readType);
    TrackBuffer buffer = Buffer(0, 2);
    EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
    EXPECT_EQ(Record(handle).readModeReady, 1);
    // Nothing to switch back on close.
    recorder->sent.clear();
    layer->CloseCdHandle(handle);
    EXPECT_TRUE(recorder->sent.empty());
  }
}

// Opening with CDRT_READ10 does not switch the block size; the first read does. A handle closed
// before that has nothing to restore, and a command here would change a drive it never touched.
TEST_F(AudioReadsTest, ClosingAFreshRead10HandleSendsNothing) {
  LoadAspiDrive(sim::Personality::OldScsi());
  const CdHandle handle = Open(CDRT_READ10);
  EXPECT_EQ(layer->CloseCdHandle(handle), 1);
  EXPECT_TRUE(recorder->sent.empty());
}

TEST_F(AudioReadsTest, AnInvalidHandleReadsNothing) {
  auto drive = LoadAspiDrive();
  LogToFile();
  TrackBuffer buffer = Buffer(0, 1);
  // Handle 0 is turned away before the handle table is looked at, so "Check Handles" is not
  // logged. Handle 3 gets that far and then fails, so its "Success" line is missing.
  EXPECT_EQ(layer->ReadCDAudioLBA(0, &buffer), aspi::SS_ERR);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"ReadCDAudioLBA"});
  EXPECT_EQ(layer->LayerLastError(), kErrBadHandle);
  EXPECT_EQ(layer->ReadCDAudioLBA(3, &buffer), aspi::SS_ERR);
  // The log keeps growing, so the first line here is still the one from handle 0.
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"ReadCDAudioLBA", "ReadCDAudioLBA", "Check Handles"}));
  // The inner entry points can be called without the dispatch, so each of them has to refuse a bad
  // handle by itself.
  EXPECT_EQ(layer->RunReadCommand(3, &buffer), aspi::SS_ERR);
  EXPECT_EQ(layer->Reads().ReadCDAudioLBA_ATAPI(3, &buffer), aspi::SS_ERR);
  EXPECT_EQ(layer->Reads().ReadCDAudioLBA_ANY(17, &buffer), aspi::SS_ERR);
  EXPECT_TRUE(drive->CommandLog().empty());
}

// The unload clears the send entry point but leaves the open handle valid. The read therefore
// passes the handle check and stops at the pointer check, before a request is built.
TEST_F(AudioReadsTest, AfterUnloadingTheLibraryReadsReportAPointerError) {
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_READ10);
  layer->ManageScsiManager(0, 1);
  LogToFile();
  TrackBuffer buffer = Buffer(0, 1);
  // The unload has already cleared the flag. It is set again so that the check below shows the
  // read itself clearing it.
  layer->Manager().SetHealthy(true);
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"ReadCDAudioLBA", "Check Handles", "Success",
                                                  "ReadCDAudioLBA_READ10. Check Pointer...",
                                                  "Pointer error!"}));
  EXPECT_FALSE(layer->Manager().Healthy());
  // A missing entry point is reported by the flag and the log alone; no layer error is recorded
  // for it.
  EXPECT_EQ(layer->LayerLastError(), 0);
  EXPECT_TRUE(drive->CommandLog().empty());
  // The next load brings the reads back, and the read marks the manager healthy again.
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  // The load has just set the flag, so it is cleared to show that a successful read sets it too.
  layer->Manager().SetHealthy(false);
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  EXPECT_TRUE(layer->Manager().Healthy());
}

// Only READ CD asks for a logged trace from IssueCommand. The other reads stop at the pointer
// check's "Success", and their preparations leave no lines either.
TEST_F(AudioReadsTest, LogLinesOfOneRead) {
  struct Case {
    uint8_t readType;
    sim::Personality personality;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {CDRT_READ10,
       sim::Personality::OldScsi(),
       {"ReadCDAudioLBA", "Check Handles", "Success", "ReadCDAudioLBA_READ10. Check Pointer...",
        "Success"}},
      {CDRT_ATAPI1,
       sim::Personality::Modern(),
       {"ReadCDAudioLBA", "Check Handles", "Success", "ReadCDAudioLBA_ATAPI. Check Pointer...",
        "Success", "SendASPI32Command", "Check returned state", "Wait for single object"}},
      {CDRT_READ_D8,
       sim::Personality::Vendor(),
       {"ReadCDAudioLBA", "Check Handles", "Success", "ReadCDAudioLBA_D8. Check Pointer...",
        "Success"}},
      {CDRT_READ_D4_1,
       sim::Personality::Vendor(),
       {"ReadCDAudioLBA", "Check Handles", "Success", "ReadCDAudioLBA_D4. Check Pointer...",
        "Success"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.readType));
    bus = {};
    layer->ManageScsiManager(0, 1);
    LoadAspiDrive(c.personality);
    const CdHandle handle = Open(c.readType);
    // A file for each read type keeps the lines of the earlier cases out of the comparison.
    // Logging starts after the open, so the list begins with the read.
    const std::string log = "layer" + std::to_string(c.readType) + ".log";
    LogToFile(log);
    TrackBuffer buffer = Buffer(0, 1);
    ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
    EXPECT_EQ(LogLines(log), c.lines);
    layer->CloseCdHandle(handle);
  }
}

// CDRT_ANY tries the candidate read types in a fixed order until one delivers data, then writes
// the winner into the handle's record.
class ReadAnyTest : public AudioReadsTest {
 protected:
  // Counts the attempts of the search by their log line, so a test has to call LogToFile before it
  // reads. The count adds up over all reads since then.
  int TestReads() const {
    const auto lines = LogLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), "Test read CD Audio"));
  }
};

TEST_F(ReadAnyTest, ADriveThatAnswersReadCdKeepsTheFirstCandidate) {
  auto disc = AudioDisc();
  auto drive = LoadAspiDrive(sim::Personality::Modern(), disc);
  const CdHandle handle = Open(CDRT_ANY);
  LogToFile();
  TrackBuffer buffer = Buffer(40, 3);
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  // ATAPI2 is the first candidate, and its test read is also the real one: sector 40 (0x28) is
  // read once, and the data are already in the caller's buffer.
  EXPECT_EQ(Cdbs(*drive), std::vector<std::string>{"BE 00 00 00 00 28 00 00 03 F0 00 00"});
  EXPECT_EQ(Record(handle).readType, CDRT_ATAPI2);
  EXPECT_EQ(Record(handle).readCommand, ReadCommand::Atapi);
  EXPECT_TRUE(Held(buffer) == DiscBytes(*disc, 40, 3));
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "ReadCDAudioLBA", "Check Handles", "Success", "ReadCDAudioLBA_ANY",
                "Test read CD Audio", "ReadCDAudioLBA_ATAPI. Check Pointer...", "Success",
                "SendASPI32Command", "Check returned state", "Wait for single object"}));
  // Decided for the handle's life: the next read goes straight to READ CD.
  drive->ClearCommandLog();
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  EXPECT_EQ(drive->CommandLog().size(), 1u);
  // Still 1 after the second read, which shows that no new test read was made.
  EXPECT_EQ(TestReads(), 1);
}

TEST_F(ReadAnyTest, ADriveWithOnlyRead10EndsWithTheTwoListSwitch) {
  auto drive = LoadAspiDrive(sim::Personality::OldScsi());
  const CdHandle handle = Open(CDRT_ANY);
  LogToFile();
  TrackBuffer buffer = Buffer(0, 2);
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  // A candidate gets three attempts before the next one is tried: ATAPI2 with F0, then ATAPI1 with
  // 10. READ10_2 sends its two switches and succeeds at once, which makes 3 + 3 + 1 = 7 test
  // reads.
  std::vector<std::string> expected(3, "BE 00 00 00 00 00 00 00 02 F0 00 00");
  expected.insert(expected.end(), 3, "BE 00 00 00 00 00 00 00 02 10 00 00");
  expected.insert(expected.end(), 2, "15 10 00 00 14 00");
  expected.push_back("28 00 00 00 00 00 00 00 02 00");
  EXPECT_EQ(Cdbs(*drive), expected);
  EXPECT_EQ(Record(handle).readType, CDRT_READ10_2);
  EXPECT_EQ(Record(handle).restoreCommand, RestoreCommand::RestoreBlockMode);
  EXPECT_EQ(TestReads(), 7);
}

TEST_F(ReadAnyTest, ASwitchMadeForAnEarlierCandidateIsNotUndone) {
  // READ(10) after the switch fails: the READ10_2 and READ10 candidates switch the block size
  // and then fail, and the search moves on to the vendor reads without switching back.
  auto drive = LoadAspiDrive(sim::Personality::Vendor());
  recorder->failOpcodes = {mmc::kRead10};
  const CdHandle handle = Open(CDRT_ANY);
  TrackBuffer buffer = Buffer(0, 2);
  ASSERT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  EXPECT_EQ(Record(handle).readType, CDRT_READ_D8);
  // The record describes the read type that won, and D8 has nothing to restore. The drive
  // therefore keeps the raw block size after the close.
  EXPECT_EQ(Record(handle).restoreCommand, RestoreCommand::None);
  EXPECT_EQ(drive->BlockLength(), kSectorBytes);
  recorder->sent.clear();
  layer->CloseCdHandle(handle);
  EXPECT_TRUE(recorder->sent.empty());
}

// Seven candidates with three attempts each make the 21: two forms of READ CD, two of READ(10), D8
// and two of D4.
TEST_F(ReadAnyTest, ADriveThatReadsNothingIsTried21TimesPerSearch) {
  sim::Personality none;
  none.reads = 0;
  auto drive = LoadAspiDrive(none);
  const CdHandle handle = Open(CDRT_ANY);
  LogToFile();
  TrackBuffer buffer = Buffer(0, 2);
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
  EXPECT_EQ(TestReads(), 21);
  // A failed search leaves the handle undecided, so a later read, perhaps with another disc in the
  // drive, starts from the first candidate again.
  EXPECT_EQ(Record(handle).readType, CDRT_ANY);
  EXPECT_EQ(Record(handle).readCommand, ReadCommand::Any);
  EXPECT_EQ(buffer.status, 0u);
  // The order of the candidates, by their read commands.
  std::vector<uint8_t> reads;
  for (const auto& sent : recorder->sent) {
    // The preparations are left out so that the list shows the order of the reads alone. D4 and
    // D4_1 share an opcode and appear as one run of six.
    if (sent.cdb[0] != mmc::kPauseResume && sent.cdb[0] != mmc::kModeSelect6)
      reads.push_back(sent.cdb[0]);
  }
  // READ10_2 and READ10 fail in their preparation and send no read at all.
  constexpr uint8_t kBE = mmc::kReadCd, kD8 = mmc::kVendorReadD8, kD4 = mmc::kVendorReadD4;
  const std::vector<uint8_t> expected = {kBE, kBE, kBE, kBE, kBE, kBE, kD8, kD8,
                                         kD8, kD4, kD4, kD4, kD4, kD4, kD4};
  EXPECT_EQ(reads, expected);
  // The next read searches again.
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_ERR);
  // The log was not cleared, so the second search adds its 21 to the first.
  EXPECT_EQ(TestReads(), 42);
}

// A run of fill words in the delivered data is taken as a sign that the drive returned nothing
// real. Seven can still be audio, so ATAPI2 is kept; from eight on the search moves to ATAPI1.
TEST_F(ReadAnyTest, EightFillWordsMeanNoDataAndSevenDoNot) {
  struct Case {
    int words;
    uint8_t found;
  };
  for (Case c : {Case{7, CDRT_ATAPI2}, Case{8, CDRT_ATAPI1}, Case{20, CDRT_ATAPI1}}) {
    SCOPED_TRACE(c.words);
    bus = {};
    layer->ManageScsiManager(0, 1);
    LoadAspiDrive(sim::Personality::Modern());
    // 0xF0 is the tenth byte of ATAPI2's block, where ATAPI1 has 0x10. Only the first candidate's
    // data are marked, and the second can pass.
    recorder->markFlagByte = 0xF0;
    recorder->fillWords = c.words;
    const CdHandle handle = Open(CDRT_ANY);
    TrackBuffer buffer = Buffer(0, 2);
    EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
    EXPECT_EQ(Record(handle).readType, c.found);
    layer->CloseCdHandle(handle);
  }
}

// The test read marks what the last read delivered with 0xAA: a command that claims success
// but leaves the buffer alone fails the test once the buffer has held data.
TEST_F(ReadAnyTest, ACommandThatLeavesTheBufferAloneFailsOnceTheBufferHeldData) {
  // Wraps a working drive and passes all commands on except ATAPI2's READ CD, which it answers
  // with success without touching the buffer.
  struct NoData final : sim::ScsiTarget {
    std::shared_ptr<sim::ScsiTarget> inner;
    sim::ScsiOutcome Execute(const sim::ScsiCommand& c) override {
      if (c.cdb[0] == mmc::kReadCd && c.cdb[9] == 0xF0) return {};  // good status, no data
      return inner->Execute(c);
    }
    bool TakeMediaChanged() override { return false; }
  };
  auto noData = std::make_shared<NoData>();
  noData->inner = NewDrive(sim::Personality::Modern());
  OnBus(noData);
  InstallAspi();
  ASSERT_EQ(layer->ManageScsiManager(1, 1), 1);
  const CdHandle handle = Open(CDRT_ANY);
  TrackBuffer buffer = Buffer(0, 2);
  // A fresh buffer holds nothing to mark: the first test read passes on zeros.
  EXPECT_EQ(layer->ReadCDAudioLBA(handle, &buffer), aspi::SS_COMP);
  EXPECT_EQ(Record(handle).readType, CDRT_ATAPI2);

  // The choice lasts for the life of a handle, so a new search needs a new one.
  layer->CloseCdHandle(handle);
  const CdHandle again = Open(CDRT_ANY);
  // The same buffer is used on purpose. Its length is now two sectors, so the test read has
  // something to mark; ATAPI2 leaves the marks in place and loses to ATAPI1.
  EXPECT_EQ(layer->ReadCDAudioLBA(again, &buffer), aspi::SS_COMP);
  EXPECT_EQ(Record(again).readType, CDRT_ATAPI1);
}

}  // namespace
}  // namespace disc::testing
