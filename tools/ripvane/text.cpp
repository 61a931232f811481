/*
 * Turns codes, lengths and outside text into the words, times, track lists and file names of the
 * command-line host. Nothing here keeps state: the functions work on their arguments and on two
 * constant tables. Input that cannot be used gets a fixed fallback text, except in track lists,
 * where the caller receives a reason and no list. File names are built in layers, the track number
 * in front of a title that has been through the component rules.
 */
#include "tools/ripvane/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace ripvane {
namespace {

struct Named {
  int32_t value;
  const char* name;
};

// Looked up by value, so the order is free. The size is part of the type: a new row needs the 13
// raised.
constexpr std::array<Named, 13> kErrors{{
    {0, "NOERRORS"},
    {-10, "BUSY"},
    {-11, "MEMORY"},
    {-12, "FORMATFILE"},
    {-13, "FORMATNOTSUPPORT"},
    {-14, "OUTDRIVER"},
    {-15, "INPDRIVER"},
    {-16, "MIXERDRIVER"},
    {-17, "ACMDRIVER"},
    {-18, "FILEACCESS"},
    {-19, "INVALIDOPERATION"},
    {-20, "INVALIDPARAM"},
    {-21, "ASPIDRIVER"},
}};

// The position is the type number, so the order must not change.
constexpr std::array<const char*, 6> kDiscTypes{
    {"UNRECOGNIZED", "REDBOOK", "YELLOWBOOK", "ORANGEBOOK", "GREENBOOK", "BLUEBOOK"}};

// The whole text must be a number that fits an int. Blanks, a plus sign or trailing letters are
// refused, so callers trim first.
bool ParseNumber(std::string_view text, int* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Expects leading blanks to be gone already; "con .txt" still counts, as blanks before the dot are
// dropped.
bool IsDeviceName(std::string_view name) {
  // Windows keeps these names for devices whatever the extension.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // The cast matters: toupper is undefined for the negative values that UTF-8 bytes have as plain
  // char.
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

const char* ErrorName(int32_t code) {
  for (const Named& e : kErrors) {
    if (e.value == code) return e.name;
  }
  return "error";
}

std::string ErrorWords(int32_t code) {
  return std::string(ErrorName(code)) + ", " + std::to_string(code);
}

const char* DiscTypeName(int32_t type) {
  if (type < 0 || type >= static_cast<int32_t>(kDiscTypes.size())) return "UNRECOGNIZED";
  return kDiscTypes[static_cast<size_t>(type)];
}

// At 75 sectors a second, 324449 gives 72:05.74. Minutes do not roll over into hours.
std::string FormatSectors(int64_t sectors) {
  if (sectors < 0) sectors = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", static_cast<long long>(sectors / 4500),
                static_cast<long long>(sectors / 75 % 60), static_cast<long long>(sectors % 75));
  return text;
}

std::string FormatClock(std::optional<double> seconds) {
  if (!seconds || *seconds < 0 || *seconds > 359999) return "-:--";
  // Rounding comes before the split, so 59.6 gives 1:00 and not 0:60.
  const long whole = static_cast<long>(*seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::optional<std::vector<int>> ParseTrackList(std::string_view list, int count,
                                               std::string* error) {
  std::vector<int> tracks;
  auto add = [&](int track) {
    if (std::find(tracks.begin(), tracks.end(), track) == tracks.end()) tracks.push_back(track);
  };
  size_t start = 0;
  // The "<=" lets an empty list or a trailing comma yield one empty item, which is then refused.
  // After the last item start is size + 1 and the loop ends.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view item = Trim(list.substr(start, comma - start));
    const size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    // A single number is a range of one: the comma expression copies first to last and yields
    // true.
    const bool ok = dash == std::string_view::npos
                        ? ParseNumber(item, &first) && (last = first, true)
                        : ParseNumber(Trim(item.substr(0, dash)), &first) &&
                              ParseNumber(Trim(item.substr(dash + 1)), &last);
    if (!ok || first > last) {
      *error = "'" + std::string(item) + "' is not a track or a range of tracks (like 1,3-5)";
      return std::nullopt;
    }
    // Both ends are checked before the loop, so a huge range is refused without being walked.
    if (first < 1 || last > count) {
      *error = "track " + std::to_string(first < 1 ? first : last) + " is not on the disc (" +
               std::to_string(count) + " audio tracks)";
      return std::nullopt;
    }
    for (int t = first; t <= last; ++t) add(t);
    start = comma + 1;
  }
  return tracks;
}

// The steps depend on their order: replace, cut, trim, then test for a device name. The result can
// be empty.
std::string SafeFileComponent(std::string_view text, size_t maxBytes) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    // U+0080 to U+009F, the C1 controls, are refused like the C0 ones.
    if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      out += '_';
      // Skips the second byte, so the two-byte control becomes one underscore.
      ++i;
      continue;
    }
    const bool refused =
        u < 0x20 || u == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    char kept = refused ? '_' : c;
    // A dot after a dot would make "..": the second one goes.
    if (kept == '.' && !out.empty() && out.back() == '.') kept = '_';
    out += kept;
  }
  auto cut = [&](size_t size) {
    // Back to the start of a UTF-8 sequence, so that no character is cut in two.
    if (size >= out.size()) return;
    while (size > 0 && (static_cast<unsigned char>(out[size]) & 0xC0) == 0x80) --size;
    out.resize(size);
  };
  // Cutting can leave a dot or blank at the end, so it comes before the trimming.
  cut(maxBytes);
  // Windows drops trailing dots and blanks from names, which would make another file's name.
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  size_t lead = 0;
  while (lead < out.size() && out[lead] == ' ') ++lead;
  out.erase(0, lead);
  // Tested last, because " con" is a device name only once its blank is gone.
  if (IsDeviceName(out)) out.insert(0, "_");
  return out;
}

// The length limit covers the title alone; the number and the dash come on top. A title with
// nothing left gives just "07".
std::string TrackFileBase(int track, std::string_view title) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", track);
  const std::string safe = SafeFileComponent(title);
  return safe.empty() ? std::string(number) : std::string(number) + " - " + safe;
}

}  // namespace ripvane
