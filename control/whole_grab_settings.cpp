// The settings of whole, offset-corrected grabs (wholeTrack, readOffset, overread) and the
// checksums of the last grab. Each setting is taken between reads only: a grab that runs keeps
// the values it started with.
#include "contract/contract_constants.h"
#include "control/ripvane_control.h"

namespace control {
namespace {

// Two seconds of samples either way: further than any drive's offset, and within the lead-in's
// pregap before the first sector of a disc.
constexpr int32_t kMaxReadOffset = 150 * 588;

}  // namespace

void RipvaneControl::get_wholeTrack(int16_t* value) {
  Member([&] {
    LogLine("GetWholeTrack Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = AsVariantBool(wholeTrack);
  });
}

void RipvaneControl::put_wholeTrack(int16_t value) {
  Member([&] {
    LogLineNum("PutWholeTrack Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    wholeTrack = FromVariantBool(value);
  });
}

void RipvaneControl::get_readOffset(int32_t* value) {
  Member([&] {
    LogLine("GetReadOffset Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = readOffset;
  });
}

void RipvaneControl::put_readOffset(int32_t value) {
  Member([&] {
    LogLineNum("PutReadOffset Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    if (value < -kMaxReadOffset || value > kMaxReadOffset) {
      LogLine("Parameter error!");
      ReportError(INVALIDPARAM);
      return;
    }
    readOffset = value;
  });
}

void RipvaneControl::get_overread(int16_t* value) {
  Member([&] {
    LogLine("GetOverread Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = AsVariantBool(overread);
  });
}

void RipvaneControl::put_overread(int16_t value) {
  Member([&] {
    LogLineNum("PutOverread Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::IgnoreAfterLock)) return;
    overread = FromVariantBool(value);
  });
}

// The checksums travel as LONG: the 32 bits as they are, read as a signed number.
void RipvaneControl::get_lastGrabCRC32(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = static_cast<int32_t>(lastGrabCRC32);
  });
}

void RipvaneControl::get_lastGrabAccurateRipV1(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = static_cast<int32_t>(lastGrabAccurateRipV1);
  });
}

void RipvaneControl::get_lastGrabAccurateRipV2(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = static_cast<int32_t>(lastGrabAccurateRipV2);
  });
}

void RipvaneControl::get_lastGrabAccurateRip450(int32_t* value) {
  Member([&] {
    if (!PassGuards(GrabGuard::None)) return;
    *value = static_cast<int32_t>(lastGrabAccurateRip450);
  });
}

}  // namespace control
