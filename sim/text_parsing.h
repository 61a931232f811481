#pragma once
// Text helpers shared by the readers of CUE sheets, generated-disc descriptions and the drives
// file.
#include <cctype>
#include <cstdint>
#include <fstream>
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

// The whole file as it stands; false when it cannot be opened.
inline bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *text = content.str();
  return true;
}

// "mm:ss:ff" as a number of sectors (ss below 60, ff below 75).
bool ParseMsf(const std::string& s, uint32_t* sectors);
// A length as a generated disc gives it: sectors, "<n>s" seconds, or mm:ss:ff.
bool ParseLength(const std::string& s, uint32_t* sectors);

}  // namespace sim
