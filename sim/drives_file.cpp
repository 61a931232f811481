/*
 * Turns the text of a drives file into a VirtualBus of VirtualDrive objects, or into one message
 * naming the line at fault. Control passes through three steps: the text is split into sections of
 * raw key values, every section gets a bus address, and then each drive is built by running its
 * values through a table of key handlers. Values keep their line numbers along the way, so a
 * handler can reject one long after it was read and the message still points at it. The table's
 * order matters, not the file's: personality keys act before the drive object exists, and the seed
 * acts before the keys that use it. The first failure ends the parse and no partial bus is
 * returned.
 */
#include "sim/drives_file.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "sim/text_files.h"
#include "sim/text_parsing.h"
#include "sim/virtual_drive.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// Strips whitespace from both ends; a blank string comes back empty. The casts matter because
// isspace is undefined for negative char values, which bytes above 0x7F can be.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Parses an unsigned number made of nothing but digits of the base: a sign, a blank or a 0x prefix
// fails it. The limit max is inclusive, and *out is written on success alone.
bool Number(const std::string& s, uint64_t max, uint64_t* out, int base = 10) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Checked before it is computed, so that a long number cannot wrap round into range.
    if (static_cast<uint64_t>(d) > max ||
        v > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
      return false;
    // The result cannot exceed max here. With max 15, "15" passes since 1 is not above (15 - 5) /
    // 10 = 1, while "16" has been refused since 1 is above (15 - 6) / 10 = 0. Testing d against
    // max first keeps that subtraction from wrapping below zero.
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

// A probability from 0 to 1 as parts per million, without the locale's idea of a decimal point.
bool Probability(const std::string& s, uint32_t* ppm) {
  const auto dot = s.find('.');
  uint64_t whole = 0, frac = 0;
  // Without a dot, substr(0, npos) takes the whole string as the integer part. Either side may be
  // missing in part: ".5" is accepted, but "." and "1." are not.
  const std::string w = s.substr(0, dot), f = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (w.empty() && f.empty()) return false;
  if (!w.empty() && !Number(w, 1, &whole)) return false;
  // Six decimals are the resolution of parts per million; a seventh digit is refused rather than
  // rounded.
  if (dot != std::string::npos && (f.empty() || f.size() > 6 || !Number(f, 999999, &frac)))
    return false;
  // Pads the fraction to six digits: "0.25" gives frac 25 from two digits, four multiplications
  // make it 250000. Leading zeros count through f.size(), so "0.05" becomes 50000.
  for (size_t i = f.size(); i < 6; ++i) frac *= 10;
  const uint64_t v = whole * 1000000 + frac;
  // The two parts were checked separately, so "1.5" gets this far as 1500000 and is refused here,
  // while "1.0" is exactly the limit.
  if (v > 1000000) return false;
  *ppm = static_cast<uint32_t>(v);
  return true;
}

// "<n>ms", "<n>s", "<n> commands"
bool ParseTrigger(const std::string& s, Trigger* t) {
  // Splitting into words decides the form: two words for "3 commands" or "500 ms", one for "500ms"
  // or "5s". "5 s" matches no form and fails.
  auto w = Words(Lower(s));
  uint64_t n = 0;
  if (w.size() == 2 && (w[1] == "commands" || w[1] == "command") && Number(w[0], UINT32_MAX, &n)) {
    *t = Trigger::AfterCommands(static_cast<uint32_t>(n));
    return true;
  }
  if (w.size() == 2 && w[1] == "ms" && Number(w[0], UINT32_MAX, &n)) {
    *t = Trigger::AfterMs(static_cast<uint32_t>(n));
    return true;
  }
  if (w.size() != 1) return false;
  const std::string& x = w[0];
  if (x.size() > 2 && x.compare(x.size() - 2, 2, "ms") == 0 &&
      Number(x.substr(0, x.size() - 2), UINT32_MAX, &n)) {
    *t = Trigger::AfterMs(static_cast<uint32_t>(n));
    return true;
  }
  // The limit of 4000000 seconds keeps n * 1000 at 4000000000 or less, which still fits the 32-bit
  // millisecond value.
  if (x.size() > 1 && x.back() == 's' && Number(x.substr(0, x.size() - 1), 4000000, &n)) {
    *t = Trigger::AfterMs(static_cast<uint32_t>(n * 1000));
    return true;
  }
  return false;
}

// The parsed items of a range list. Both first and last belong to the range, and k is the number
// of failing or wrong reads, or kAlways when the key takes no count.
struct Ranges {
  struct R {
    uint32_t first, last, k;
  };
  std::vector<R> list;
};

// "1000-1010, 1200" or, with failures, "2000-2003:3, 2100:1". Every item between commas counts,
// the last one too: "1,,2" and "1,2," are both a range missing.
bool ParseRanges(const std::string& s, bool withCount, Ranges* out) {
  // Items are appended to out as they are parsed, so after a failure it may hold the earlier ones.
  // Callers pass a fresh Ranges and drop it on failure.
  bool any = false;
  // The condition is <= so that a position right at the end still yields an item, an empty one.
  // That is how "1,2," is refused: after "2" from is 4, the string's size. An empty string fails
  // the same way, and after a real last item from is size + 1, which ends the loop.
  for (size_t from = 0; from <= s.size();) {
    size_t comma = s.find(',', from);
    if (comma == std::string::npos) comma = s.size();
    std::string item = Trim(s.substr(from, comma - from));
    from = comma + 1;
    if (item.empty()) return false;
    uint64_t k = VirtualDrive::kAlways;
    // The count is cut off before the dash is looked for: "2000-2003:3" gives k = 3 and leaves
    // "2000-2003". Without withCount a colon stays in the item and makes Number fail.
    if (withCount) {
      const auto colon = item.find(':');
      if (colon == std::string::npos || !Number(Trim(item.substr(colon + 1)), 1000000, &k) ||
          k == 0)
        return false;
      item = Trim(item.substr(0, colon));
    }
    uint64_t a = 0, b = 0;
    const auto dash = item.find('-');
    // A single sector is a range that starts and ends on itself. The bound 0xFFFFFF also
    // guarantees that the casts below lose nothing.
    if (dash == std::string::npos) {
      if (!Number(item, 0xFFFFFF, &a)) return false;
      b = a;
    } else if (!Number(Trim(item.substr(0, dash)), 0xFFFFFF, &a) ||
               !Number(Trim(item.substr(dash + 1)), 0xFFFFFF, &b) || b < a) {
      return false;
    }
    out->list.push_back(
        {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(k)});
    any = true;
  }
  return any;
}

// One [drive] section as read, with its values not yet interpreted. The section's own line serves
// failures that belong to no key, such as running out of free targets.
struct Section {
  int line = 0;
  std::map<std::string, std::pair<std::string, int>> values;  // key -> value, line
};

using Address = std::tuple<int, int, int>;

// A parse step's failure: the line it lies on and what is wrong there.
struct Failure {
  int line = 0;
  std::string what;
};

// What a [drive] section is built into. The personality is complete before the drive is made
// from it; the other keys act on the drive.
struct DriveBuild {
  Personality personality;
  // Null while the personality keys are applied. Handlers of Stage::Drive dereference it without a
  // check, so their stage must be right in kKeys.
  std::shared_ptr<VirtualDrive> drive;
  // Used by jitter and q-errors; stays 1 if the section gives no seed.
  uint64_t seed = 1;
  // A reference to the caller's string, which must outlive the build.
  const std::string& baseDir;
};

// A key's handler: applies its value, or says what is wrong with it.
using KeyHandler = std::optional<std::string> (*)(const std::string& value, DriveBuild& build);

// Stores a value in a personality field if it fits in width. The length is counted in bytes, and a
// value that is too long is reported, not cut.
std::optional<std::string> Text(const std::string& value, std::string* field, const char* key,
                                size_t width) {
  if (value.size() > width)
    return std::string(key) + " is longer than " + std::to_string(width) + " characters";
  *field = value;
  return std::nullopt;
}

std::optional<std::string> Reads(const std::string& value, DriveBuild& b) {
  // Starts from nothing, so the key replaces the personality's default set instead of adding to
  // it. "be d8" leaves exactly kReadCd and kReadD8; an empty value leaves no read command at all.
  b.personality.reads = 0;
  for (const auto& w : Words(Lower(value))) {
    if (w == "be")
      b.personality.reads |= kReadCd;
    else if (w == "28")
      b.personality.reads |= kRead10;
    else if (w == "d4")
      b.personality.reads |= kReadD4;
    else if (w == "d8")
      b.personality.reads |= kReadD8;
    else
      return "reads: unknown read command '" + w + "' (be, 28, d4, d8)";
  }
  return std::nullopt;
}

// Makes a relative path relative to baseDir. With an empty baseDir it stays as written, and an
// absolute path is left alone either way.
std::string Resolved(const std::string& value, const std::string& baseDir) {
  fs::path path = PathFromUtf8(value);
  if (path.is_relative() && !baseDir.empty()) path = PathFromUtf8(baseDir) / path;
  return Utf8FromPath(path);
}

std::optional<std::string> DiscKey(const std::string& d, DriveBuild& b) {
  // An empty value is accepted and means that no disc is loaded.
  if (d.empty()) return std::nullopt;
  std::string why;
  // The prefix is matched in any letter case, and the rest is a disc description. Its statements
  // can be separated by '|', which lets a whole disc fit on the one line a value has. Anything
  // else is a path to a disc file.
  std::shared_ptr<const Disc> disc = Lower(d.substr(0, 4)) == "gen:"
                                         ? ParseDiscDescription(d.substr(4), &why)
                                         : LoadDiscFile(Resolved(d, b.baseDir), &why);
  if (!disc) return "disc: " + why;
  b.drive->LoadAtPowerOn(disc);
  return std::nullopt;
}

std::optional<std::string> Seed(const std::string& value, DriveBuild& b) {
  // Stands after disc and before jitter and q-errors in kKeys, so it reaches those two wherever
  // the file puts it, and does not influence a generated disc.
  if (!Number(value, UINT64_MAX / 10, &b.seed)) return "seed must be a number";
  return std::nullopt;
}

std::optional<std::string> Jitter(const std::string& value, DriveBuild& b) {
  auto w = Words(value);
  uint32_t ppm = 0;
  uint64_t shift = 0;
  // The shift is 1 to 5880 samples, ten sectors of 588. "0.25 100" passes ppm 250000 and shift
  // 100.
  if (w.size() != 2 || !Probability(w[0], &ppm) || !Number(w[1], 588 * 10, &shift) || shift == 0)
    return "jitter needs a probability from 0 to 1 and a largest shift in samples";
  b.drive->SetJitter(ppm, static_cast<uint32_t>(shift), b.seed);
  return std::nullopt;
}

// Serves both unreadable and flaky. They differ in whether each range carries its own count:
// without one, ParseRanges fills in kAlways.
std::optional<std::string> Unreadable(const std::string& value, DriveBuild& b, bool flaky) {
  Ranges r;
  if (!ParseRanges(value, flaky, &r))
    return flaky ? "flaky needs ranges like 2000-2003:3 (first-last:failures)"
                 : "unreadable needs ranges like 1000-1010, 1200";
  for (const auto& e : r.list) b.drive->AddUnreadable(e.first, e.last, e.k);
  return std::nullopt;
}

// Sectors whose first k reads deliver wrong data with good status, each read wrong its own way.
std::optional<std::string> Garbled(const std::string& value, DriveBuild& b) {
  Ranges r;
  if (!ParseRanges(value, true, &r))
    return "garbled needs ranges like 2000-2003:1 (first-last:wrong reads)";
  for (const auto& e : r.list) b.drive->AddGarbled(e.first, e.last, e.k);
  return std::nullopt;
}

std::optional<std::string> QFormat(const std::string& value, DriveBuild& b) {
  const std::string w = Lower(value);
  if (w != "bcd" && w != "binary") return "q-format must be bcd or binary";
  b.personality.binaryQ = w == "binary";
  return std::nullopt;
}

std::optional<std::string> QErrors(const std::string& value, DriveBuild& b) {
  uint32_t ppm = 0;
  if (!Probability(value, &ppm)) return "q-errors needs a probability from 0 to 1";
  b.drive->SetQErrors(ppm, b.seed);
  return std::nullopt;
}

std::optional<std::string> StaleIsrc(const std::string& value, DriveBuild& b) {
  const std::string w = Lower(value);
  if (w != "yes" && w != "no") return "stale-isrc must be yes or no";
  b.drive->SetStaleIsrc(w == "yes");
  return std::nullopt;
}

std::optional<std::string> Cache(const std::string& value, DriveBuild& b) {
  uint64_t n = 0;
  if (!Number(value, 100000, &n)) return "cache must be a number of sectors";
  b.drive->SetCacheSectors(static_cast<uint32_t>(n));
  return std::nullopt;
}

std::optional<std::string> LeadOut(const std::string& value, DriveBuild& b) {
  uint64_t n = 0;
  if (!Number(value, 0xFFFFFF, &n)) return "lead-out must be an LBA";
  b.drive->SetLeadOutOverride(static_cast<uint32_t>(n));
  return std::nullopt;
}

std::optional<std::string> SpinUp(const std::string& value, DriveBuild& b) {
  uint64_t n = 0;
  if (!Number(value, 600000, &n)) return "spin-up must be milliseconds";
  b.drive->SetSpinUpMs(static_cast<uint32_t>(n));
  return std::nullopt;
}

std::optional<std::string> NotReady(const std::string& value, DriveBuild& b) {
  Trigger t;
  if (!ParseTrigger(value, &t)) return "not-ready must be like 500ms or 3 commands";
  // The trigger's two forms go to separate calls: "5s" arrives as 5000 by time, "3 commands" as a
  // count of 3.
  if (t.byTime)
    b.drive->NotReadyFor(t.value);
  else
    b.drive->NotReadyForCommands(t.value);
  return std::nullopt;
}

// The scripted changes: a removal, an insertion, a bus reset.
enum class Scripted : uint8_t { Removal, Insertion, BusReset };

// Shared by the three *-after keys; key is used for the message alone, and what picks the event to
// schedule.
std::optional<std::string> Schedule(const std::string& value, DriveBuild& b, const char* key,
                                    Scripted what) {
  Trigger t;
  if (!ParseTrigger(value, &t)) return std::string(key) + " must be like 2000ms, 5s or 40 commands";
  if (what == Scripted::Removal)
    b.drive->ScheduleRemoval(t);
  else if (what == Scripted::Insertion)
    b.drive->ScheduleInsertion(t);
  else
    b.drive->ScheduleBusReset(t);
  return std::nullopt;
}

std::optional<std::string> Hang(const std::string& value, DriveBuild& b) {
  auto w = Words(Lower(value));
  uint64_t op = 0, count = 1;
  // Must be known before the opcode is parsed, since "any" is not a hex number and would be
  // refused.
  const bool any = !w.empty() && w[0] == "any";
  // The opcode is read in base 16 without a 0x prefix, and the count in decimal. "be 3" hangs
  // three commands of opcode 0xBE; "any" alone keeps the default count of 1.
  if (w.empty() || w.size() > 2 || (!any && !Number(w[0], 0xFF, &op, 16)) ||
      (w.size() == 2 && !Number(w[1], 1000000, &count)))
    return "hang needs an opcode in hex (or any) and a count";
  // An empty optional stands for any opcode, which keeps it distinct from opcode 0x00.
  b.drive->HangCommands(static_cast<uint32_t>(count),
                        any ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(op)));
  return std::nullopt;
}

