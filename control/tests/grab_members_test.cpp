// The grabs to file over the real disc layer and a virtual drive: the files they leave, what
// reaches the drive, the events, and that every way out gives back what the grab took.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "control/tests/grab_fixture.h"
#include "mmc/mmc.h"

namespace control {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr uint32_t kS = disc::kSectorBytes;

// The 46 bytes in front of `dataBytes` bytes of audio.
std::string WavHeader(uint32_t dataBytes) {
  std::string h;
  const auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto le16 = [&](uint16_t v) {
    h.push_back(static_cast<char>(v));
    h.push_back(static_cast<char>(v >> 8));
  };
  h += "RIFF";
  le32(dataBytes + 38);
  h += "WAVEfmt ";
  le32(18);
  le16(1);
  le16(2);
  le32(44100);
  le32(176400);
  le16(4);
  le16(16);
  le16(0);
  h += "data";
  le32(dataBytes);
  return h;
}

// A WAV file whose chunk sizes agree with what it holds.
bool IsCompleteWav(const std::string& file) {
  return file.size() >= 46 && Le32(file, 4) == file.size() - 8 &&
         Le32(file, 42) == file.size() - 46;
}

using GrabToFileTest = GrabControlTest;

TEST_F(GrabToFileTest, AGrabOfA300SectorTrackWrites286SectorsOfTheDisc) {
  struct Case {
    const char* name;
    void (RipvaneControl::*grab)(const std::string&, int32_t*);
    std::string fileName;
    std::string written;  // the file's name
    bool header;
  };
  const Case cases[] = {
      {"WAV", &RipvaneControl::GrabTrackToWav, "track01", "track01.wav", true},
      {"WAV, named .wav already", &RipvaneControl::GrabTrackToWav, "track01.wav", "track01.wav.wav",
       true},
      {"raw", &RipvaneControl::GrabTrackToRaw, "track01", "track01.raw", false},
  };
  StartWithTrack(300);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    sinks.fired.clear();
    drive->ClearCommandLog();
    int32_t pVal = 1234;
    (c().*t.grab)(t.fileName, &pVal);
    EXPECT_EQ(pVal, 1234);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
    const std::string file = files.Contents(t.written);
    const std::string audio = DiscBytes(0, 286);
    EXPECT_TRUE(file == (t.header ? WavHeader(286 * kS) : std::string()) + audio);

    // Before each block once a hundredth of the range has been read since the last one (here
    // every block after the first), rounded; then 100. No other event.
    EXPECT_THAT(Fired(EventId::GrabBlock), ElementsAre(9, 17, 26, 35, 43, 52, 61, 69, 78, 87, 100));
    EXPECT_EQ(sinks.fired.size(), 11u);

    // Tray locked and the speed set before the reads, unlocked after them.
    std::vector<uint8_t> order;
    for (const auto& r : drive->CommandLog()) {
      if (r.Opcode() == mmc::kPreventAllowMediumRemoval || r.Opcode() == mmc::kSetCdSpeed)
        order.push_back(r.Opcode() == mmc::kSetCdSpeed ? mmc::kSetCdSpeed : r.cdb[4]);
    }
    EXPECT_THAT(order, ElementsAre(0x01, mmc::kSetCdSpeed, 0x00));
    EXPECT_EQ((Commands(mmc::kSetCdSpeed)[0].cdb[2] << 8) | Commands(mmc::kSetCdSpeed)[0].cdb[3],
              32 * 176 + 5);
    EXPECT_FALSE(drive->Locked());
    EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
    EXPECT_EQ(timers.LiveCount(), 1u) << "the media-check timer runs again";
  }
}

TEST_F(GrabToFileTest, SecureGrabsTheSameBytesAsBurst) {
  StartWithTrack(300);
  c().put_grabModePreset(SECURE);
  c().put_driveSpinUpTime(0);
  drive->ClearCommandLog();
  c().GrabTrackToWav("secure", nullptr);
  EXPECT_TRUE(files.Contents("secure.wav") == WavHeader(286 * kS) + DiscBytes(0, 286));
  const auto reads = AudioReads();
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(reads[0], (AudioRead{0, 26}));
  EXPECT_EQ(reads[1], (AudioRead{13, 26})) << "read from 13 sectors before the block";
}

