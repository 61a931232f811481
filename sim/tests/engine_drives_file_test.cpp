// The drives file: every key reaching its drive, addresses, and the errors that name their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "mmc/mmc.h"
#include "sim/drives_file.h"
#include "sim/subchannel.h"
#include "sim/tests/engine_support.h"

namespace sim {
namespace {

using testing::Answer;
using testing::Raw;
using testing::ReadCd;
using testing::Send;
using testing::TempDir;
using testing::TocLeadOut;
using testing::Tur;

// Bytes 8 to 55 of standard INQUIRY data hold vendor (8), product (16), revision (4) and 20
// vendor-specific bytes, 48 in all. Returning them as one string lets a test check values and
// space padding together. The allocation length of 56 in byte 4 must cover all four fields.
std::string Inquiry(VirtualDrive& d) {
  const Answer a = Send(d, {0x12, 0, 0, 0, 56, 0}, 56);
  return std::string(reinterpret_cast<const char*>(&a.data[8]), 48);
}

// A folder with a small CUE/BIN disc of 30 audio sectors and a generated-disc file.
class DrivesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.Path() / "discs");
    // One byte value throughout makes a sector from this BIN easy to tell from silence or
    // generated audio.
    dir.WriteBytes("discs/tiny.bin", std::vector<uint8_t>(30 * kSectorBytes, 0x5A));
    dir.Write("discs/tiny.cue", "FILE tiny.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    dir.Write("two.disc", "# generated\naudio 40 sine 440\ndata mode1 20\n");
  }
  // The fixture's folder is passed as the base for relative names, so "discs/tiny.cue" in a case
  // means the file written by SetUp. The drives run on the fixture's clock, which lets a check
  // move their time.
  std::optional<VirtualBus> Parse(const std::string& text, std::string* error) {
    return ParseDrivesText(text, dir.Utf8(), error, clock);
  }
  // EXPECT is used because a fatal gtest assertion can't stand in a function that returns a value;
  // at(0) then throws on an empty bus instead of reading past the end. The reference belongs to a
  // device of the bus, so the bus must outlive it. The cast holds only as long as the parser
  // creates nothing but VirtualDrive devices.
  VirtualDrive& Only(VirtualBus& bus) {
    EXPECT_EQ(bus.devices.size(), 1u);
    return static_cast<VirtualDrive&>(*bus.devices.at(0).device);
  }
  TempDir dir;
  // One clock serves all drives a test parses, and nothing sets it back between the rows of a
  // table. Checks therefore have to count time from the moment their own drive was parsed.
  platform::VirtualClock clock;
};

