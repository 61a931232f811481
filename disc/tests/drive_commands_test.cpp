// TOC and drive control commands, byte by byte as the drive receives them, and the disc
// classification from READ TRACK INFORMATION.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>

#include "disc/tests/disc_test_support.h"
#include "mmc/mmc.h"

namespace disc::testing {
namespace {

// Drives the layer's calls against a virtual drive behind the in-process ASPI library and compares
// what arrives there with literal bytes. LoadAspiDrive comes first in each test, then a handle is
// opened whose read type can change the bytes a command carries. Two views of the traffic are
// used: the drive's own log gives command block, flags and length, while the recorder in front of
// it keeps the data sent out and can fail chosen opcodes. Tests also follow the layer's last
// error, which stays set until it is reset, so some tests zero it between steps. The later tests
// derive a disc's layout code from the replies to READ TRACK INFORMATION.
class DriveCommandsTest : public DiscLayerTest {};

// One call and the single command it must produce. The command block is written as the log prints
// it, in spaced upper case hex, so its length is compared along with its bytes. The flags are the
// ASPI request flags: 0x08 is data in, 0x10 is data out, and 0x40 asks for event notification.
struct CommandCase {
  const char* name;
  uint8_t readType;
  std::function<int(DiscLayer&, CdHandle)> send;
  const char* cdb;
  uint8_t flags;
  uint32_t dataLength;
};

// The address format belongs to the handle, not to the ReadToc call, so it has to be set first. It
// shows up in byte 1 of the command block: 00 for LBA, 02 for MSF.
int ReadTocWith(DiscLayer& layer, CdHandle handle, int32_t msf) {
  std::array<uint8_t, kTocBufferSize> toc{};
  layer.SetCdParameter(handle, kParamTocMsf, msf);
  return layer.ReadToc(handle, toc.data());
}

// Multi-byte fields go out high byte first: speed 1413 is 0x0585 and appears twice, for reading
// and writing, and the TOC length 03 24 is 804, a 4-byte header plus 100 descriptors of 8 bytes.
// In the lock, START STOP UNIT and READ TRACK INFORMATION rows the last byte depends on the
// handle's read type: 10 for ATAPI1, F0 for the other types used here. Any nonzero lock argument
// becomes 01, as the row passing 7 shows. The two StartStopUnit arguments land in byte 4, the
// first as 02 and the second as 01.
const CommandCase kCommands[] = {
    {"READ TOC, LBA", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return ReadTocWith(l, h, 0); },
     "43 00 00 00 00 00 00 03 24 00", 0x48, kTocBufferSize},
    {"READ TOC, MSF", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return ReadTocWith(l, h, 1); },
     "43 02 00 00 00 00 00 03 24 00", 0x48, kTocBufferSize},
    {"TEST UNIT READY", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return l.TestUnitReady(h); },
     "00 00 00 00 00 10 00 00 00 00 00 00", 0x48, 0},
    {"SET CD SPEED 8x", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return l.SetCdSpeed(h, 1413); },
     "BB 00 05 85 05 85 00 00 00 00 00 00", 0x50, 0},
    {"SET CD SPEED 255x", CDRT_ATAPI2,
     [](DiscLayer& l, CdHandle h) { return l.SetCdSpeed(h, 44885); },
     "BB 00 AF 55 AF 55 00 00 00 00 00 00", 0x50, 0},
    {"SET CD SPEED, bits above 16 dropped", CDRT_ATAPI2,
     [](DiscLayer& l, CdHandle h) { return l.SetCdSpeed(h, 0x12345); },
     "BB 00 23 45 23 45 00 00 00 00 00 00", 0x50, 0},
    {"SET CD SPEED through the parameter code", CDRT_ATAPI2,
     [](DiscLayer& l, CdHandle h) { return l.SetCdParameter(h, kParamSpeed, 1413); },
     "BB 00 05 85 05 85 00 00 00 00 00 00", 0x50, 0},
    {"lock, ATAPI1", CDRT_ATAPI1, [](DiscLayer& l, CdHandle h) { return l.LockMedium(h, 1); },
     "1E 00 00 00 01 10", 0x50, 0},
    {"lock, READ10", CDRT_READ10, [](DiscLayer& l, CdHandle h) { return l.LockMedium(h, 1); },
     "1E 00 00 00 01 F0", 0x50, 0},
    {"lock, ANY still searching", CDRT_ANY,
     [](DiscLayer& l, CdHandle h) { return l.LockMedium(h, 7); }, "1E 00 00 00 01 F0", 0x50, 0},
    {"unlock", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return l.LockMedium(h, 0); },
     "1E 00 00 00 00 F0", 0x50, 0},
    {"pause", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return l.PauseResume(h, 1); },
     "4B 00 00 00 00 00 00 00 00 00", 0x40, 0},
    {"resume", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return l.PauseResume(h, 0); },
     "4B 00 00 00 00 00 00 00 01 00", 0x40, 0},
    // One audio track of a single session: layout code 1.
    {"READ TRACK INFORMATION", CDRT_ATAPI1,
     [](DiscLayer& l, CdHandle h) { return l.ClassifyDisc(h, 1); }, "52 01 00 00 00 01 00 00 1C 10",
     0x48, 28},
    {"READ CD of formatted Q alone", CDRT_ATAPI1,
     [](DiscLayer& l, CdHandle h) {
       // The sector address goes into bytes 2 to 5 unchanged, 0x271 as 00 00 02 71, and one sector
       // is asked for. Byte 9 is 00, so no main channel data comes back and the 16 bytes of Q are
       // the whole transfer.
       std::array<uint8_t, kSubchannelQBytes> q{};
       return l.ReadSubchannelQ(h, 0x271, q.data());
     },
     "BE 00 00 00 02 71 00 00 01 00 02 00", 0x48, 16},
    {"READ SUB-CHANNEL, catalogue number", CDRT_READ10,
     [](DiscLayer& l, CdHandle h) {
       // The format argument 2 goes into byte 3 and the track argument into byte 6. The reply size
       // of 24 bytes is 0x18 in byte 8.
       std::array<uint8_t, kSubChannelReplyBytes> r{};
       return l.ReadSubChannel(h, 2, 0, r.data(), r.size());
     },
     "42 00 40 02 00 00 00 00 18 00", 0x48, 24},
    {"READ SUB-CHANNEL, ISRC of track 3", CDRT_ATAPI2,
     [](DiscLayer& l, CdHandle h) {
       // For an ISRC the track matters, so 3 appears twice: as the format in byte 3 and as the
       // track in byte 6.
       std::array<uint8_t, kSubChannelReplyBytes> r{};
       return l.ReadSubChannel(h, 3, 3, r.data(), r.size());
     },
     "42 00 40 03 00 00 03 00 18 00", 0x48, 24},
    {"READ TOC, CD-Text", CDRT_ATAPI2,
     [](DiscLayer& l, CdHandle h) {
       // One byte more than the 16-bit length field can express. The length has to be clipped to
       // 0xFFFF, in the command block and in the request alike; keeping only the low 16 bits would
       // ask for 0 bytes.
       std::vector<uint8_t> r(0x10000);
       return l.ReadCdText(h, r.data(), static_cast<uint32_t>(r.size()));
     },
     "43 00 05 00 00 00 00 FF FF 00", 0x48, 0xFFFF},
    {"stop", CDRT_ATAPI2, [](DiscLayer& l, CdHandle h) { return l.StartStopUnit(h, 0, 0); },
     "1B 01 00 00 00 00 00 00 00 00 00 F0", 0x40, 0},
    {"eject", CDRT_READ10, [](DiscLayer& l, CdHandle h) { return l.StartStopUnit(h, 1, 0); },
     "1B 01 00 00 02 00 00 00 00 00 00 F0", 0x40, 0},
    {"load", CDRT_ATAPI1, [](DiscLayer& l, CdHandle h) { return l.StartStopUnit(h, 1, 1); },
     "1B 01 00 00 03 00 00 00 00 00 00 10", 0x40, 0},
};

