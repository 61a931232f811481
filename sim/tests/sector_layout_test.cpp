// The bytes of a raw sector each way of reading delivers, for every kind of track.
#include "sim/sector_layout.h"

#include <gtest/gtest.h>

#include <optional>

#include "mmc/mmc.h"

namespace sim {
namespace {

using Bytes = std::optional<SectorBytes>;
namespace f = mmc::read_cd;

// The trailing false and 2048 are the two settings that matter to READ(10). Audio cases built here
// still expect 2352 bytes, so READ CD must not let either of them decide its answer.
ReadWay ReadCd(uint8_t fields, uint8_t expectedType = 0) {
  return {mmc::kReadCd, fields, expectedType, false, 2048};
}
ReadWay Read10(uint32_t blockLength, bool audioAnswered = true) {
  return {mmc::kRead10, 0, 0, audioAnswered, blockLength};
}

// Offsets count from the start of the 2352-byte raw sector. Mode 1 is laid out as 12 bytes of
// sync, 4 of header, 2048 of data and 288 of EDC/ECC, so EDC/ECC alone starts at 12 + 4 + 2048 =
// 2064. One offset and one length can only describe a single run, which is why fields with a gap
// between them have no layout.
TEST(SectorLayoutTest, EachWayOfReadingDeliversItsBytes) {
  const struct Case {
    const char* name;
    TrackKind kind;
    ReadWay way;
    // No value means the read is refused. That differs from a length of 0, where the read is
    // accepted and delivers nothing, as with "no field".
    Bytes bytes;
  } cases[] = {
      {"audio, user data", TrackKind::Audio, ReadCd(f::kUserData), SectorBytes{0, 2352}},
      {"audio, every field", TrackKind::Audio, ReadCd(f::kAudioFields), SectorBytes{0, 2352}},
      {"audio, no field", TrackKind::Audio, ReadCd(0), SectorBytes{0, 0}},
      {"audio, expected audio", TrackKind::Audio, ReadCd(f::kUserData, 1), SectorBytes{0, 2352}},
      {"audio, expected Mode 1", TrackKind::Audio, ReadCd(f::kUserData, 2), std::nullopt},
      {"Mode 1, an expected type past the last", TrackKind::Mode1, ReadCd(f::kUserData, 4),
       std::nullopt},
      {"Mode 1, user data", TrackKind::Mode1, ReadCd(f::kUserData), SectorBytes{16, 2048}},
      {"Mode 1, every field", TrackKind::Mode1, ReadCd(f::kAudioFields), SectorBytes{0, 2352}},
      {"Mode 1, header alone", TrackKind::Mode1, ReadCd(f::kHeader), SectorBytes{12, 4}},
      {"Mode 1, EDC/ECC alone", TrackKind::Mode1, ReadCd(f::kEdcEcc), SectorBytes{2064, 288}},
      {"Mode 1, no field", TrackKind::Mode1, ReadCd(0), SectorBytes{2064, 0}},
      {"Mode 1, sync and data without the header between", TrackKind::Mode1,
       ReadCd(f::kSync | f::kUserData), std::nullopt},
      {"Mode 1, header and EDC/ECC without the data between", TrackKind::Mode1,
       ReadCd(f::kHeader | f::kEdcEcc), std::nullopt},
      {"Mode 2, user data", TrackKind::Mode2, ReadCd(f::kUserData), SectorBytes{16, 2336}},
      {"Mode 2, expected Mode 2", TrackKind::Mode2, ReadCd(f::kUserData, 3), SectorBytes{16, 2336}},
      {"READ(10) of audio in 2352-byte blocks", TrackKind::Audio, Read10(2352),
       SectorBytes{0, 2352}},
      {"READ(10) of audio in 2048-byte blocks", TrackKind::Audio, Read10(2048), std::nullopt},
      {"READ(10) of audio the drive does not answer", TrackKind::Audio, Read10(2352, false),
       std::nullopt},
      {"READ(10) of Mode 1 in 2048-byte blocks", TrackKind::Mode1, Read10(2048),
       SectorBytes{16, 2048}},
      {"READ(10) of Mode 2 in 2048-byte blocks", TrackKind::Mode2, Read10(2048), std::nullopt},
      {"READ(10) of Mode 1 in 2352-byte blocks", TrackKind::Mode1, Read10(2352),
       SectorBytes{0, 2352}},
      {"vendor read D8 of audio",
       TrackKind::Audio,
       {mmc::kVendorReadD8, 0, 0, false, 2048},
       SectorBytes{0, 2352}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = SectorLayout(c.kind, c.way);
    // Both sides must agree on having a value before either is dereferenced below. A mismatch ends
    // the test here, and the trace names the case.
    ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
    if (bytes) {
      EXPECT_EQ(bytes->offset, c.bytes->offset);
      EXPECT_EQ(bytes->length, c.bytes->length);
    }
  }
}

}  // namespace
}  // namespace sim