// Each row gives the key lines of one drive and a check on the drive they produce. A new bus is
// parsed per row, so fault counters and pending events can't leak from one row into the next.
TEST_F(DrivesFile, EveryKeyReachesItsDrive) {
  using Check = void (*)(VirtualDrive&, platform::VirtualClock&, const TempDir&);
  // Check is a plain function pointer, so the lambdas can't capture; whatever a check needs has to
  // arrive through its three parameters.
  const struct {
    const char* lines;
    Check check;
  } cases[] = {
      {"vendor = ACME\nproduct = SPINNER 9\nrevision = 2.5\nvendor-info = test rig",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The fields are padded with spaces to 8, 16, 4 and 20 characters: "2.5" takes one space
         // before the vendor info starts, "SPINNER 9" takes seven.
         EXPECT_EQ(Inquiry(d), "ACME    SPINNER 9       2.5 test rig            ");
       }},
      {"",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         EXPECT_EQ(Inquiry(d), "KESTRIN VIRTUAL CD-ROM  1.00                    ");
         EXPECT_EQ(d.GetPersonality().reads, kReadCd | kRead10);
         EXPECT_FALSE(d.HasDisc());
       }},
      {"READS = D8 28",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The key is written in capitals on purpose, since key names match in either case. The
         // list replaces the default set instead of adding to it: READ CD, which the default has,
         // is gone here.
         EXPECT_EQ(d.GetPersonality().reads, kReadD8 | kRead10);
       }},
      {"disc = discs/tiny.cue",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         ASSERT_TRUE(d.HasDisc());
         // The BIN holds 30 sectors and the track starts at 00:00:00, so the lead-out falls on LBA
         // 30.
         EXPECT_EQ(d.CurrentDisc()->LeadOut(), 30u);
         EXPECT_TRUE(Tur(d).Good()) << "a disc there at power-on raises no attention";
         EXPECT_EQ(ReadCd(d, 3).data, std::vector<uint8_t>(kSectorBytes, 0x5A));
       }},
      {"disc = two.disc",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         ASSERT_TRUE(d.HasDisc());
         // In a generated-disc file each line is one track; the leading # line must not count as a
         // third.
         EXPECT_EQ(d.CurrentDisc()->tracks.size(), 2u);
       }},
      {"disc = gen:audio 10 silence | data mode1 5",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         ASSERT_TRUE(d.HasDisc());
         // With gen: the description sits in the key itself and | takes the place of the line
         // break: 10 audio sectors and 5 data sectors put the lead-out at 15.
         EXPECT_EQ(d.CurrentDisc()->LeadOut(), 15u);
       }},
      {"disc =",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) { EXPECT_FALSE(d.HasDisc()); }},
      {"disc = gen:audio 300 ramp\njitter = 1 8\nseed = 5",
       [](VirtualDrive& d, platform::VirtualClock& c, const TempDir&) {
         // A twin set up through the API shows how the text is converted: probability 1 becomes
         // 1000000 parts per million, followed by a bound of 8 samples and seed 5. Equal data from
         // both means all three values arrived.
         VirtualDrive same(Personality{}, c);
         same.LoadAtPowerOn(d.CurrentDisc());
         same.SetJitter(1000000, 8, 5);
         // Both drives must read the same sectors in the same order, as the jitter is drawn from a
         // seeded sequence. An extra read on one of them before or inside this loop could put the
         // two out of step.
         for (uint32_t lba = 10; lba < 20; ++lba)
           EXPECT_EQ(ReadCd(d, lba).data, ReadCd(same, lba).data);
         std::vector<uint8_t> raw(kSectorBytes);
         d.CurrentDisc()->ReadRaw(30, raw.data());
         // Without this check the row would also pass if neither drive had any jitter.
         EXPECT_NE(ReadCd(d, 30).data, raw);
       }},
      {"disc = gen:audio 300 ramp\nunreadable = 3-4, 7",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // Both ends of a range belong to it, and a single number is a range of one: "3-4, 7"
         // covers 3, 4 and 7. The sense is medium error, unrecovered read error.
         for (uint32_t lba : {3u, 4u, 7u}) EXPECT_EQ(ReadCd(d, lba).Sense(), "03/11/00") << lba;
         // The direct neighbours of both entries catch a range that reaches one sector too far.
         for (uint32_t lba : {2u, 5u, 6u, 8u}) EXPECT_TRUE(ReadCd(d, lba).Good()) << lba;
       }},
      {"disc = gen:audio 300 ramp\nflaky = 2-3:2, 9:1",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The number after the colon is how many reads fail before the sector reads well: two for
         // LBA 2, one for LBA 9. Each read here is a separate step of that count, so adding one
         // shifts the results after it.
         EXPECT_FALSE(ReadCd(d, 2).Good());
         EXPECT_FALSE(ReadCd(d, 2).Good());
         EXPECT_TRUE(ReadCd(d, 2).Good());
         EXPECT_FALSE(ReadCd(d, 9).Good());
         EXPECT_TRUE(ReadCd(d, 9).Good());
       }},
      {"disc = gen:audio 300 ramp\ngarbled = 4-5:2",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // Good status every time; the first two reads wrong, each its own way, then the disc.
         std::vector<uint8_t> raw(kSectorBytes);
         d.CurrentDisc()->ReadRaw(5, raw.data());
         // Declarators in one declaration are initialised from left to right, so first, second and
         // third are the reads in that order.
         const auto first = ReadCd(d, 5), second = ReadCd(d, 5), third = ReadCd(d, 5);
         EXPECT_TRUE(first.Good() && second.Good() && third.Good());
         EXPECT_NE(first.data, raw);
         EXPECT_NE(second.data, raw);
         EXPECT_NE(first.data, second.data);
         EXPECT_EQ(third.data, raw);
         // LBA 6 lies just behind the range 4-5 and has to be right on its very first read.
         d.CurrentDisc()->ReadRaw(6, raw.data());
         EXPECT_EQ(ReadCd(d, 6).data, raw);
       }},
      {"disc = gen:audio 300 ramp\nflaky = 9:1\ncache = 20",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The sector would fail only once on the medium, yet the second read fails too: the cache
         // replays the remembered failure. The medium count of 1 proves that the second read never
         // got past the cache.
         EXPECT_FALSE(ReadCd(d, 9).Good());
         EXPECT_FALSE(ReadCd(d, 9).Good());
         EXPECT_EQ(d.MediumReads(9), 1u);
       }},
      {"disc = gen:audio 300 ramp\nlead-out = 999",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The disc really ends at 300, so 999 can only come from the key.
         EXPECT_EQ(TocLeadOut(d), 999u);
       }},
      {"disc = gen:audio 300 ramp\nnot-ready = 2 commands",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The first two commands use up the spell, so the third succeeds although the clock has
         // not moved.
         EXPECT_EQ(Tur(d).Sense(), "02/04/01");
         EXPECT_EQ(Tur(d).Sense(), "02/04/01");
         EXPECT_TRUE(Tur(d).Good());
       }},
      {"disc = gen:audio 300 ramp\nnot-ready = 500ms",
       [](VirtualDrive& d, platform::VirtualClock& c, const TempDir&) {
         EXPECT_EQ(Tur(d).Sense(), "02/04/01");
         // The end of the period is exclusive: at exactly 500 ms the drive is ready.
         c.Advance(500);
         EXPECT_TRUE(Tur(d).Good());
       }},
      {"disc = gen:audio 300 ramp\nnot-ready = 4294967295ms",
       [](VirtualDrive& d, platform::VirtualClock& c, const TempDir&) {
         EXPECT_EQ(Tur(d).Sense(), "02/04/01");
         // 4294967295 is the largest unsigned 32-bit value. Stopping one millisecond short and
         // then stepping over the end shows that the period is neither cut nor wrapped, which
         // would make the drive ready early.
         c.Advance(4294967294u);
         EXPECT_EQ(Tur(d).Sense(), "02/04/01");
         c.Advance(1);
         EXPECT_TRUE(Tur(d).Good());
       }},
      {"disc = gen:audio 300 ramp\nremove-after = 4000000s",
       [](VirtualDrive& d, platform::VirtualClock& c, const TempDir&) {
         EXPECT_TRUE(Tur(d).Good());
         // 4000000 seconds are 4000000000 ms, which fits 32 unsigned bits (up to 4294967295) but
         // not 32 signed ones. The disc must still be there one millisecond before that and gone
         // right on it.
         c.Advance(3999999999u);
         EXPECT_TRUE(Tur(d).Good());
         c.Advance(1);
         EXPECT_EQ(Tur(d).Sense(), "02/3A/00");
       }},
      {"disc = gen:audio 10 ramp | session | data mode1 5",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The first session ends at LBA 10, so this read falls into the gap between the sessions.
         // Unless session-gap says otherwise, that is refused with illegal request, address out of
         // range.
         EXPECT_EQ(ReadCd(d, 10).Sense(), "05/21/00");
       }},
      {"disc = gen:audio 300 ramp isrc=GBAYE6700012 | audio 300 ramp\nq-errors = 1\nq-format = "
       "binary\nstale-isrc = yes",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         EXPECT_TRUE(d.GetPersonality().binaryQ);
         // Byte 9 is 0, which asks for no main channel data, and byte 10 is 2, which asks for
         // formatted Q. The answer is then 16 bytes for the one sector instead of a full 2352.
         auto cdb = testing::ReadCdCdb(12, 1, 0x00);
         cdb[10] = 0x02;
         const Answer a = testing::SendIn(d, cdb, 16);
         ASSERT_TRUE(a.Good()) << a.Sense();
         // At probability 1 even a single read must come back damaged, so no seed matters here.
         // The comparison is with the Q frame computed from the disc itself for the same sector
         // 12.
         EXPECT_NE(Hex(a.data.data(), 12),
                   Hex(FormattedQ(QFrameOf(*d.CurrentDisc(), 12), true).data(), 12));
         // READ SUB-CHANNEL with format 3 asks for the ISRC of the track in byte 6. Track 1 has to
         // be asked first: that is the code the drive later repeats for track 2, which has none of
         // its own.
         Send(d, {0x42, 0, 0x40, 0x03, 0, 0, 1, 0, 24, 0}, 24);
         const Answer stale = Send(d, {0x42, 0, 0x40, 0x03, 0, 0, 2, 0, 24, 0}, 24);
         // The 12 ISRC characters start at byte 9, after the 4-byte header, 4 bytes of format and
         // track data, and the byte with the valid flag.
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stale.data[9]), 12), "GBAYE6700012");
       }},
      {"disc = gen:audio 10 ramp | session | data mode1 5\nsession-gap = Zeros",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The same gap sector that is refused by default now reads with good status and 2352 zero
         // bytes. The value is spelt "Zeros" to show that its case does not matter.
         const Answer a = ReadCd(d, 10);
         ASSERT_TRUE(a.Good()) << a.Sense();
         EXPECT_EQ(a.data, std::vector<uint8_t>(kSectorBytes, 0));
       }},
      // A drive with offset +N hands out the audio N samples before the sector asked for;
      // before LBA 0 it is silence.
      {"disc = gen:audio 30 ramp\nread-offset = 667",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // 667 samples are one sector (588) and 79 more, so the two sectors asked for at LBA 5
         // begin inside sector 3. An offset above 588 shows that the shift may cross more than one
         // sector border.
         const Answer a = ReadCd(d, 5, 2);
         ASSERT_TRUE(a.Good()) << a.Sense();
         std::vector<uint8_t> disc;
         for (uint32_t lba : {3u, 4u, 5u, 6u}) {
           const std::vector<uint8_t> raw = Raw(*d.CurrentDisc(), lba);
           disc.insert(disc.end(), raw.begin(), raw.end());
         }
         // The joined bytes start at sector 3, so sector 5 lies at 2 * 2352 = 4704. Going back 667
         // * 4 = 2668 bytes gives 2036, which is sample 509 of sector 3.
         const size_t from = 2 * kSectorBytes - 667 * 4;
         EXPECT_TRUE(std::equal(a.data.begin(), a.data.end(), disc.begin() + from));
         // At LBA 0 the window runs from sample -667 to -80. It ends before the disc begins, so
         // the whole sector of 588 samples is silence.
         const Answer first = ReadCd(d, 0);
         ASSERT_TRUE(first.Good());
         EXPECT_EQ(std::vector<uint8_t>(first.data.begin(), first.data.begin() + 588 * 4),
                   std::vector<uint8_t>(588 * 4, 0));
       }},
      {"disc = gen:audio 30 ramp\nread-offset = -6",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         const Answer a = ReadCd(d, 29);
         ASSERT_TRUE(a.Good());
         const std::vector<uint8_t> last = Raw(*d.CurrentDisc(), 29);
         // A negative offset hands out later audio: the last sector lacks its first 6 samples (24
         // bytes) and is filled up at its end with as many samples of silence from beyond the
         // disc.
         EXPECT_TRUE(std::equal(a.data.begin(), a.data.end() - 24, last.begin() + 24));
         EXPECT_EQ(std::vector<uint8_t>(a.data.end() - 24, a.data.end()),
                   std::vector<uint8_t>(24, 0));
       }},
      // Without overread, the lead-out and the sectors before LBA 0 are out of range; with it,
      // silence (and, by the offset, the disc's own first samples).
      {"disc = gen:audio 30 ramp",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         EXPECT_EQ(ReadCd(d, 30).Sense(), "05/21/00");
         // 0xFFFFFFFF is LBA -1 in the unsigned 32-bit field of the command.
         EXPECT_EQ(ReadCd(d, 0xFFFFFFFFu).Sense(), "05/21/00");
       }},
      {"disc = gen:audio 30 ramp\noverread = no",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // Sector 29 is readable by itself. A transfer that runs one sector into the lead-out is
         // refused as a whole.
         EXPECT_EQ(ReadCd(d, 29, 2).Sense(), "05/21/00");
       }},
      {"disc = gen:audio 30 ramp\noverread = YES\nread-offset = -588",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // 0xFFFFFFFE is LBA -2. An offset of -588 moves every read one full sector later, so
         // asking for -2 and -1 yields sector -1, which is silence, and then sector 0 of the disc.
         const Answer before = ReadCd(d, 0xFFFFFFFEu, 2);
         ASSERT_TRUE(before.Good()) << before.Sense();
         std::vector<uint8_t> expected(kSectorBytes, 0);
         const std::vector<uint8_t> first = Raw(*d.CurrentDisc(), 0);
         expected.insert(expected.end(), first.begin(), first.end());
         EXPECT_EQ(before.data, expected);
         // Sectors 29 to 31 shift to 30 to 32, all past the end, so even the sector number that is
         // on the disc gives silence.
         const Answer after = ReadCd(d, 29, 3);
         ASSERT_TRUE(after.Good()) << after.Sense();
         EXPECT_EQ(after.data, std::vector<uint8_t>(3 * kSectorBytes, 0));
       }},
      {"disc = gen:audio 300 ramp\nspin-up = 100",
       [](VirtualDrive& d, platform::VirtualClock& c, const TempDir&) {
         // Byte 4 of START STOP UNIT carries the load/eject bit (2) and the start bit (1): 2
         // ejects the disc, 3 loads it again. The load is what starts the spin-up time.
         Send(d, {mmc::kStartStopUnit, 0, 0, 0, 0x02, 0});
         Send(d, {mmc::kStartStopUnit, 0, 0, 0, 0x03, 0});
         // The unit attention for the changed medium comes first and is used up by being reported;
         // only the next command sees the drive still becoming ready.
         EXPECT_EQ(Tur(d).Sense(), "06/28/00");
         EXPECT_EQ(Tur(d).Sense(), "02/04/01");
         c.Advance(100);
         EXPECT_TRUE(Tur(d).Good());
       }},
      {"disc = gen:audio 300 ramp\nremove-after = 2 commands\ninsert-after = 2s",
       [](VirtualDrive& d, platform::VirtualClock& c, const TempDir&) {
         // The two triggers are independent: the removal counts commands, the insertion watches
         // the clock. Two commands pass and the third finds no disc, then 2000 ms bring it back
         // with a unit attention.
         EXPECT_TRUE(Tur(d).Good());
         EXPECT_TRUE(Tur(d).Good());
         EXPECT_EQ(Tur(d).Sense(), "02/3A/00");
         c.Advance(2000);
         EXPECT_EQ(Tur(d).Sense(), "06/28/00");
       }},
      {"disc = gen:audio 300 ramp\nreset-after = 1 command",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // One command passes untouched and the reset shows on the next, as unit attention
         // 06/29/00.
         EXPECT_TRUE(Tur(d).Good());
         EXPECT_EQ(Tur(d).Sense(), "06/29/00");
       }},
      {"disc = gen:audio 300 ramp\nhang = BE 2",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // The opcode filter leaves TEST UNIT READY alone, and that command does not use up one of
         // the two hangs either.
         EXPECT_TRUE(Tur(d).Good());
         EXPECT_FALSE(ReadCd(d, 0).outcome.completes);
         EXPECT_FALSE(ReadCd(d, 0).outcome.completes);
         EXPECT_TRUE(ReadCd(d, 0).Good());
       }},
      {"hang = any",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir&) {
         // "any" takes whatever opcode comes first, here INQUIRY, and without a count it applies
         // to one command.
         EXPECT_FALSE(Send(d, {0x12, 0, 0, 0, 36, 0}, 36).outcome.completes);
         // The drive has no disc, so completion is checked and not good status.
         EXPECT_TRUE(Tur(d).outcome.completes);
       }},
      {"command-log = cmds.txt",
       [](VirtualDrive& d, platform::VirtualClock&, const TempDir& dir) {
         Tur(d);
         // The drive still has its log open while the file is read, so the line must already be
         // written out by then. Binary mode keeps the line end exactly as stored, so the
         // comparison covers it.
         std::ifstream in(dir.Path() / "cmds.txt", std::ios::binary);
         const std::string text((std::istreambuf_iterator<char>(in)), {});
         EXPECT_EQ(text, "cdb=00 00 00 00 00 00 flags=48 len=0 xfer=0 status=02 sense=02/3A/00\n");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string error;
    // The frame tests the syntax along with every row: a comment line, a section name in another
    // case, blank lines, and a trailing comment with spaces before it. If that tail were not cut
    // off, "cmds.txt" for example would name a different file.
    auto bus = Parse(std::string("; a comment\n[Drive]\n\n") + c.lines + "   # trailing comment\n",
                     &error);
    ASSERT_TRUE(bus) << error;
    c.check(Only(*bus), clock, dir);
  }
}