// Every row gets a handle of its own, because the read type is fixed when the handle is opened.
TEST_F(DriveCommandsTest, CommandBlocksAsTheDriveReceivesThem) {
  auto drive = LoadAspiDrive();
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    const CdHandle handle = Open(c.readType);
    ASSERT_NE(handle, kNoCdHandle);
    // Cleared after Open, so that the count of one below covers the call alone.
    drive->ClearCommandLog();
    // The expected 1 has more than one meaning: a completed request for most rows, an accepted
    // code for SetCdParameter, and the layout code of an all-audio disc for ClassifyDisc.
    EXPECT_EQ(c.send(*layer, handle), 1);
    const auto log = drive->CommandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Hex(), c.cdb);
    EXPECT_EQ(log[0].srbFlags, c.flags);
    EXPECT_EQ(log[0].dataLength, c.dataLength);
    EXPECT_EQ(layer->CloseCdHandle(handle), 1);
  }
  // Nothing resets the last error inside the loop, so one check at the end covers all rows.
  EXPECT_EQ(layer->LayerLastError(), 0);
}

// Checks the effect on the drive's state instead of the bytes: one speed value sets both reading
// and writing, and the eject takes the disc out.
TEST_F(DriveCommandsTest, TheDriveDoesWhatItIsTold) {
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  EXPECT_EQ(layer->SetCdSpeed(handle, 1413), 1);
  EXPECT_EQ(drive->ReadSpeed(), 1413);
  EXPECT_EQ(drive->WriteSpeed(), 1413);
  EXPECT_EQ(layer->LockMedium(handle, 1), 1);
  EXPECT_TRUE(drive->Locked());
  // Eject is an unlock, then START STOP UNIT.
  EXPECT_EQ(layer->LockMedium(handle, 0), 1);
  EXPECT_EQ(layer->StartStopUnit(handle, 1, 0), 1);
  EXPECT_FALSE(drive->HasDisc());
  // With the disc gone the drive is no longer ready, so the request must not report completion.
  EXPECT_NE(layer->TestUnitReady(handle), aspi::SS_COMP);
  EXPECT_EQ(layer->LayerLastError(), 0);  // TEST UNIT READY records nothing
}

