/*
 * Computes a SHA-1 digest over bytes handed in piece by piece. Add gathers them in a 64-byte
 * buffer and runs Block when it is full, which folds the buffer into the five state words. Finish
 * sends its padding through Add too, so the last block takes the same path as the others.
 */
#include "cddb/sha1.h"

namespace cddb {
namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

Sha1::Sha1() : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::Block(const uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = (uint32_t{block[4 * t]} << 24) | (uint32_t{block[4 * t + 1]} << 16) |
           (uint32_t{block[4 * t + 2]} << 8) | block[4 * t + 3];
  }
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void Sha1::Add(const void* bytes, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  totalBytes_ += count;
  while (count > 0) {
    // At least 1, since pendingBytes_ is below 64 at the top of the loop, so the loop ends.
    const size_t take = count < 64 - pendingBytes_ ? count : 64 - pendingBytes_;
    for (size_t i = 0; i < take; ++i) pending_[pendingBytes_ + i] = p[i];
    pendingBytes_ += take;
    p += take;
    count -= take;
    if (pendingBytes_ == 64) {
      Block(pending_.data());
      pendingBytes_ = 0;
    }
  }
}

Sha1Digest Sha1::Finish() {
  // Taken before the padding, because Add counts the padding bytes into totalBytes_ as well.
  const uint64_t bits = totalBytes_ * 8;
  const uint8_t one = 0x80;
  Add(&one, 1);
  // Zeros up to byte 56 leave room for the 8-byte length. With 60 bytes pending, 0x80 makes 61,
  // three zeros complete that block and 56 more go into the next.
  const uint8_t zero = 0;
  while (pendingBytes_ != 56) Add(&zero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Add(length, 8);
  Sha1Digest digest;
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(h_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

Sha1Digest Sha1Of(const void* bytes, size_t count) {
  Sha1 sha;
  sha.Add(bytes, count);
  return sha.Finish();
}

}  // namespace cddb
