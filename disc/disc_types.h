#pragma once
// Records the disc layer hands to the control and the grab engine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/contract_constants.h"

namespace disc {

// One CD drive found by enumeration. Text fields keep the drive's bytes, blanks included.
struct DriveRecord {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  char name[65] = {};
  char vendor[9] = {};
  char product[17] = {};
  char revision[5] = {};
  char vendorInfo[21] = {};
};

constexpr int kMaxDrives = 8;

struct DriveList {
  uint8_t count = 0;
  DriveRecord drives[kMaxDrives] = {};
};

// A number from 1 to 16 naming an open record of the handle table; 0 is no handle.
using CdHandle = int32_t;
constexpr CdHandle kNoCdHandle = 0;
constexpr int kHandleCount = 16;

// The 12-byte request given to OpenCdHandle.
struct CdHandleRequest {
  uint8_t size = 12;    // must be 12 or more
  uint8_t version = 1;  // must be 1
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t readType = 0;  // ReadTypeConstants
  uint8_t unused[4] = {};
  uint8_t compareFrames = 0;
  uint8_t overlapFrames = 0;
};
static_assert(sizeof(CdHandleRequest) == 12);

// The READ TOC reply (format 0) as the drive sends it.
constexpr int kTocBufferSize = 804;
// The READ TRACK INFORMATION reply as the layer asks for it.
constexpr int kTrackInfoBytes = 28;

// Sector arithmetic of CD audio.
constexpr uint32_t kSectorBytes = 2352;
constexpr uint32_t kSamplesPerSector = 588;

// The buffer every audio read fills: six 32-bit fields, then the data area.
struct TrackBuffer {
  uint32_t startSector = 0;   // first sector the data belong to
  uint32_t frameCount = 0;    // sectors requested, or held after a read
  uint32_t capacity = 0;      // data bytes the buffer may be filled with
  uint32_t length = 0;        // valid data bytes
  uint32_t status = 0;        // 1 after a successful read
  uint32_t startOffset = 0;   // offset of the first valid byte in `data`
  std::vector<uint8_t> data;  // zero-filled, room for whole sectors

  // A zero-filled buffer with room for `sectors` sectors; capacity is the whole room.
  static TrackBuffer WithRoomFor(uint32_t sectors) {
    TrackBuffer b;
    b.data.assign(static_cast<size_t>(sectors) * kSectorBytes, 0);
    b.capacity = static_cast<uint32_t>(b.data.size());
    return b;
  }
};

// ReadTypeConstants as the layer sees them: the contract's values in the request's byte.
enum ReadType : uint8_t {
  CDRT_ANY = contract::CDRT_ANY,
  CDRT_ATAPI1 = contract::CDRT_ATAPI1,
  CDRT_ATAPI2 = contract::CDRT_ATAPI2,
  CDRT_READ6 = contract::CDRT_READ6,
  CDRT_READ10 = contract::CDRT_READ10,
  CDRT_READ_D8 = contract::CDRT_READ_D8,
  CDRT_READ_D4 = contract::CDRT_READ_D4,
  CDRT_READ_D4_1 = contract::CDRT_READ_D4_1,
  CDRT_READ10_2 = contract::CDRT_READ10_2,
};

}  // namespace disc
