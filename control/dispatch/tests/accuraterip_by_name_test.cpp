// A native host of the control, calling by name as a script would, rips a disc whole from a
// drive with a read offset and looks the rip up on the loopback AccurateRip server.
#include "control/dispatch/dispatcher.h"
#include "control/tests/whole_rip_fixture.h"

namespace control {
namespace {

// A native host, calling by name as a script would: every track whole from a drive with read
// offset +667, the CRCs of the files, and every track accurately ripped. The database's sums
// leave out the disc's first and last 2939/2940 frames, which the offset pushes past the end.
TEST_F(AccurateRipLookupTest, ANativeHostRipsAnOffsetDriveAccuratelyByName) {
  WriteEntry();
  drive->SetReadOffset(667);
  dispatch::Dispatcher host(c());
  ASSERT_EQ(host.Put("readOffset", dispatch::Value::I4(667)).status, dispatch::DispatchStatus::Ok);
  ASSERT_EQ(host.Put("wholeTrack", dispatch::Value::Flag(true)).status,
            dispatch::DispatchStatus::Ok);
  for (int32_t t = 1; t <= 3; ++t) {
    host.Put("trackNum", dispatch::Value::I4(t));
    host.Call("GrabTrackToWav", {dispatch::Value::String("rip")});
    std::string expected = Track(t);
    // Past the disc's audio the drive has nothing to give: silence, as overread is off.
    if (t == 3) expected.replace(expected.size() - 667 * 4, 667 * 4, 667 * 4, '\0');
    const uint32_t crc = static_cast<uint32_t>(*host.Get("lastGrabCRC32").value.AsI4());
    EXPECT_EQ(crc, ReferenceSums(expected, t == 1, t == 3).crc) << t;
  }
  EXPECT_EQ(*host.Call("AccurateRipLookup").value.AsBool(), kVariantTrue);
  for (int32_t t = 1; t <= 3; ++t) {
    const auto confidence =
        host.Call("accurateRipConfidence", {dispatch::Value::I4(t), dispatch::Value::I4(1)});
    EXPECT_EQ(*confidence.value.AsI4(), 10 + t) << t;
  }
}

}  // namespace
}  // namespace control
