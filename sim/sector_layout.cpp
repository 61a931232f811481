/*
 * Answers with one contiguous run of bytes within the raw sector, or with nothing when the read is
 * refused. READ CD is decided by its field bits and expected type, READ(10) by block length and
 * whether audio is answered, and other operation codes get the whole sector. A run of length zero
 * is still an answer, not a refusal.
 */
#include "sim/sector_layout.h"

#include "mmc/mmc.h"
#include "sim/disc.h"

namespace sim {
namespace {

constexpr uint32_t kSyncBytes = 12;
constexpr uint32_t kHeaderBytes = 4;
constexpr uint32_t kDataBlockBytes = 2048;

std::optional<SectorBytes> ReadCdLayout(TrackKind kind, uint8_t fields, uint8_t expectedType) {
  namespace f = mmc::read_cd;
  // The expected sector types: 1 audio, 2 Mode 1, 3 Mode 2 (formless); 0 any.
  const uint8_t type = kind == TrackKind::Audio ? 1 : kind == TrackKind::Mode1 ? 2 : 3;
  if (expectedType != 0 && expectedType != type) return std::nullopt;
  if (kind == TrackKind::Audio) return SectorBytes{0, (fields & f::kAnyField) ? kSectorBytes : 0};
  const uint32_t user = kind == TrackKind::Mode1 ? kDataBlockBytes : 2336;
  // Mode 2 counts its 2336 bytes after the header entirely as user data, so asking for EDC/ECC
  // adds nothing.
  const uint32_t edc = kind == TrackKind::Mode1 ? 288 : 0;
  const bool sync = fields & f::kSync, header = fields & f::kHeader, data = fields & f::kUserData,
             ecc = fields & f::kEdcEcc;
  // Fields must be contiguous in the raw sector; a gap (sync with data but no header) is a
  // combination real drives refuse.
  if ((sync && !header && (data || ecc)) || (header && !data && ecc)) return std::nullopt;
  SectorBytes bytes;
  bytes.offset = sync ? 0 : header ? kSyncBytes : kSyncBytes + kHeaderBytes;
  // With EDC/ECC alone the run starts after the user data: for Mode 1 at 12 + 4 + 2048 = 2064, and
  // its 288 bytes end at 2352.
  if (!sync && !header && !data) bytes.offset = kSyncBytes + kHeaderBytes + user;
  bytes.length =
      (sync ? kSyncBytes : 0) + (header ? kHeaderBytes : 0) + (data ? user : 0) + (ecc ? edc : 0);
  return bytes;
}

}  // namespace

std::optional<SectorBytes> SectorLayout(TrackKind kind, const ReadWay& way) {
  const SectorBytes raw{0, kSectorBytes};
  if (way.op == mmc::kReadCd) return ReadCdLayout(kind, way.fields, way.expectedType);
  if (way.op == mmc::kRead10) {
    if (kind == TrackKind::Audio) {
      if (way.read10Audio && way.blockLength == kSectorBytes) return raw;
      return std::nullopt;
    }
    // For data tracks a block length other than 2048 falls through to the raw sector.
    if (way.blockLength == kDataBlockBytes) {
      if (kind != TrackKind::Mode1) return std::nullopt;
      return SectorBytes{kSyncBytes + kHeaderBytes, kDataBlockBytes};
    }
  }
  return raw;
}

}  // namespace sim
