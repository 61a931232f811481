// The track reader's members over the real disc layer and a virtual drive: OpenTrack's checks,
// reading a track to its end, the actions on unreadable blocks, SeekTrack's member checks, and
// a CloseTrack that arrives while a ReadTrack runs, from a handler or from another thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "control/tests/grab_fixture.h"
#include "grab/tests/allocation_bound.h"

namespace control {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kS = disc::kSectorBytes;

using TrackReaderTest = GrabControlTest;

TEST_F(TrackReaderTest, OpenTrackChecksTheTrackAndThatNoneIsOpen) {
  Start(sim::DiscBuilder().Audio(sim::Ramp(7), 300).Audio(sim::Ramp(7), 300).Build());
  c().put_driveSpinUpTime(0);
  for (int32_t bad : {0, 3}) {
    sinks.fired.clear();
    c().OpenTrack(bad);
    EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDPARAM)) << bad;
    EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
  }
  sinks.fired.clear();
  c().OpenTrack(2);
  EXPECT_THAT(sinks.fired, IsEmpty());
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 1);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), 2);
  EXPECT_TRUE(drive->Locked());
  EXPECT_EQ(timers.LiveCount(), 0u) << "the monitor rests while a track is open";
  c().OpenTrack(1);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION));
  c().CloseTrack();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
  EXPECT_FALSE(drive->Locked());
  EXPECT_EQ(timers.LiveCount(), 1u);
}

TEST_F(TrackReaderTest, ReadingATrackToItsEndGivesTheDiscThenTheUncoveredTailThenNothing) {
  Start(sim::DiscBuilder().Audio(sim::Ramp(7), 300).Audio(sim::Ramp(7), 300).Build());
  c().OpenTrack(2);
  sinks.fired.clear();
  std::string all;
  std::vector<size_t> lengths;
  std::vector<int16_t> samples;
  for (int call = 0; call < 100; ++call) {
    c().ReadTrack(4096, &samples);
    if (samples.empty()) break;
    lengths.push_back(samples.size());
    all += AsBytes(samples);
  }
  EXPECT_TRUE(all == DiscBytes(300, 286) + std::string(14 * kS, '\0'));
  ASSERT_EQ(lengths.size(), 44u);
  EXPECT_THAT(std::vector<size_t>(lengths.begin(), lengths.end() - 1), Each(8192u));
  EXPECT_EQ(lengths.back(), 300u * 1176 - 43 * 8192);
  // One EndReadTrack per array, with a 16-bit 0; none for the empty one.
  EXPECT_EQ(CountFired(EventId::EndReadTrack), 44u);
  for (const auto& f : sinks.fired) {
    EXPECT_EQ(f.argument.kind, EventArgument::Kind::I2);
    EXPECT_EQ(f.argument.value, 0);
  }
  EXPECT_EQ(LogLines().back(), "End Of track Reached.");
  c().CloseTrack();
}

TEST_F(TrackReaderTest, TheSpinUpReadsTheFirstBlockForItsTime) {
  struct Case {
    int32_t spinUp;
    size_t reads;  // of the first block, the prebuffering's included
  };
  // BURST paces a block to 10 ms: reads at 0, 10, ... 1000 ms.
  const Case cases[] = {{0, 1}, {1000, 102}};
  StartWithTrack(300);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.spinUp);
    c().put_driveSpinUpTime(t.spinUp);
    drive->ClearCommandLog();
    MarkLog();
    c().OpenTrack(1);
    size_t first = 0;
    for (const auto& read : AudioReads()) first += read == AudioRead{0, 26};
    EXPECT_EQ(first, t.reads);
    EXPECT_EQ(LineSinceMark("Spin Up Drive") >= 0, t.spinUp != 0);
    EXPECT_LT(LineSinceMark("Set CD Speed in: 32"),
              LineSinceMark("Prebuffering Track Data for Read"));
    c().CloseTrack();
  }
}

TEST_F(TrackReaderTest, UnreadableBlocksAreReportedAtTheEndOfTheRead) {
  struct Case {
    int32_t action;
    std::vector<int32_t> errors;
    bool zeros;  // the array holds only zeros
  };
  // Every sector unreadable, one attempt each.
  const Case cases[] = {
      {CUT, {}, true},
      {SILENCE, {}, true},
      {7, {INPDRIVER, INPDRIVER}, true},  // the prebuffering's and the refill's
  };
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  c().put_grabOnErrorRetries(0);
  drive->AddUnreadable(0, 299);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.action);
    c().put_grabOnErrorAction(t.action);
    sinks.fired.clear();
    c().OpenTrack(1);
    std::vector<int16_t> samples;
    c().ReadTrack(4096, &samples);
    EXPECT_EQ(samples.size(), 8192u);
    EXPECT_THAT(samples, Each(0));
    EXPECT_EQ(sinks.ErrorCodes(), t.errors);
    EXPECT_THAT(Fired(EventId::EndReadTrack), ElementsAre(1)) << "there were error frames";
    c().CloseTrack();
  }
}

TEST_F(TrackReaderTest, AReadWhoseArrayCannotBeHadReportsMemoryAndKeepsTheTrackWhereItWas) {
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  c().OpenTrack(1);
  std::vector<int16_t> samples;
  c().ReadTrack(100, &samples);
  sinks.fired.clear();
  {
    grab::testing::AllocationBound bound(1 << 18);
    c().ReadTrack(300 * 588, &samples);
  }
  EXPECT_THAT(samples, IsEmpty());
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(MEMORY));
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), MEMORY);
  EXPECT_EQ(CountFired(EventId::EndReadTrack), 0u);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 1) << "the track stays open";
  c().ReadTrack(588, &samples);
  EXPECT_TRUE(AsBytes(samples) == DiscBytes(0, 2).substr(100 * 4, 588 * 4))
      << "reading goes on where it stood";
  c().CloseTrack();
}