std::optional<std::string> SessionGapKey(const std::string& value, DriveBuild& b) {
  const std::string w = Lower(value);
  if (w == "error")
    b.drive->SetSessionGap(VirtualDrive::SessionGap::CheckCondition);
  else if (w == "zeros")
    b.drive->SetSessionGap(VirtualDrive::SessionGap::Zeros);
  else
    return "session-gap must be error or zeros";
  return std::nullopt;
}

std::optional<std::string> ReadOffset(const std::string& value, DriveBuild& b) {
  const bool negative = !value.empty() && value[0] == '-';
  // Number accepts digits alone, so one leading sign is taken off here and applied again at the
  // end. "-30" gives n = 30 and an offset of -30, while "+-30" leaves "-30" and fails.
  const std::string digits =
      !value.empty() && (value[0] == '-' || value[0] == '+') ? value.substr(1) : value;
  uint64_t n = 0;
  if (!Number(digits, 588 * 150, &n)) return "read-offset must be samples from -88200 to 88200";
  b.drive->SetReadOffset(negative ? -static_cast<int32_t>(n) : static_cast<int32_t>(n));
  return std::nullopt;
}

std::optional<std::string> Overread(const std::string& value, DriveBuild& b) {
  const std::string w = Lower(value);
  if (w != "yes" && w != "no") return "overread must be yes or no";
  b.drive->SetOverread(w == "yes");
  return std::nullopt;
}

