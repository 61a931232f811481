#pragma once
// The enumerations of the automation contract, defined once: the contract table names their
// enumerators from these values, and every layer above uses them. Also the fixed values of the
// control's state record that the contract states.
#include <cstdint>

namespace contract {

enum ErrorConstants : int32_t {
  NOERRORS = 0,
  BUSY = -10,
  MEMORY = -11,
  FORMATFILE = -12,
  FORMATNOTSUPPORT = -13,
  OUTDRIVER = -14,
  INPDRIVER = -15,
  MIXERDRIVER = -16,
  ACMDRIVER = -17,
  FILEACCESS = -18,
  INVALIDOPERATION = -19,
  INVALIDPARAM = -20,
  ASPIDRIVER = -21,
};

enum CDDBQueryStatusConstants : int32_t { QUERY = 0, PROCESSANSWER = 1 };

// How a drive's audio is read (driveReadType).
enum ReadTypeConstants : int32_t {
  CDRT_ANY = 0,
  CDRT_ATAPI1 = 1,
  CDRT_ATAPI2 = 2,
  CDRT_READ6 = 3,
  CDRT_READ10 = 4,
  CDRT_READ_D8 = 5,
  CDRT_READ_D4 = 6,
  CDRT_READ_D4_1 = 7,
  CDRT_READ10_2 = 8,
};

enum CDDiskType : int32_t {
  UNRECOGNIZED = 0,
  REDBOOK = 1,
  YELLOWBOOK = 2,
  ORANGEBOOK = 3,
  GREENBOOK = 4,
  BLUEBOOK = 5,
};

enum GrabModePreset : int32_t { PLAY = 0, BURST = 1, SYNCH = 2, SECURE = 3, PARANOID = 4 };

enum GrabActionOnError : int32_t { STOPGRAB = 0, SILENCE = 1, CUT = 2, CORRECT = 3 };

enum FileSeekConstants : int32_t { CURRENT_POS = 1, BEGIN_POS = 3, END_POS = 2 };

enum CDDBSource : int32_t { ALL = 0, ONLINEDATABASE = 1, CDPLAYERINI = 2 };

// mediaState
enum MediaState : int16_t { Undetermined = 0, NoMedia = 2, MediaIn = 3 };

// VARIANT_BOOL as the core sees it.
constexpr int16_t kVariantTrue = -1;
constexpr int16_t kVariantFalse = 0;

// A 0/1 setting of the state record as a VARIANT_BOOL, and back. Only VARIANT_TRUE counts as
// true; a C-style 1 does not.
constexpr int16_t AsVariantBool(int32_t setting) {
  return setting == 1 ? kVariantTrue : kVariantFalse;
}
constexpr int32_t FromVariantBool(int16_t value) { return value == kVariantTrue ? 1 : 0; }

constexpr uint32_t kMediaCheckPeriodMs = 800;
// Speed factor 255, the drive's maximum, as SET CD SPEED takes it.
constexpr uint32_t kMaxReadSpeedKbps = 255 * 176 + 5;

}  // namespace contract
