#pragma once
// The READ SUB-CHANNEL replies for the catalogue number (format 2) and a track's ISRC (format
// 3): a header of four bytes, then the data with its valid bit. Outside input: a reply shorter
// than its fields, a clear valid bit or a code of the wrong shape gives no code.
#include <cstddef>
#include <cstdint>
#include <string>

namespace disc {

bool IsCatalogNumber(const std::string& digits);  // 13 digits
bool IsIsrc(const std::string& code);             // CC OOO YY NNNNN

// The 13 digits, or empty.
std::string ParseCatalogReply(const uint8_t* reply, size_t length);
// The 12 characters of `track`'s code, or empty (a reply about another track included).
std::string ParseIsrcReply(const uint8_t* reply, size_t length, uint8_t track);

}  // namespace disc