std::optional<std::string> CommandLog(const std::string& value, DriveBuild& b) {
  // An empty value means no log, not an error.
  if (value.empty()) return std::nullopt;
  const std::string name = Resolved(value, b.baseDir);
  if (!b.drive->SetCommandLogFile(name)) return "cannot open command log " + name;
  return std::nullopt;
}

// When a key acts: on the address table, on the personality before the drive exists, or on the
// drive.
enum class Stage : uint8_t { Address, Personality, Drive };

struct KeyRule {
  const char* key;
  Stage stage;
  KeyHandler apply;  // null for the address, which AssignAddresses handles
};

// Every key a section accepts, in the order the keys act (so that the first fault found in a
// section is the same whatever order the file gives its keys in). A key is accepted only with
// its handler.
constexpr KeyRule kKeys[] = {
    {"address", Stage::Address, nullptr},
    {"vendor", Stage::Personality,
     [](const std::string& v, DriveBuild& b) {
       // A lambda without captures converts to the plain function pointer KeyHandler is. One that
       // captured something would not compile in this table, so the field is reached through the
       // DriveBuild argument.
       return Text(v, &b.personality.vendor, "vendor", 8);
     }},
    {"product", Stage::Personality,
     [](const std::string& v, DriveBuild& b) {
       return Text(v, &b.personality.product, "product", 16);
     }},
    {"revision", Stage::Personality,
     [](const std::string& v, DriveBuild& b) {
       return Text(v, &b.personality.revision, "revision", 4);
     }},
    {"vendor-info", Stage::Personality,
     [](const std::string& v, DriveBuild& b) {
       return Text(v, &b.personality.vendorInfo, "vendor-info", 20);
     }},
    {"reads", Stage::Personality, Reads},
    {"q-format", Stage::Personality, QFormat},
    {"disc", Stage::Drive, DiscKey},
    {"seed", Stage::Drive, Seed},
    {"jitter", Stage::Drive, Jitter},
    {"q-errors", Stage::Drive, QErrors},
    {"stale-isrc", Stage::Drive, StaleIsrc},
    {"unreadable", Stage::Drive,
     [](const std::string& v, DriveBuild& b) { return Unreadable(v, b, false); }},
    {"flaky", Stage::Drive,
     [](const std::string& v, DriveBuild& b) { return Unreadable(v, b, true); }},
    {"garbled", Stage::Drive, Garbled},
    {"cache", Stage::Drive, Cache},
    {"lead-out", Stage::Drive, LeadOut},
    {"spin-up", Stage::Drive, SpinUp},
    {"not-ready", Stage::Drive, NotReady},
    {"remove-after", Stage::Drive,
     [](const std::string& v, DriveBuild& b) {
       return Schedule(v, b, "remove-after", Scripted::Removal);
     }},
    {"insert-after", Stage::Drive,
     [](const std::string& v, DriveBuild& b) {
       return Schedule(v, b, "insert-after", Scripted::Insertion);
     }},
    {"reset-after", Stage::Drive,
     [](const std::string& v, DriveBuild& b) {
       return Schedule(v, b, "reset-after", Scripted::BusReset);
     }},
    {"hang", Stage::Drive, Hang},
    {"session-gap", Stage::Drive, SessionGapKey},
    {"read-offset", Stage::Drive, ReadOffset},
    {"overread", Stage::Drive, Overread},
    {"command-log", Stage::Drive, CommandLog},
};