TEST_F(GrabToFileTest, CancelFromTheFirstGrabBlockLeavesAValidFile) {
  StartWithTrack(300);
  sinks.onFire = [&](EventId id, const EventArgument&) {
    if (id == EventId::GrabBlock) c().CancelGrab();
  };
  c().put_driveSpinUpTime(0);
  drive->ClearCommandLog();
  c().GrabTrackToWav("cancelled", nullptr);
  sinks.onFire = nullptr;
  // The first progress event comes before the second block.
  EXPECT_TRUE(files.Contents("cancelled.wav") == WavHeader(26 * kS) + DiscBytes(0, 26));
  EXPECT_THAT(Fired(EventId::GrabBlock), ElementsAre(9, 100));
  EXPECT_THAT(AudioReads(), ElementsAre(AudioRead{0, 26}));
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
  EXPECT_EQ(Access::CancelRequested(c()), 1) << "until the next grab or OpenTrack";
}

TEST_F(GrabToFileTest, AnUnreadableBlockUnderStopGrabEndsWithTheBlocksBeforeIt) {
  StartWithTrack(300);
  drive->AddUnreadable(100, 110);
  c().put_grabOnErrorRetries(0);
  for (int32_t action : {int32_t{STOPGRAB}, int32_t{7}}) {
    SCOPED_TRACE(action);
    sinks.fired.clear();
    c().put_grabOnErrorAction(action);
    c().GrabTrackToWav("stopped", nullptr);
    EXPECT_TRUE(files.Contents("stopped.wav") == WavHeader(78 * kS) + DiscBytes(0, 78));
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION));
    EXPECT_EQ(Fired(EventId::GrabBlock).back(), 100);
  }
}

TEST_F(GrabToFileTest, FileFailuresReportFileAccess) {
  struct Case {
    const char* name;
    void (RipvaneControl::*grab)(const std::string&, int32_t*);
    std::string base;
    bool refuse;
    int writesBeforeFailing;
    std::vector<int32_t> errors;
    bool anyRead;
  };
  const Case cases[] = {
      {"no file", &RipvaneControl::GrabTrackToWav, "a", true, -1, {FILEACCESS}, false},
      // RIFF, "fmt ", the format record: the size of "fmt " cannot go in.
      {"no header", &RipvaneControl::GrabTrackToWav, "b", false, 3, {FILEACCESS}, false},
      // Header and two blocks; the third block and both closing sizes fail.
      {"full disk",
       &RipvaneControl::GrabTrackToWav,
       "c",
       false,
       7,
       {FILEACCESS, FILEACCESS, FILEACCESS},
       true},
      {"full disk, raw", &RipvaneControl::GrabTrackToRaw, "d", false, 2, {FILEACCESS}, true},
  };
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sinks.fired.clear();
    drive->ClearCommandLog();
    const std::string path = c.base + (c.grab == &RipvaneControl::GrabTrackToWav ? ".wav" : ".raw");
    if (c.refuse) files.RefuseCreate(path);
    if (c.writesBeforeFailing >= 0) files.FailWritesAfter(path, c.writesBeforeFailing);
    (this->c().*c.grab)(c.base, nullptr);
    files.StopFailingWrites(path);
    EXPECT_EQ(sinks.ErrorCodes(), c.errors);
    EXPECT_EQ(!AudioReads().empty(), c.anyRead);
    EXPECT_EQ(files.OpenCount(), 1u) << "only the log stays open";
    EXPECT_EQ(Read(this->c(), &RipvaneControl::get_Status), 0);
    EXPECT_FALSE(drive->Locked());
    if (c.anyRead) {
      EXPECT_LE(AudioReads().size(), 4u) << "the grab ended at the failed write";
    }
  }
}

