#pragma once
// SHA-1 (FIPS 180-4), for the one place that needs it: the MusicBrainz disc id hashes under a
// kilobyte of text once per disc. Our own, because the crypto libraries at hand for the 32-bit
// Windows build would load two more DLLs into every host process for it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace cddb {

using Sha1Digest = std::array<uint8_t, 20>;

class Sha1 {
 public:
  Sha1();
  void Add(const void* bytes, size_t count);
  // The digest of everything added; the object is spent after it.
  Sha1Digest Finish();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 5> h_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingBytes_ = 0;
  uint64_t totalBytes_ = 0;
};

Sha1Digest Sha1Of(const void* bytes, size_t count);

}  // namespace cddb