// Compares exactly, so the key has to be in lower case already.
bool KnownKey(const std::string& key) {
  for (const KeyRule& rule : kKeys)
    if (key == rule.key) return true;
  return false;
}

// The [drive] sections with their keys, or the first line that is not one.
std::optional<Failure> ReadSections(const std::string& text, std::vector<Section>* sections) {
  // Editors on Windows often save with a byte order mark.
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = raw;
    // A comment character ends the line wherever it stands, so a value, file paths included,
    // cannot contain ';' or '#'.
    if (const auto c = line.find_first_of(";#"); c != std::string::npos) line.erase(c);
    // Also removes the carriage return that a line ending in CR LF keeps after getline.
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Letter case does not matter, but blanks inside the brackets do: "[ drive ]" is refused.
      if (Lower(line) != "[drive]")
        return Failure{lineNo, "unknown section " + line + " (only [drive])"};
      sections->push_back({lineNo, {}});
      continue;
    }
    // The first '=' splits the line and later ones belong to the value: "disc = gen:data mode1 500
    // seed=3" has the key "disc" and keeps "seed=3" in its description.
    const auto eq = line.find('=');
    if (eq == std::string::npos) return Failure{lineNo, "expected key = value"};
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    if (!KnownKey(key)) return Failure{lineNo, "unknown key '" + key + "'"};
    if (sections->empty()) return Failure{lineNo, "'" + key + "' before the first [drive]"};
    if (sections->back().values.count(key))
      return Failure{lineNo, "'" + key + "' given twice for one drive"};
    // The value is stored unchecked with its line; its handler judges it later.
    sections->back().values[key] = {value, lineNo};
  }
  return std::nullopt;
}