TEST_F(TrackReaderTest, SeekTrackNeedsAnOpenTrackAndAKnownOrigin) {
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  int32_t position = 77;
  c().SeekTrack(0, BEGIN_POS, &position);
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION));
  EXPECT_EQ(position, 77);

  c().OpenTrack(1);
  sinks.fired.clear();
  for (int32_t origin : {0, 4}) {
    c().SeekTrack(1000, origin, &position);
    EXPECT_EQ(position, 77) << origin;
  }
  c().SeekTrack(-588, CURRENT_POS, &position);
  EXPECT_EQ(position, 0);
  c().SeekTrack(0, END_POS, &position);
  EXPECT_EQ(position, 300 * 588);
  std::vector<int16_t> samples = {1};
  c().ReadTrack(100, &samples);
  EXPECT_THAT(samples, IsEmpty());
  c().SeekTrack(1000, BEGIN_POS, &position);
  EXPECT_EQ(position, 1000);
  c().ReadTrack(588, &samples);
  EXPECT_TRUE(AsBytes(samples) == DiscBytes(1, 2).substr((1000 - 588) * 4, 588 * 4))
      << "reading goes on at the position reported";
  EXPECT_THAT(sinks.ErrorCodes(), IsEmpty());
  c().CloseTrack();
}

TEST_F(TrackReaderTest, ACloseTrackFromAHandlerOfTheRunningReadTrackWaitsForItsBuffers) {
  struct Case {
    EventId from;
    size_t endReadTrack;  // events of the interrupted ReadTrack
  };
  // Either way the array holds the first block's samples: a fill cancelled under GrabRetry
  // keeps what was copied before it (the rest stays zero), and EndReadTrack comes after the
  // copy.
  const Case cases[] = {{EventId::GrabRetry, 0}, {EventId::EndReadTrack, 1}};
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  for (const Case& t : cases) {
    SCOPED_TRACE(static_cast<int>(t.from));
    // Sector 40 fails its first read: the refill at 26 retries once.
    drive->ClearUnreadable();
    drive->AddUnreadable(40, 40, 1);
    c().OpenTrack(1);
    bool closed = false;
    sinks.onFire = [&](EventId id, const EventArgument&) {
      if (id == t.from && !closed) {
        closed = true;
        c().CloseTrack();
      }
    };
    sinks.fired.clear();
    MarkLog();
    std::vector<int16_t> samples;
    c().ReadTrack(26 * 588 + 100, &samples);
    sinks.onFire = nullptr;
    EXPECT_TRUE(closed);
    ASSERT_EQ(samples.size(), size_t{2} * (26 * 588 + 100));
    EXPECT_TRUE(AsBytes(samples).substr(0, 26 * kS) == DiscBytes(0, 26));
    EXPECT_EQ(CountFired(EventId::EndReadTrack), t.endReadTrack);
    EXPECT_THAT(sinks.ErrorCodes(), IsEmpty());
    EXPECT_GE(LineSinceMark("\tMethod CloseTrack complete."), 0);
    EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
    EXPECT_FALSE(drive->Locked());
    // Closed for good: nothing more to read, and a new track can be opened.
    c().ReadTrack(100, &samples);
    EXPECT_THAT(samples, IsEmpty());
    c().OpenTrack(1);
    c().ReadTrack(588, &samples);
    EXPECT_TRUE(AsBytes(samples) == DiscBytes(0, 1));
    c().CloseTrack();
    EXPECT_THAT(sinks.ErrorCodes(), IsEmpty());
  }
}

TEST_F(TrackReaderTest, ACloseTrackFromAnotherThreadFreesTheBuffersAfterTheReadTrackReturns) {
  StartWithTrack(300);
  c().put_driveSpinUpTime(0);
  drive->AddUnreadable(40, 40, 1);
  c().OpenTrack(1);
  std::thread closer;
  std::atomic<bool> closing{false};
  sinks.onFire = [&](EventId id, const EventArgument&) {
    if (id != EventId::GrabRetry || closing) return;
    closing = true;
    closer = std::thread([&] { c().CloseTrack(); });
    // The other thread has told this ReadTrack to stop once the track reads as not busy.
    while (Read(c(), &RipvaneControl::get_Status) != 0) std::this_thread::yield();
  };
  MarkLog();
  std::vector<int16_t> samples = {1};
  c().ReadTrack(26 * 588 + 100, &samples);
  sinks.onFire = nullptr;
  ASSERT_TRUE(closer.joinable());
  closer.join();
  // Stopped in its refill: the array keeps the first block.
  ASSERT_EQ(samples.size(), size_t{2} * (26 * 588 + 100));
  EXPECT_TRUE(AsBytes(samples).substr(0, 26 * kS) == DiscBytes(0, 26));
  const int returned = LineSinceMark("Return ReadTrack");
  const int freed = LineSinceMark("Free Internal Buffer Memory");
  ASSERT_GE(returned, 0);
  EXPECT_GT(freed, returned) << "the buffers went after the ReadTrack had returned";
  EXPECT_EQ(Read(c(), &RipvaneControl::get_Status), 0);
  EXPECT_FALSE(drive->Locked());
  EXPECT_EQ(timers.LiveCount(), 1u);
}

}  // namespace
}  // namespace control