TEST_F(DrivesFile, DrivesWithoutAnAddressTakeTheFreeTargetsOfAdapterZero) {
  std::string error;
  // The first drive gives no address and stands before the one that claims 0:0:0, yet it must not
  // take that target. Given addresses therefore have to be known before free ones are handed out,
  // which then go in file order: targets 1 and 2.
  auto bus =
      Parse("[drive]\n[drive]\naddress = 0:0:0\n[drive]\naddress = 2 : 5 : 3\n[drive]\n", &error);
  ASSERT_TRUE(bus) << error;
  // Adapter, target and LUN per drive, in the order of the file and not sorted by address.
  const uint8_t expected[][3] = {{0, 1, 0}, {0, 0, 0}, {2, 5, 3}, {0, 2, 0}};
  ASSERT_EQ(bus->devices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bus->devices[i].adapter, expected[i][0]) << i;
    EXPECT_EQ(bus->devices[i].target, expected[i][1]) << i;
    EXPECT_EQ(bus->devices[i].lun, expected[i][2]) << i;
  }
  // The count is the highest adapter number plus one: adapter 2 makes it 3 although no drive sits
  // on adapter 1.
  EXPECT_EQ(bus->AdapterCount(), 3);
  // A text without drives is valid and gives an empty bus, not an error.
  EXPECT_TRUE(Parse("; nothing\n", &error)->devices.empty());
}

