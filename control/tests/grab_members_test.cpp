// The grabs to file over the real disc layer and a virtual drive: the files they leave, what
// reaches the drive, the events, and that every way out gives back what the grab took.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/tests/grab_fixture.h"

namespace control {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;

using GrabToFileTest = GrabControlTest;

TEST_F(GrabToFileTest, AWavGrabOfA300SectorTrackWrites286Sectors) {
  StartWithTrack(300);
  int32_t pVal = 1234;
  c().GrabTrackToWav("track01", &pVal);
  EXPECT_EQ(pVal, 1234);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  const std::string wav = files.Contents("track01.wav");
  ASSERT_EQ(wav.size(), 46u + 286u * 2352u);
  EXPECT_EQ(wav.substr(46), DiscBytes(0, 286));
}

}  // namespace
}  // namespace control