// Each section's address: explicit addresses first, so that the drives without one take the
// free targets around them.
std::optional<Failure> AssignAddresses(const std::vector<Section>& sections,
                                       std::vector<Address>* assigned) {
  // Runs parallel to sections; an empty entry marks a section still waiting for the second pass.
  std::vector<std::optional<Address>> addresses(sections.size());
  std::set<Address> taken;
  for (size_t i = 0; i < sections.size(); ++i) {
    auto it = sections[i].values.find("address");
    if (it == sections[i].values.end()) continue;
    const auto& [value, line] = it->second;
    uint64_t a = 0, t = 0, l = 0;
    std::string parts[3];
    std::istringstream s(value);
    int n = 0;
    // Reads up to a fourth part just to notice it: "0:1:0:5" ends with n = 4 and is refused, and
    // the n < 3 test keeps that part out of the array.
    for (std::string p; n <= 3 && std::getline(s, p, ':'); ++n)
      if (n < 3) parts[n] = Trim(p);
    if (n != 3 || !Number(parts[0], 15, &a) || !Number(parts[1], 15, &t) ||
        !Number(parts[2], 7, &l))
      return Failure{line,
                     "address must be adapter:target:lun (0-15:0-15:0-7), not '" + value + "'"};
    const Address addr{static_cast<int>(a), static_cast<int>(t), static_cast<int>(l)};
    // insert reports false when the address is already in the set, which catches two sections that
    // name the same one.
    if (!taken.insert(addr).second) return Failure{line, "address " + value + " is used twice"};
    addresses[i] = addr;
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    if (addresses[i]) continue;
    // Takes the lowest free target on adapter 0 with LUN 0. If the second of three sections claims
    // 0:0:0, the first gets 0:1:0 and the third 0:2:0. Whole addresses are compared, so an
    // explicit 0:3:1 does not block 0:3:0.
    int t = 0;
    while (t < 16 && taken.count({0, t, 0})) ++t;
    if (t == 16) return Failure{sections[i].line, "no free target left on adapter 0"};
    addresses[i] = Address{0, t, 0};
    taken.insert(*addresses[i]);
  }
  // Every entry is filled by now. The results keep the order of the sections, since the caller
  // pairs the two by index.
  for (const auto& address : addresses) assigned->push_back(*address);
  return std::nullopt;
}