TEST_F(DriveCommandsTest, ReadTocLeavesTheReplyAsTheDriveSentIt) {
  auto disc = sim::DiscBuilder().Audio(sim::Ramp(), 300).Audio(sim::Ramp(), 450).Build();
  LoadAspiDrive({}, disc);
  const CdHandle handle = Open(CDRT_ATAPI2);
  std::array<uint8_t, kTocBufferSize> toc;
  // A fill value that makes untouched bytes visible. The reply is 28 bytes long: its length field
  // 0x1A is 26 and does not count its own two bytes, which leaves 2 bytes of header and three
  // descriptors of 8.
  toc.fill(0xEE);
  ASSERT_EQ(layer->ReadToc(handle, toc.data()), 1);
  // Header, two tracks and the lead-out; what the drive does not send stays as it was.
  EXPECT_EQ(HexOf(toc.data(), 28),
            "00 1A 01 02 00 10 01 00 00 00 00 00 00 10 02 00 00 00 01 2C 00 10 AA 00 00 00 02 EE");
  // Byte 27 is also EE, but as data: the lead-out lies at 300 + 450 = 750, which is 0x02EE. Byte
  // 28 is the first one past the reply and shows the fill.
  EXPECT_EQ(toc[28], 0xEE);
  ASSERT_EQ(layer->SetCdParameter(handle, kParamTocMsf, 1), 1);
  ASSERT_EQ(layer->ReadToc(handle, toc.data()), 1);
  // Track 1 at 00:02:00, the lead-out at 750 + 150 sectors: 00:12:00.
  EXPECT_EQ(HexOf(toc.data() + 4, 8), "00 10 01 00 00 00 02 00");
  EXPECT_EQ(HexOf(toc.data() + 20, 8), "00 10 AA 00 00 00 0C 00");
}

// The same failure looks different by entry point: SetCdSpeed hands back the request status, while
// SetCdParameter with the speed code turns it into 0.
TEST_F(DriveCommandsTest, AFailedCommandRecordsItsStatus) {
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  drive->Remove();
  recorder->failOpcodes = {mmc::kSetCdSpeed};
  EXPECT_EQ(layer->SetCdSpeed(handle, 1413), aspi::SS_ERR);
  EXPECT_EQ(layer->LayerLastError(), kErrRequestFailed);
  EXPECT_EQ(layer->Manager().LastRequestStatus(), aspi::SS_ERR);
  EXPECT_EQ(layer->SetCdParameter(handle, kParamSpeed, 1413), 0);

  // The failed speed commands left an error behind. Without this reset the final check could not
  // show that TestUnitReady and ClassifyDisc record none.
  layer->Manager().SetLayerLastError(0);
  EXPECT_EQ(layer->TestUnitReady(handle), aspi::SS_ERR);
  EXPECT_EQ(layer->ClassifyDisc(handle, 2), 3);  // no track answers: all zero records
  EXPECT_EQ(layer->LayerLastError(), 0);
}

