/*
 * Takes the catalogue number or a track's ISRC out of a drive's reply. Both parsers first ask
 * DataOf for the data block, then copy the characters and put them through the public shape
 * checks. Each refusal comes out as an empty string.
 */
#include "disc/sub_channel_reply.h"

#include <algorithm>

#include "mmc/mmc.h"

namespace disc {
namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kDataBytes = 20;

// The data of a reply of `format` that holds all of it.
const uint8_t* DataOf(const uint8_t* reply, size_t length, uint8_t format) {
  // With these 24 bytes present, the parsers' reads up to d + 17 stay inside the reply.
  if (reply == nullptr || length < kHeaderBytes + kDataBytes) return nullptr;
  // The drive's own length counts as well, since a large buffer may be only partly filled.
  const size_t announced = (size_t{reply[2]} << 8) | reply[3];
  if (announced < kDataBytes) return nullptr;
  const uint8_t* d = reply + kHeaderBytes;
  return d[0] == format && (d[4] & 0x80) ? d : nullptr;
}

}  // namespace

bool IsCatalogNumber(const std::string& digits) {
  return digits.size() == 13 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsrc(const std::string& code) {
  if (code.size() != 12) return false;
  for (size_t i = 0; i < 12; ++i) {
    const char c = code[i];
    const bool digit = c >= '0' && c <= '9', letter = c >= 'A' && c <= 'Z';
    // Two letters, three letters or digits, then seven digits: "USABC1234567" passes, and a
    // lower-case letter fails.
    if (i < 2 ? !letter : i < 5 ? !(digit || letter) : !digit) return false;
  }
  return true;
}

std::string ParseCatalogReply(const uint8_t* reply, size_t length) {
  const uint8_t* d = DataOf(reply, length, mmc::sub_channel::kCatalogNumber);
  if (d == nullptr) return {};
  std::string digits(reinterpret_cast<const char*>(d + 5), 13);
  // An all-zero number is what a disc without one gives on some drives.
  if (!IsCatalogNumber(digits) || digits == std::string(13, '0')) return {};
  return digits;
}

std::string ParseIsrcReply(const uint8_t* reply, size_t length, uint8_t track) {
  const uint8_t* d = DataOf(reply, length, mmc::sub_channel::kIsrc);
  if (d == nullptr || d[2] != track) return {};
  std::string code(reinterpret_cast<const char*>(d + 5), 12);
  return IsIsrc(code) ? code : std::string();
}

}  // namespace disc