// The drive a section describes: its personality, then the drive made from it, then the keys
// that act on the drive, each in the table's order.
std::optional<Failure> BuildDrive(const Section& section, const std::string& baseDir,
                                  platform::Clock& clock, std::shared_ptr<VirtualDrive>* built) {
  DriveBuild build{Personality{}, nullptr, 1, baseDir};
  const auto apply = [&](Stage stage) -> std::optional<Failure> {
    // Walks the table and looks each key up in the section, because the section's map is sorted by
    // key name. Address keys match neither stage passed in, so their null handler is not called.
    for (const KeyRule& rule : kKeys) {
      if (rule.stage != stage) continue;
      auto it = section.values.find(rule.key);
      if (it == section.values.end()) continue;
      if (auto problem = rule.apply(it->second.first, build))
        return Failure{it->second.second, *problem};
    }
    return std::nullopt;
  };
  if (auto failure = apply(Stage::Personality)) return failure;
  // Has to stand between the two passes: the personality must be complete before it is handed
  // over, and the second pass needs the drive.
  build.drive = std::make_shared<VirtualDrive>(build.personality, clock);
  if (auto failure = apply(Stage::Drive)) return failure;
  *built = build.drive;
  return std::nullopt;
}

}  // namespace

std::optional<VirtualBus> ParseDrivesText(const std::string& text, const std::string& baseDir,
                                          std::string* error, platform::Clock& clock) {
  // Puts the line number before the message. error may be null, and the empty result is then the
  // sole sign of failure.
  auto fail = [&](const Failure& failure) -> std::optional<VirtualBus> {
    if (error) *error = "line " + std::to_string(failure.line) + ": " + failure.what;
    return std::nullopt;
  };
  std::vector<Section> sections;
  if (auto failure = ReadSections(text, &sections)) return fail(*failure);
  std::vector<Address> addresses;
  // All addresses are settled before any drive is built, so a clash is reported before a disc is
  // loaded or a command log is opened.
  if (auto failure = AssignAddresses(sections, &addresses)) return fail(*failure);
  VirtualBus bus;
  // Text without any [drive] section skips this loop and yields an empty bus, not a failure.
  for (size_t i = 0; i < sections.size(); ++i) {
    std::shared_ptr<VirtualDrive> drive;
    if (auto failure = BuildDrive(sections[i], baseDir, clock, &drive)) return fail(*failure);
    const auto& [a, t, l] = addresses[i];
    // The casts lose nothing, as adapters and targets are at most 15 and LUNs at most 7.
    bus.devices.push_back(
        {static_cast<uint8_t>(a), static_cast<uint8_t>(t), static_cast<uint8_t>(l), drive});
  }
  return bus;
}

std::optional<VirtualBus> LoadDrivesFile(const std::string& path, std::string* error,
                                         platform::Clock& clock) {
  // Callers sit at library boundaries (the ASPI entry points): whatever goes wrong becomes the
  // message.
  try {
    std::string bytes;
    if (const auto status = ReadTextFile(path, &bytes); status != TextFileStatus::Ok) {
      if (error) *error = TextFileProblem(status, path, "drives file");
      return std::nullopt;
    }
    std::string why;
    // Relative paths in the file are taken from the file's own directory. If path has no directory
    // part, the base is empty and they stay as written.
    auto bus = ParseDrivesText(DecodeText(std::move(bytes)),
                               Utf8FromPath(PathFromUtf8(path).parent_path()), &why, clock);
    if (!bus && error) *error = path + ", " + why;
    return bus;
  } catch (const std::exception& e) {
    if (error) *error = path + ": " + e.what();
  } catch (...) {
    if (error) *error = path + ": unexpected failure";
  }
  return std::nullopt;
}

}  // namespace sim
