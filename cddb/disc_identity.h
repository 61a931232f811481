#pragma once
// What identifies the disc in a drive: the CDDB disc identifier, worked out from a fresh TOC
// read in MSF form, and the key of the disc's section in cdplayer.ini.
#include <array>
#include <cstdint>
#include <string>

#include "disc/disc_access.h"
#include "disc/toc.h"

namespace cddb {

// The work record of the identifier: [0] the identifier's bits, [1] n, the number of tracks,
// [2] .. [2+n-1] each track's frame offset in TOC order, [2+n] the playing time in seconds.
constexpr size_t kDiscIdentityWords = 103;
using DiscIdentity = std::array<int32_t, kDiscIdentityWords>;

inline uint32_t IdentifierOf(const DiscIdentity& identity) {
  return static_cast<uint32_t>(identity[0]);
}
inline int32_t TrackCountOf(const DiscIdentity& identity) { return identity[1]; }

// From a TOC in MSF form. The identifier counts data tracks too: the tracks are the first
// n = last - first + 1 entries (as many as the reply can hold), the entry after them the
// lead-out; each adds the digit sum of its start in whole seconds to a checksum kept mod 255.
void DiscIdentityFromToc(const disc::CdToc& toc, DiscIdentity& identity);
// The sum of the audio tracks' addresses read as 0x00MMSSFF numbers; data tracks add nothing.
uint32_t PlayerKeyFromToc(const disc::CdToc& toc);

// Switch the handle's TOC to MSF form and read it; the read's result does not matter, a failed
// one leaves the buffer zero-filled. ComputeDiscIdentity fails only when the handle is not an
// open drive handle, and then leaves `identity` zero-filled.
bool ComputeDiscIdentity(disc::DiscAccess& disc, disc::CdHandle handle, DiscIdentity& identity);
uint32_t ComputePlayerKey(disc::DiscAccess& disc, disc::CdHandle handle);

// The key as cdplayer.ini names the disc's section: upper-case hexadecimal without leading
// zeros.
std::string PlayerKeySection(uint32_t key);

}  // namespace cddb
