// The drive's faults, each with a fixed seed, and the command log they show up in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "mmc/mmc.h"
#include "sim/tests/engine_support.h"

namespace sim {
namespace {

using testing::Answer;
using testing::Raw;
using testing::ReadCd;
using testing::ReadCdCdb;
using testing::Send;
using testing::SendIn;
using testing::TocLeadOut;
using testing::Tur;

// A ramp makes every sample near a read unique, so a shifted read shows by how much.
std::shared_ptr<const Disc> RampDisc() {
  // Audio fills LBA 0 to 999, data 1000 to 1099, and the lead-out is at 1100. The tests below rely
  // on these borders.
  return DiscBuilder().Audio(Ramp(), 1000).Data(TrackKind::Mode1, 100).Build();
}

// How many samples the sector read at `lba` starts late (positive) or early; nothing when the
// bytes are not the disc's within the bound.
std::optional<int> ShiftOf(const Disc& disc, uint32_t lba, const std::vector<uint8_t>& got,
                           int bound) {
  // Three sectors, the one asked for in the middle, give room to look both ways. lba must be at
  // least 1, because lba - 1 is unsigned, and bound must not exceed the 588 samples of one
  // neighbour sector.
  std::vector<uint8_t> stream;
  for (uint32_t s = lba - 1; s <= lba + 1; ++s) {
    const auto raw = Raw(disc, s);
    stream.insert(stream.end(), raw.begin(), raw.end());
  }
  // A sample is 4 bytes, so shift 3 compares from byte 2352 + 12 and shift -3 from 2352 - 12. On
  // the ramp at most one shift fits, so the order of the search does not affect the result.
  for (int shift = -bound; shift <= bound; ++shift)
    if (std::equal(got.begin(), got.begin() + kSectorBytes,
                   stream.begin() + kSectorBytes + 4 * shift))
      return shift;
  return std::nullopt;
}

class Faults : public testing::DriveTest {
 protected:
  // The base fixture gets the ramp disc; tests that need another setup build their own drive on
  // the same clock.
  Faults() : DriveTest(RampDisc()) {}
};

TEST_F(Faults, UnreadableSectorsAlwaysOrForTheirFirstReads) {
  const struct {
    const char* name;
    uint32_t failures;
    std::vector<bool> reads;  // whether each read of sector 101 succeeds
  } cases[] = {
      {"always", VirtualDrive::kAlways, {false, false, false, false}},
      {"first read", 1, {false, true, true}},
      {"first three reads", 3, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A drive of its own per row, since the count of failures already used up belongs to the
    // drive.
    VirtualDrive d(Personality{}, clock);
    d.LoadAtPowerOn(disc);
    d.AddUnreadable(100, 102, c.failures);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const Answer a = ReadCd(d, 101);
      EXPECT_EQ(a.Good(), c.reads[i]) << "read " << i << " " << a.Sense();
      if (!c.reads[i]) {
        EXPECT_EQ(a.Sense(), "03/11/00");
      }
    }
    // Failed reads count as medium reads too: with no cache set, the four, three and four reads of
    // the rows all reach the disc.
    EXPECT_EQ(d.MediumReads(101), c.reads.size());
    // 103 and 99 are the sectors right outside the range 100 to 102.
    EXPECT_TRUE(ReadCd(d, 103).Good());
    EXPECT_TRUE(ReadCd(d, 99).Good());
  }
  drive.AddUnreadable(5, 5);
  EXPECT_FALSE(ReadCd(drive, 5).Good());
  drive.ClearUnreadable();
  EXPECT_TRUE(ReadCd(drive, 5).Good());
}

TEST_F(Faults, JitterStaysWithinItsBoundAndFollowsTheSeed) {
  // Each call starts a new drive and reads the same 200 sectors in the same order, so two results
  // can differ only through the arguments.
  auto shifts = [&](uint32_t ppm, uint32_t maxShift, uint64_t seed) {
    VirtualDrive d(Personality{}, clock);
    d.LoadAtPowerOn(disc);
    d.SetJitter(ppm, maxShift, seed);
    std::vector<int> out;
    for (uint32_t lba = 100; lba < 300; ++lba) {
      const Answer a = ReadCd(d, lba);
      EXPECT_TRUE(a.Good());
      const auto s = ShiftOf(*disc, lba, a.data, static_cast<int>(maxShift));
      EXPECT_TRUE(s) << "read of " << lba << " is not the disc's within " << maxShift << " samples";
      // 9999 marks a read that matched no shift. It lies outside any bound used here, so the later
      // checks fail on it as well.
      out.push_back(s.value_or(9999));
    }
    return out;
  };
  const auto always = shifts(1000000, 32, 7);
  bool early = false, late = false;
  for (int s : always) {
    // At 1000000 parts per million each read must move, so a drawn shift of 0 is not allowed.
    EXPECT_NE(s, 0);
    EXPECT_LE(std::abs(s), 32);
    early = early || s < 0;
    late = late || s > 0;
  }
  EXPECT_TRUE(early && late);
  EXPECT_EQ(shifts(1000000, 32, 7), always);
  // Another seed must give another sequence; otherwise the seed would have no effect and the
  // equality above would prove little.
  EXPECT_NE(shifts(1000000, 32, 8), always);

  const auto quarter = shifts(250000, 5, 7);
  const auto shifted = std::count_if(quarter.begin(), quarter.end(), [](int s) { return s != 0; });
  // A quarter of 200 reads is about 50. The limits are wide because the exact number depends on
  // the generator, but with a fixed seed it is the same on each run.
  EXPECT_GT(shifted, 20);
  EXPECT_LT(shifted, 90);
  for (int s : quarter) EXPECT_LE(std::abs(s), 5);
  for (int s : shifts(0, 32, 7)) EXPECT_EQ(s, 0);
}

TEST_F(Faults, JitterLeavesDataSectorsAlone) {
  drive.SetJitter(1000000, 32, 1);
  // LBA 1010 lies in the data track, and 0xF8 asks for sync, headers, user data and error
  // correction bytes, that is the full 2352-byte sector. Full jitter is set, so a single moved
  // byte would show.
  const Answer a = SendIn(drive, ReadCdCdb(1010, 1, 0xF8), kSectorBytes);
  ASSERT_TRUE(a.Good());
  EXPECT_EQ(a.data, Raw(*disc, 1010));
}

TEST_F(Faults, ReadCacheGivesTheSameDataAgainUntilAFarReadEvictsIt) {
  drive.SetCacheSectors(50);
  drive.SetJitter(1000000, 32, 3);
  // Sector 20 would fail on its first medium read only. That read happens when the cache fills
  // from sector 10 on, before the test asks for the sector.
  drive.AddUnreadable(20, 20, 1);
  const Answer first = ReadCd(drive, 10);
  ASSERT_TRUE(first.Good());
  const auto shift = ShiftOf(*disc, 10, first.data, 32);
  ASSERT_TRUE(shift);
  // Inside the cached run: the same bytes, the same shift for the sectors after it, the same
  // failure, and nothing new read from the medium.
  EXPECT_EQ(ReadCd(drive, 10).data, first.data);
  // The shift is drawn once for the cached run and not per command, so sector 15 is displaced just
  // like sector 10.
  EXPECT_EQ(ShiftOf(*disc, 15, ReadCd(drive, 15).data, 32), shift);
  EXPECT_EQ(ReadCd(drive, 20).Sense(), "03/11/00");
  EXPECT_EQ(ReadCd(drive, 20).Sense(), "03/11/00");
  EXPECT_EQ(drive.MediumReads(10), 1u);
  EXPECT_EQ(drive.MediumReads(20), 1u);
  // A read far away fills the cache anew; coming back reads the medium again.
  ASSERT_TRUE(ReadCd(drive, 500).Good());
  // The second medium read of sector 20 is past its single failure. Good data here proves that the
  // old run, failure included, was dropped.
  EXPECT_TRUE(ReadCd(drive, 20).Good());
  EXPECT_EQ(drive.MediumReads(20), 2u);

  // Without a cache every read reaches the medium.
  drive.SetCacheSectors(0);
  ReadCd(drive, 700);
  ReadCd(drive, 700);
  EXPECT_EQ(drive.MediumReads(700), 2u);
  // With the cache off nothing is read ahead, so the neighbour of a sector read twice stays
  // untouched.
  EXPECT_EQ(drive.MediumReads(701), 0u);
}

TEST_F(Faults, NotReadySpellsByTimeAndByCommands) {
  drive.NotReadyFor(500);
  EXPECT_EQ(Tur(drive).Sense(), "02/04/01");
  // INQUIRY is answered even while the drive is not ready, as SCSI requires of it.
  EXPECT_TRUE(Send(drive, {0x12, 0, 0, 0, 36, 0}, 36).Good());
  clock.Advance(499);
  // 499 ms are still inside the spell of 500, and the one millisecond after them ends it.
  EXPECT_EQ(ReadCd(drive, 0).Sense(), "02/04/01");
  clock.Advance(1);
  EXPECT_TRUE(Tur(drive).Good());

  drive.NotReadyForCommands(2);
  EXPECT_EQ(Tur(drive).Sense(), "02/04/01");
  // READ TOC uses up the second refusal, so the count covers different commands and not just TEST
  // UNIT READY.
  EXPECT_EQ(Send(drive, {mmc::kReadToc, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12).Sense(), "02/04/01");
  EXPECT_TRUE(Tur(drive).Good());
}

// Scripted events, each as a list of steps: move the clock, send TEST UNIT READY, expect.
struct Step {
  // The time to wait before this step's command, counted from the step before and not from the
  // start.
  uint32_t advanceMs;
  const char* sense;  // "" for GOOD
};

void RunSteps(VirtualDrive& d, platform::VirtualClock& clock, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    // The clock moves before the command is sent, so an event due exactly at the new time must
    // already show in the answer.
    clock.Advance(steps[i].advanceMs);
    const Answer a = Tur(d);
    EXPECT_EQ(a.Good() ? "" : a.Sense(), std::string(steps[i].sense)) << "step " << i;
  }
}

TEST_F(Faults, ScriptedRemovalInsertionAndResets) {
  const struct {
    const char* name;
    void (*schedule)(VirtualDrive&);
    std::vector<Step> steps;
  } cases[] = {
      {"removal and insertion by time",
       [](VirtualDrive& d) {
         // Both times count from the scheduling: 999 + 1 reaches 1000 for the removal, and another
         // 1999 + 1 reaches 3000 for the insertion. The attention is reported once, then the drive
         // is ready.
         d.ScheduleRemoval(Trigger::AfterMs(1000));
         d.ScheduleInsertion(Trigger::AfterMs(3000));
       },
       {{999, ""}, {1, "02/3A/00"}, {1999, "02/3A/00"}, {1, "06/28/00"}, {0, ""}}},
      {"removal and insertion by commands",
       [](VirtualDrive& d) {
         // Three commands pass and the fourth finds no disc. Commands 4 to 6 fail but still count,
         // so the seventh meets the insertion set after six.
         d.ScheduleRemoval(Trigger::AfterCommands(3));
         d.ScheduleInsertion(Trigger::AfterCommands(6));
       },
       {{0, ""},
        {0, ""},
        {0, ""},
        {0, "02/3A/00"},
        {0, "02/3A/00"},
        {0, "02/3A/00"},
        {0, "06/28/00"},
        {0, ""}}},
      {"bus reset by time with a not-ready spell",
       [](VirtualDrive& d) { d.ScheduleBusReset(Trigger::AfterMs(100), 200); },
       {{99, ""}, {1, "06/29/00"}, {0, "02/04/01"}, {199, "02/04/01"}, {1, ""}}},
      {"bus reset by commands",
       [](VirtualDrive& d) { d.ScheduleBusReset(Trigger::AfterCommands(1)); },
       {{0, ""}, {0, "06/29/00"}, {0, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDrive d(Personality{}, clock);
    d.LoadAtPowerOn(disc);
    // Scheduling comes after the disc is loaded and right before the steps, as the triggers start
    // to count here. In the reset row with a spell of 200 ms, the attention is reported first and
    // the spell then ends after 199 + 1 ms.
    c.schedule(d);
    RunSteps(d, clock, c.steps);
    EXPECT_TRUE(d.TakeMediaChanged());
    EXPECT_TRUE(d.HasDisc());
    // No spare disc was set, so an insertion puts back the very disc that was removed; a reset
    // leaves it in place.
    EXPECT_EQ(d.CurrentDisc(), disc);
  }
}

TEST_F(Faults, ScheduledInsertionPutsTheSpareDiscIn) {
  auto other = DiscBuilder().Audio(Silence(), 75).Build();
  VirtualDrive empty(Personality{}, clock);
  empty.SetSpareDisc(other);
  empty.ScheduleInsertion(Trigger::AfterMs(50));
  RunSteps(empty, clock, {{0, "02/3A/00"}, {50, "06/28/00"}, {0, ""}});
  EXPECT_EQ(empty.CurrentDisc(), other);
  EXPECT_TRUE(empty.TakeMediaChanged());
  // A removal is noticed by the pass-through volumes even when no command comes in between.
  empty.ScheduleRemoval(Trigger::AfterMs(10));
  clock.Advance(10);
  // No command was sent since the clock moved, so this call itself has to carry out the removal
  // that has come due.
  EXPECT_TRUE(empty.TakeMediaChanged());
  EXPECT_FALSE(empty.HasDisc());
}

TEST_F(Faults, SpinUpAfterInsertion) {
  // The spin-up time must be set before the disc goes in, because the insertion starts it. It then
  // runs 299 + 1 ms, and reporting the attention does not shorten it.
  drive.SetSpinUpMs(300);
  drive.Remove();
  drive.Insert(disc);
  RunSteps(drive, clock, {{0, "06/28/00"}, {0, "02/04/01"}, {299, "02/04/01"}, {1, ""}});
}

TEST_F(Faults, WrongLeadOutInTheTocOnly) {
  EXPECT_EQ(TocLeadOut(drive), 1100u);
  drive.SetLeadOutOverride(1600);
  EXPECT_EQ(TocLeadOut(drive), 1600u);
  // The medium itself still ends where it ends.
  EXPECT_EQ(ReadCd(drive, 1100).Sense(), "05/21/00");
  // An empty optional takes the override away and the TOC shows the real end again, 1000 + 100
  // sectors.
  drive.SetLeadOutOverride(std::nullopt);
  EXPECT_EQ(TocLeadOut(drive), 1100u);
}

TEST_F(Faults, CommandsThatNeverComplete) {
  // The opcode limits the hang to READ CD, so the TEST UNIT READY in between neither hangs nor
  // lowers the count. Without an opcode, as further down, the next command of any kind hangs.
  drive.HangCommands(2, mmc::kReadCd);
  EXPECT_TRUE(Tur(drive).Good());
  EXPECT_FALSE(ReadCd(drive, 0).outcome.completes);
  EXPECT_FALSE(ReadCd(drive, 0).outcome.completes);
  EXPECT_TRUE(ReadCd(drive, 0).Good());
  drive.HangCommands(1);
  EXPECT_FALSE(Tur(drive).outcome.completes);
  EXPECT_TRUE(Tur(drive).Good());
  const auto log = drive.CommandLog();
  // Commands that hang are logged too. Entries 1 and 2 are the hung reads, 3 is the good one, 4 is
  // the hung TEST UNIT READY and 5 the last command.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_FALSE(log[1].completed);
  EXPECT_TRUE(log[3].completed);
  EXPECT_FALSE(log[4].completed);
}

TEST_F(Faults, CommandLogRecordsEveryCommandByteByByte) {
  // The clock starts at 1000, so the first entry carries tick 1250.
  clock.Advance(250);
  Send(drive, {0x00, 0, 0, 0, 0, 0}, 0, 0x00);
  // 26 sectors are 1A in hex in the CDB and 26 * 2352 = 61152 bytes in the length.
  SendIn(drive, ReadCdCdb(0, 26), 26 * kSectorBytes);
  drive.AddUnreadable(100, 100);
  SendIn(drive, ReadCdCdb(100, 1), kSectorBytes);
  // Set right before the last command, so that this one stays without a status: its line shows
  // dashes, no bytes transferred and an empty sense.
  drive.HangCommands(1);
  SendIn(drive, ReadCdCdb(0, 1), kSectorBytes);
  const char* const expected[] = {
      "cdb=00 00 00 00 00 00 flags=00 len=0 xfer=0 status=00 sense=00/00/00",
      "cdb=BE 00 00 00 00 00 00 00 1A F0 00 00 flags=48 len=61152 xfer=61152 status=00 "
      "sense=00/00/00",
      "cdb=BE 00 00 00 00 64 00 00 01 F0 00 00 flags=48 len=2352 xfer=0 status=02 sense=03/11/00",
      "cdb=BE 00 00 00 00 00 00 00 01 F0 00 00 flags=48 len=2352 xfer=0 status=-- sense=00/00/00",
  };
  const auto log = drive.CommandLog();
  ASSERT_EQ(log.size(), std::size(expected));
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].Line(), expected[i]) << i;
  EXPECT_EQ(log[1].cdb, ReadCdCdb(0, 26));
  EXPECT_EQ(log[1].direction, DataDirection::In);
  EXPECT_EQ(log[0].direction, DataDirection::None);
  EXPECT_EQ(log[0].tick, 1250u);
  // The outer parentheses are needed because the preprocessor would otherwise split the braced
  // list at its commas into more macro arguments.
  EXPECT_EQ(log[2].sense, (SenseCode{0x03, 0x11, 0x00}));
  EXPECT_EQ(log[1].Hex(), "BE 00 00 00 00 00 00 00 1A F0 00 00");
  drive.ClearCommandLog();
  EXPECT_TRUE(drive.CommandLog().empty());
}

TEST_F(Faults, CommandLogKeepsTheLastCommandsOnly) {
  // A drive in a host that runs for days: the log is a ring, and the file (when there is one)
  // still gets every command.
  EXPECT_EQ(drive.CommandLogCapacity(), VirtualDrive::kDefaultCommandLogCapacity);
  // Ten more than fit, so the oldest entries must already have been dropped when the marked read
  // arrives.
  const size_t sent = VirtualDrive::kDefaultCommandLogCapacity + 10;
  for (size_t i = 0; i < sent; ++i) Tur(drive);
  SendIn(drive, ReadCdCdb(7, 1), kSectorBytes);
  auto log = drive.CommandLog();
  ASSERT_EQ(log.size(), VirtualDrive::kDefaultCommandLogCapacity);
  EXPECT_EQ(log.back().cdb, ReadCdCdb(7, 1)) << "the newest stays";

  // Shrinking takes effect at once and not with the next command. What remains is the last TEST
  // UNIT READY and the read of LBA 7; the read of LBA 8 then pushes the former out.
  drive.SetCommandLogCapacity(2);
  EXPECT_EQ(drive.CommandLog().size(), 2u) << "the oldest go first";
  SendIn(drive, ReadCdCdb(8, 1), kSectorBytes);
  log = drive.CommandLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].cdb, ReadCdCdb(7, 1));
  EXPECT_EQ(log[1].cdb, ReadCdCdb(8, 1));
  drive.SetCommandLogCapacity(0);
  Tur(drive);
  EXPECT_EQ(drive.CommandLog().size(), 0u) << "nothing kept when nothing is asked for";
}

TEST_F(Faults, CommandLogFileGetsOneLinePerCommandAppended) {
  testing::TempDir dir;
  // The earlier content must survive, which shows that the file is opened for appending and not
  // truncated.
  const std::string path = dir.Write("cmds.txt", "an earlier run\n");
  Tur(drive);  // before the file: not in it
  ASSERT_TRUE(drive.SetCommandLogFile(path));
  // Emptied after the file is opened, so the log in memory and the file cover the same three
  // commands and can be compared line by line.
  drive.ClearCommandLog();
  Tur(drive);
  Send(drive, {mmc::kReadToc, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
  // LBA 5000 is far behind the lead-out at 1100, so the file also gets the line of a failed
  // command.
  ReadCd(drive, 5000);
  std::string text;
  for (const auto& r : drive.CommandLog()) text += r.Line() + "\n";
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, "an earlier run\n" + text);
  // The missing folder is not created; the call reports the failure through its result.
  EXPECT_FALSE(drive.SetCommandLogFile((dir.Path() / "no-such-folder" / "x.txt").string()));
}

}  // namespace
}  // namespace sim