TEST_F(DrivesFile, MistakesAreNamedByLine) {
  // The expected texts are pieces of the message, enough to fix the line and the key. Several
  // values sit next to a valid one: target 16, a vendor of 9 characters, a flaky count of 0. The
  // long seed is 2^64 + 3, which would turn into 3 if it were allowed to wrap. A duplicate address
  // is reported at its second use.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"vendor = X\n", "line 1: 'vendor' before the first [drive]"},
      {"[drives]\n", "line 1: unknown section"},
      {"[drive]\ncolour = red\n", "line 2: unknown key 'colour'"},
      {"[drive]\nvendor\n", "line 2: expected key = value"},
      {"[drive]\nvendor = A\nVendor = B\n", "line 3: 'vendor' given twice"},
      {"[drive]\naddress = 0:1\n", "line 2: address must be"},
      {"[drive]\naddress = 0:16:0\n", "line 2: address must be"},
      {"[drive]\naddress = 0:1:0:0\n", "line 2: address must be"},
      {"[drive]\naddress = 0:1:0\n[drive]\naddress = 0:1:0\n",
       "line 4: address 0:1:0 is used twice"},
      {"[drive]\nvendor = NINECHARS\n", "line 2: vendor is longer than 8"},
      {"[drive]\nproduct = SEVENTEEN CHARACTE\n", "line 2: product is longer than 16"},
      {"[drive]\nrevision = 1.000\n", "line 2: revision is longer than 4"},
      {"[drive]\nreads = be 2a\n", "line 2: reads: unknown read command '2a'"},
      {"[drive]\ndisc = missing.cue\n", "line 2: disc: "},
      {"[drive]\ndisc = gen:audio 10 hum\n", "line 2: disc: "},
      {"[drive]\n\ndisc = discs/broken.cue\n", "line 3: disc: broken.cue, line 1"},
      {"[drive]\njitter = 0.1\n", "line 2: jitter needs"},
      {"[drive]\njitter = 1.5 4\n", "line 2: jitter needs"},
      {"[drive]\njitter = 0.1 0\n", "line 2: jitter needs"},
      {"[drive]\njitter = 0,1 4\n", "line 2: jitter needs"},
      {"[drive]\nunreadable = 10-5\n", "line 2: unreadable needs"},
      {"[drive]\nunreadable = 1,,2\n", "line 2: unreadable needs"},
      {"[drive]\nunreadable = 1,2,\n", "line 2: unreadable needs"},
      {"[drive]\nflaky = 2:1, \n", "line 2: flaky needs"},
      {"[drive]\nsession-gap = silence\n", "line 2: session-gap must be error or zeros"},
      {"[drive]\nq-errors = 10%\n", "line 2: q-errors needs a probability"},
      {"[drive]\nq-format = hex\n", "line 2: q-format must be bcd or binary"},
      {"[drive]\nstale-isrc = sometimes\n", "line 2: stale-isrc must be yes or no"},
      {"[drive]\nread-offset = 88201\n", "line 2: read-offset must be"},
      {"[drive]\nread-offset = +-5\n", "line 2: read-offset must be"},
      {"[drive]\nread-offset =\n", "line 2: read-offset must be"},
      {"[drive]\noverread = maybe\n", "line 2: overread must be yes or no"},
      {"[drive]\ndisc = gen:audio 99:59:74 silence\n", "line 2: disc: the disc is too long"},
      {"[drive]\nunreadable =\n", "line 2: unreadable needs"},
      {"[drive]\nflaky = 2000-2003\n", "line 2: flaky needs"},
      {"[drive]\nflaky = 7:0\n", "line 2: flaky needs"},
      {"[drive]\ngarbled = 7\n", "line 2: garbled needs"},
      {"[drive]\ncache = lots\n", "line 2: cache must"},
      {"[drive]\nlead-out = -5\n", "line 2: lead-out must"},
      {"[drive]\nnot-ready = soon\n", "line 2: not-ready must"},
      {"[drive]\nremove-after = 5 minutes\n", "line 2: remove-after must"},
      {"[drive]\nhang = zz\n", "line 2: hang needs"},
      {"[drive]\nseed = x\n", "line 2: seed must"},
      {"[drive]\nseed = 18446744073709551619\n", "line 2: seed must"},
      {"[drive]\ncommand-log = no-such-folder/x.txt\n", "line 2: cannot open command log"},
  };
  // A TRACK before any FILE, so the error arises inside the CUE sheet. The message then names two
  // places: the line of the drives file and the line of the sheet.
  dir.Write("discs/broken.cue", "TRACK 01 AUDIO\n");
  for (const auto& c : cases) {
    // A new string for each row, so a message left from the row before can't satisfy the search.
    std::string error;
    EXPECT_FALSE(Parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
  std::string many, error;
  // Adapter 0 has 16 targets, 0 to 15, so the seventeenth drive finds none. Each drive is a single
  // line here, which makes its number the line number too.
  for (int i = 0; i < 17; ++i) many += "[drive]\n";
  EXPECT_FALSE(Parse(many, &error));
  EXPECT_NE(error.find("line 17: no free target left on adapter 0"), std::string::npos) << error;
}

TEST_F(DrivesFile, TextAsEditorsSaveIt) {
  std::string error;
  // The byte order mark must be skipped or the first line would not start with a bracket, and the
  // carriage returns must not end up in the section name or the value.
  auto bus = Parse("\xEF\xBB\xBF[drive]\r\nproduct = BOM\r\n", &error);
  ASSERT_TRUE(bus) << error;
  // The product field starts after the 8 characters of the vendor.
  EXPECT_EQ(Inquiry(Only(*bus)).substr(8, 3), "BOM");
}

// Names outside ASCII, everywhere a file is named: the drives file's folder, its command log, a
// CUE sheet and the BIN file it names.
TEST_F(DrivesFile, NamesAreUtf8) {
  // The conversion is needed because a path made from a plain char string is read in the system
  // code page on Windows, not as UTF-8.
  std::filesystem::create_directories(dir.Path() / PathFromUtf8("ünï"));
  dir.WriteBytes("ünï/trék 1.bin", std::vector<uint8_t>(20 * kSectorBytes, 0x6B));
  dir.Write("ünï/trék.cue", "FILE \"trék 1.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  const std::string path =
      dir.Write("ünï/drives.ini", "[drive]\ndisc = trék.cue\ncommand-log = journal ü.txt\n");
  std::string error;
  auto bus = LoadDrivesFile(path, &error, clock);
  ASSERT_TRUE(bus) << error;
  VirtualDrive& drive = Only(*bus);
  // The fill byte differs from the one in tiny.bin, so the data can only come from the BIN with
  // the accented name.
  EXPECT_EQ(ReadCd(drive, 3).data, std::vector<uint8_t>(kSectorBytes, 0x6B));
  const auto log = testing::ReadFileBytes(dir.Utf8() + "/ünï/journal ü.txt");
  // The length is capped by the file size, so an empty or short log fails the comparison instead
  // of being read past its end.
  EXPECT_EQ(std::string(log.begin(), log.begin() + std::min<size_t>(log.size(), 7)), "cdb=BE ");
}

// Files that are no drives file, CUE sheet or generated disc, as they get named by mistake: each
// is refused without being read (none is written to the disk: the large ones are sparse).
TEST_F(DrivesFile, WhatIsNoTextFileIsRefusedUnread) {
  dir.Sparse("mid.bin", 600ull << 20);
  // 3 GiB exceeds a signed 32-bit size, and the ull suffix keeps the shift itself from overflowing
  // int.
  dir.Sparse("huge.iso", 3ull << 30);
  // One byte over the limit, the smallest file that has to be refused for its size.
  dir.Sparse("big.cue", kMaxTextFileBytes + 1);
  // A folder whose name ends in .cue gets as far as the CUE loader, unlike the plain folder
  // "discs"; the two messages differ accordingly.
  std::filesystem::create_directories(dir.Path() / "folder.cue");
  const struct {
    const char* file;      // loaded as the drives file
    const char* contents;  // written to it first, unless nullptr
    const char* line;      // where the drives file names the disc, if it does
    const char* error;
  } cases[] = {
      {"a.ini", "[drive]\ndisc = mid.bin\n",
       "line 2: disc: ", "mid.bin is larger than 1 MiB: not a CUE sheet or generated-disc file"},
      {"b.ini", "[drive]\n\ndisc = big.cue\n",
       "line 3: disc: ", "big.cue: big.cue is larger than 1 MiB: not a CUE sheet"},
      {"c.ini", "[drive]\ndisc = discs\n",
       "line 2: disc: ", "discs is a folder, not a CUE sheet or generated-disc file"},
      {"d.ini", "[drive]\ndisc = folder.cue\n",
       "line 2: disc: ", "folder.cue: folder.cue is a folder, not a CUE sheet"},
      {"mid.bin", nullptr, "", "mid.bin is larger than 1 MiB: not a drives file"},
      {"huge.iso", nullptr, "", "huge.iso is larger than 1 MiB: not a drives file"},
      {"discs", nullptr, "", "discs is a folder, not a drives file"},
  };
  for (const auto& c : cases) {
    // Rows with contents write a drives file that names the unsuitable disc; the others pass the
    // unsuitable file or folder itself as the drives file.
    const std::string path = c.contents ? dir.Write(c.file, c.contents) : dir.Utf8() + "/" + c.file;
    std::string error;
    EXPECT_FALSE(LoadDrivesFile(path, &error, clock)) << c.file;
    EXPECT_NE(error.find(c.line), std::string::npos) << c.file << " -> " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.file << " -> " << error;
  }
}

TEST(TextFile, IsReadWholeUpToItsBound) {
  TempDir dir;
  const std::string path = dir.Write("ten.txt", "0123456789");
  std::string text;
  // The bound is inclusive: 10 bytes pass a limit of 10, and a limit of 9 gives TooLarge, a status
  // distinct from that of a file that can't be opened.
  EXPECT_EQ(ReadTextFile(path, &text, 10), TextFileStatus::Ok);
  EXPECT_EQ(text, "0123456789");
  EXPECT_EQ(ReadTextFile(path, &text, 9), TextFileStatus::TooLarge);
  EXPECT_EQ(ReadTextFile(dir.Utf8() + "/absent.txt", &text), TextFileStatus::CannotOpen);
}

TEST_F(DrivesFile, LoadedFromAFileWithPathsRelativeToIt) {
  std::filesystem::create_directories(dir.Path() / "conf");
  // The disc is named from the folder of the drives file: conf/../discs/tiny.cue. Resolved against
  // the working directory of the test it would not be found.
  const std::string path = dir.Write("conf/drives.ini", "[drive]\ndisc = ../discs/tiny.cue\n");
  std::string error;
  auto bus = LoadDrivesFile(path, &error, clock);
  ASSERT_TRUE(bus) << error;
  EXPECT_TRUE(Only(*bus).HasDisc());

  const std::string bad = dir.Write("conf/bad.ini", "[drive]\n\nbogus = 1\n");
  EXPECT_FALSE(LoadDrivesFile(bad, &error, clock));
  // When loading from a file the message has to carry the path as well as the line, since a caller
  // may not show which file was meant.
  EXPECT_NE(error.find(bad), std::string::npos) << error;
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_FALSE(LoadDrivesFile((dir.Path() / "absent.ini").string(), &error, clock));
  EXPECT_NE(error.find("cannot open drives file"), std::string::npos) << error;
}

}  // namespace
}  // namespace sim