TEST_F(GrabToFileTest, AFileThatCannotGrowMidGrabIsLeftValidWithWhatItHolds) {
  // A disk that fills up (or a file-size limit) in the middle of a block: the write keeps part
  // of it and fails. The grab reports FILEACCESS once, and the file ends with the last whole
  // block written; a WAV file's chunk sizes say exactly that.
  struct Case {
    void (RipvaneControl::*grab)(const std::string&, int32_t*);
    std::string name;
    size_t header;
    uint64_t limit;
  };
  const Case cases[] = {
      {&RipvaneControl::GrabTrackToWav, "limited.wav", 46, 46 + 3 * 26 * kS + 1000},
      {&RipvaneControl::GrabTrackToRaw, "limited.raw", 0, 3 * 26 * kS + 1000},
      {&RipvaneControl::GrabTrackToWav, "edge.wav", 46, 46 + 2 * 26 * kS},
  };
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    sinks.fired.clear();
    files.LimitSize(t.name, t.limit);
    (c().*t.grab)(t.name.substr(0, t.name.size() - 4), nullptr);
    files.StopFailingWrites(t.name);
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(FILEACCESS));
    const std::string file = files.Contents(t.name);
    ASSERT_GE(file.size(), t.header);
    const size_t audio = file.size() - t.header;
    EXPECT_EQ(audio % (26 * kS), 0u) << "a partial block stayed behind";
    EXPECT_GT(audio, 0u);
    if (t.header != 0) {
      EXPECT_TRUE(IsCompleteWav(file)) << "the chunk sizes claim more than the file holds";
      EXPECT_TRUE(file.substr(0, 46) == WavHeader(static_cast<uint32_t>(audio)));
    }
    EXPECT_TRUE(file.substr(t.header) == DiscBytes(0, static_cast<uint32_t>(audio / kS)));
  }
}

TEST_F(GrabToFileTest, TheGuardsComeBeforeAnyFile) {
  StartWithTrack(300);
  c().CancelGrab();
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION)) << "nothing to cancel";

  sinks.fired.clear();
  c().put_driveSpinUpTime(0);
  c().OpenTrack(1);
  c().GrabTrackToWav("busy", nullptr);
  c().GrabTrackToRaw("busy", nullptr);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION, INVALIDOPERATION));
  EXPECT_FALSE(files.Exists("busy.wav"));
  EXPECT_FALSE(files.Exists("busy.raw"));
  c().CloseTrack();

  sinks.fired.clear();
  Access::SetMediaChangeLock(c(), 1);
  c().GrabTrackToWav("locked", nullptr);
  Access::SetMediaChangeLock(c(), 0);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION));
  EXPECT_FALSE(files.Exists("locked.wav"));

  // A table without the selected track (here: no disc refresh found any) touches no file.
  sinks.fired.clear();
  Access::SetAudioTracks(c(), {});
  c().GrabTrackToWav("none", nullptr);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDPARAM));
  EXPECT_FALSE(files.Exists("none.wav"));
}

// The layer, throwing from its n-th audio read as a failing allocation would.
class ThrowingDisc final : public grab::testing::ForwardingDisc {
 public:
  explicit ThrowingDisc(disc::DiscLayer& layer) : ForwardingDisc(layer) {}
  int throwAtRead = -1;

  int ReadCDAudioLBA(disc::CdHandle h, disc::TrackBuffer* b) override {
    if (throwAtRead-- == 0) throw std::runtime_error("out of memory");
    return ForwardingDisc::ReadCDAudioLBA(h, b);
  }
};

TEST_F(GrabToFileTest, AnExceptionInsideAGrabGivesBackWhatItTookAndIsLogged) {
  ThrowingDisc throwing(*layer_);
  discOverride = &throwing;
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  throwing.throwAtRead = 3;
  c().GrabTrackToWav("thrown", nullptr);
  const std::string file = files.Contents("thrown.wav");
  EXPECT_TRUE(IsCompleteWav(file));
  EXPECT_EQ(file.size(), 46u + 3 * 26 * kS);
  EXPECT_THAT(LogLines(), Contains("Exception caught, member left: out of memory"));
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
  EXPECT_FALSE(drive->Locked());
  EXPECT_EQ(timers.LiveCount(), 1u);
  EXPECT_EQ(files.OpenCount(), 1u);
  // The control goes on: the next grab works.
  c().GrabTrackToRaw("after", nullptr);
  EXPECT_EQ(files.Contents("after.raw").size(), 286u * kS);
  control_.reset();  // while the layer it was built on is still there
}

}  // namespace
}  // namespace control