// Codes 0x24 to 0x26 store their value in the handle's record, and 0x27 is accepted while the read
// type stays as opened. The neighbouring codes on both sides are refused with 0. The log is not
// cleared anywhere here, so it also shows that opening this handle sent the drive no command.
TEST_F(DriveCommandsTest, SetCdParameterCodes) {
  auto drive = LoadAspiDrive();
  const CdHandle handle = Open(CDRT_ATAPI2);
  CdHandleRecord& r = Record(handle);
  struct Case {
    int code;
    int32_t value;
    int result;
  };
  for (Case c :
       {Case{0x24, 1, 1}, Case{0x25, 9, 1}, Case{0x26, 4, 1}, Case{0x27, 55, 1}, Case{0x21, 3, 0},
        Case{0x22, 3, 0}, Case{0x23, 3, 0}, Case{0x1F, 3, 0}, Case{0x28, 3, 0}, Case{-1, 3, 0}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(layer->SetCdParameter(handle, c.code, c.value), c.result);
  }
  EXPECT_EQ(r.tocMsf, 1);
  EXPECT_EQ(r.overlapFrames, 9);
  EXPECT_EQ(r.compareFrames, 4);
  EXPECT_EQ(r.readType, CDRT_ATAPI2);
  EXPECT_TRUE(drive->CommandLog().empty());
}

// The only open handle is 1, so the values tried are zero, the next number, a larger one and a
// negative one. Calls that normally return a request status give 4; SetCdParameter and
// ClassifyDisc have results of their own and give 0.
TEST_F(DriveCommandsTest, AnInvalidHandleSendsNothing) {
  auto drive = LoadAspiDrive();
  ASSERT_EQ(Open(CDRT_ATAPI2), 1);
  std::array<uint8_t, kTocBufferSize> toc{};
  for (CdHandle handle : {0, 2, 17, -3}) {
    SCOPED_TRACE(handle);
    struct Case {
      const char* name;
      int result;
      int expected;
    };
    auto& c = layer->Commands();
    // The calls run here, in order, while the array is being initialised; the loop below only
    // compares results.
    const Case cases[] = {
        {"ReadToc", layer->ReadToc(handle, toc.data()), 4},
        {"TestUnitReady", layer->TestUnitReady(handle), 4},
        {"SetCdSpeed", layer->SetCdSpeed(handle, 1413), 4},
        {"LockMedium", layer->LockMedium(handle, 1), 4},
        {"StartStopUnit", layer->StartStopUnit(handle, 1, 0), 4},
        {"PauseResume", layer->PauseResume(handle, 1), 4},
        {"SetAudioBlockMode", c.SetAudioBlockMode(handle), 4},
        {"SetAudioBlockModeD4", c.SetAudioBlockModeD4(handle), 4},
        {"RestoreBlockMode", c.RestoreBlockMode(handle), 4},
        {"SetCdParameter", layer->SetCdParameter(handle, kParamTocMsf, 1), 0},
        {"ClassifyDisc", layer->ClassifyDisc(handle, 3), 0},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      EXPECT_EQ(k.result, k.expected);
    }
    EXPECT_EQ(layer->LayerLastError(), kErrBadHandle);
    // Reset so that the next handle value has to record the error itself.
    layer->Manager().SetLayerLastError(0);
  }
  EXPECT_TRUE(drive->CommandLog().empty());
}

// The MODE SELECT parameter lists as they reach the drive.
constexpr const char* kListP = "00 00 00 08 00 00 00 00 00 00 09 30";
// A 4-byte header announcing a block descriptor of 8 bytes, the descriptor with block length
// 0x000930 = 2352, a raw audio sector, and then an 8-byte mode page. That makes 20 bytes, the 14
// in the command block.
constexpr const char* kListQ = "00 00 00 08 00 00 00 00 00 00 09 30 23 06 00 00 00 00 00 80";
// The same header and descriptor as the list before it, followed by a different page. The two go
// out as a pair, in this order.
constexpr const char* kListR = "00 00 00 08 00 00 00 00 00 00 09 30 01 06 20 07 00 00 00 00";
constexpr const char* kListS = "00 00 00 00 00 00 00 00 00 00 09 30";
// Block length 0x000800 = 2048, so restoring puts the drive back to data sectors.
constexpr const char* kListT = "00 00 00 08 53 00 00 00 00 00 08 00";

// The entries of `sent` are in the order they must reach the drive. `restore` is what the handle's
// record must hold afterwards, that is, which command has to undo the switch later.
struct ModeSelectCase {
  const char* name;
  uint8_t readType;
  std::function<int(DriveCommands&, CdHandle)> send;
  std::vector<std::pair<std::string, std::string>> sent;  // CDB, parameter list
  uint8_t flags;
  RestoreCommand restore;
};

// Uses both views of the traffic, since the parameter lists are kept by the recorder, and the
// flags and lengths are read from the drive's log.
TEST_F(DriveCommandsTest, ModeSelectListsAsTheDriveReceivesThem) {
  const ModeSelectCase cases[] = {
      {"one list",
       CDRT_READ10,
       [](DriveCommands& c, CdHandle h) { return c.SetAudioBlockMode(h); },
       {{"15 00 00 00 0C 00", kListP}},
       0x40,
       RestoreCommand::RestoreBlockMode},
      {"one list, ANY",
       CDRT_ANY,
       [](DriveCommands& c, CdHandle h) { return c.SetAudioBlockMode(h); },
       {{"15 00 00 00 0C 00", kListP}},
       0x40,
       RestoreCommand::RestoreBlockMode},
      {"two lists",
       CDRT_READ10_2,
       [](DriveCommands& c, CdHandle h) { return c.SetAudioBlockMode(h); },
       {{"15 10 00 00 14 00", kListQ}, {"15 10 00 00 14 00", kListR}},
       0x40,
       RestoreCommand::RestoreBlockMode},
      {"D4",
       CDRT_READ_D4_1,
       [](DriveCommands& c, CdHandle h) { return c.SetAudioBlockModeD4(h); },
       {{"15 10 00 00 08 00", kListS}},
       0x40,
       RestoreCommand::None},
      {"restore",
       CDRT_READ10,
       [](DriveCommands& c, CdHandle h) { return c.RestoreBlockMode(h); },
       {{"15 00 00 00 0C 00", kListT}},
       0x44,
       RestoreCommand::None},
  };
  auto drive = LoadAspiDrive(sim::Personality::OldScsi());
  for (const ModeSelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CdHandle handle = Open(c.readType);
    // Set beforehand so that the restore case can show the flag being cleared; a fresh record
    // could already hold 0.
    Record(handle).readModeReady = 1;
    drive->ClearCommandLog();
    recorder->sent.clear();
    EXPECT_EQ(c.send(layer->Commands(), handle), 1);
    // Has to stop the test on a mismatch, because the loop below indexes the recorded commands by
    // the expected count.
    ASSERT_EQ(recorder->sent.size(), c.sent.size());
    const auto log = drive->CommandLog();
    for (size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(HexOf(recorder->sent[i].cdb), c.sent[i].first);
      EXPECT_EQ(HexOf(recorder->sent[i].data), c.sent[i].second);
      EXPECT_EQ(log[i].srbFlags, c.flags);
      // Each byte takes two digits and a space, except that the last has no space: a list of 35
      // characters is (35 + 1) / 3 = 12 bytes.
      EXPECT_EQ(log[i].dataLength, (c.sent[i].second.size() + 1) / 3);
    }
    EXPECT_EQ(Record(handle).restoreCommand, c.restore);
    if (c.flags == 0x44) {
      EXPECT_EQ(Record(handle).readModeReady, 0);
    }
    // Cleared without closing: the next case starts from a drive nobody switches back.
    *layer->Handles().InRange(handle) = CdHandleRecord{};
  }
}

// The read type is the one that needs two lists, so a single recorded command proves the second
// was held back. No restore command is noted, since the mode was never switched.
TEST_F(DriveCommandsTest, TheFirstFailedModeSelectEndsTheSequence) {
  auto drive = LoadAspiDrive(sim::Personality::OldScsi());
  recorder->failOpcodes = {mmc::kModeSelect6};
  const CdHandle handle = Open(CDRT_READ10_2);
  EXPECT_EQ(layer->Commands().SetAudioBlockMode(handle), aspi::SS_ERR);
  EXPECT_EQ(recorder->sent.size(), 1u);
  EXPECT_EQ(Record(handle).restoreCommand, RestoreCommand::None);
  EXPECT_EQ(layer->LayerLastError(), kErrRequestFailed);
}

class ClassifyDiscTest : public DiscLayerTest {};

// `sent` counts the READ TRACK INFORMATION commands: one per track, ending with the first that
// fails. A disc of 3 tracks asked about 10 gets 4 commands: three answered and one refused.
TEST_F(ClassifyDiscTest, LayoutCodes) {
  struct Case {
    const char* name;
    std::shared_ptr<const sim::Disc> disc;
    int tracks;
    int code;
    size_t sent;
  };
  // Returns the builder, not the finished disc, so that a case can append a session, a data track
  // or a data mode before Build.
  auto audio = [](int n) {
    sim::DiscBuilder b;
    for (int i = 0; i < n; ++i) b.Audio(sim::Silence(), 200);
    return b;
  };
  const Case cases[] = {
      {"10 audio tracks", audio(10).Build(), 10, 1, 10},
      {"mode 1 data track first, then 9 audio",
       [&] {
         sim::DiscBuilder b;
         b.Data(sim::TrackKind::Mode1, 300);
         for (int i = 0; i < 9; ++i) b.Audio(sim::Silence(), 200);
         return b.Build();
       }(),
       10, 2, 10},
      {"single session, data track of mode 0x0F",
       [&] { return audio(2).Data(sim::TrackKind::Mode1, 300).DataMode(0x0F).Build(); }(), 3, 0, 3},
      {"two sessions, audio then mode 2 data",
       audio(4).Session().Data(sim::TrackKind::Mode2, 300).Build(), 5, 3, 5},
      {"two sessions, an audio track reporting data mode 1",
       audio(3).DataMode(1).Session().Data(sim::TrackKind::Mode2, 300).Build(), 4, 5, 4},
      // Tracks 4 to 10 do not exist: they count as audio tracks of session 0, and the data
      // track among tracks 1 to 3 keeps the disc from being all audio.
      {"track information failing at track 4 of 10",
       audio(2).Data(sim::TrackKind::Mode1, 300).Build(), 10, 2, 4},
      {"failing at track 4 of 10, all audio", audio(3).Build(), 10, 1, 4},
      // A count no disc has costs no more than the tracks the drive answers.
      {"a count far beyond the disc", audio(3).Build(), std::numeric_limits<int>::max(), 1, 4},
      {"no tracks", audio(3).Build(), 0, 0, 0},
      {"negative count", audio(3).Build(), -2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadAspiDrive appends to the bus, so the previous case's drive has to go first; otherwise
    // two devices would share one address. The library is also unloaded, so that it is loaded
    // again over the new bus.
    bus = {};
    layer->ManageScsiManager(0, 1);
    auto drive = LoadAspiDrive({}, c.disc);
    const CdHandle handle = Open(CDRT_ATAPI2);
    EXPECT_EQ(layer->ClassifyDisc(handle, c.tracks), c.code);
    // LoadAspiDrive makes a new recorder for each case, so the count starts at zero.
    EXPECT_EQ(recorder->sent.size(), c.sent);
    // With a count of zero or less nothing is sent, and there is no first log entry to look at.
    if (c.sent > 0) {
      EXPECT_EQ(drive->CommandLog()[0].Hex(), "52 01 00 00 00 01 00 00 1C F0");
    }
    layer->CloseCdHandle(handle);
  }
}

// A failure on the very first track gives code 3, even though the disc is all audio, and ends the
// scan after one command. A failure on a later track instead leaves a code based on the tracks
// already answered.
TEST_F(ClassifyDiscTest, ADriveWithoutTrackInformationGivesCode3) {
  LoadAspiDrive();
  recorder->failOpcodes = {mmc::kReadTrackInformation};
  const CdHandle handle = Open(CDRT_ATAPI2);
  EXPECT_EQ(layer->ClassifyDisc(handle, 3), 3);
  EXPECT_EQ(recorder->sent.size(), 1u);
  EXPECT_EQ(layer->LayerLastError(), 0);
}

// The reply buffer is not zeroed between tracks: the first bytes are set anew for each, and
// the fields the drive leaves alone keep the previous track's values.
TEST_F(ClassifyDiscTest, TrackNumbersGoOutBigEndian) {
  // Three tracks give three commands, in ascending order. The track number fills bytes 2 to 5 with
  // the low byte last, so only byte 5 changes from 01 to 03.
  sim::DiscBuilder b;
  for (int i = 0; i < 3; ++i) b.Audio(sim::Silence(), 100);
  auto drive = LoadAspiDrive({}, b.Build());
  const CdHandle handle = Open(CDRT_ATAPI1);
  EXPECT_EQ(layer->ClassifyDisc(handle, 3), 1);
  EXPECT_EQ(Cdbs(*drive), (std::vector<std::string>{"52 01 00 00 00 01 00 00 1C 10",
                                                    "52 01 00 00 00 02 00 00 1C 10",
                                                    "52 01 00 00 00 03 00 00 1C 10"}));
}

}  // namespace
}  // namespace disc::testing
