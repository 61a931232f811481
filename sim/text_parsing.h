#pragma once
// Text helpers shared by the readers of CUE sheets, generated-disc descriptions and the drives
// file.
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace sim {

inline std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The blank-separated words of a line.
inline std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// A plain decimal number of at most `max`: no sign, no unit, no time.
inline bool ParsePlainNumber(const std::string& s, uint32_t max, uint32_t* out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > max) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// "mm:ss:ff" as a number of sectors (ss below 60, ff below 75).
bool ParseMsf(const std::string& s, uint32_t* sectors);
// A length as a generated disc gives it: sectors, "<n>s" seconds, or mm:ss:ff.
bool ParseLength(const std::string& s, uint32_t* sectors);

}  // namespace sim
