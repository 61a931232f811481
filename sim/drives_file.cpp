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

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool Number(const std::string& s, uint64_t max, uint64_t* out, int base = 10) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Checked before it is computed, so that a long number cannot wrap round into range.
    if (static_cast<uint64_t>(d) > max || v > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
      return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

// A probability from 0 to 1 as parts per million, without the locale's idea of a decimal point.
bool Probability(const std::string& s, uint32_t* ppm) {
  const auto dot = s.find('.');
  uint64_t whole = 0, frac = 0;
  const std::string w = s.substr(0, dot), f = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (w.empty() && f.empty()) return false;
  if (!w.empty() && !Number(w, 1, &whole)) return false;
  if (dot != std::string::npos && (f.empty() || f.size() > 6 || !Number(f, 999999, &frac))) return false;
  for (size_t i = f.size(); i < 6; ++i) frac *= 10;
  const uint64_t v = whole * 1000000 + frac;
  if (v > 1000000) return false;
  *ppm = static_cast<uint32_t>(v);
  return true;
}

// "<n>ms", "<n>s", "<n> commands"
bool ParseTrigger(const std::string& s, Trigger* t) {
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
  if (x.size() > 2 && x.compare(x.size() - 2, 2, "ms") == 0 && Number(x.substr(0, x.size() - 2), UINT32_MAX, &n)) {
    *t = Trigger::AfterMs(static_cast<uint32_t>(n));
    return true;
  }
  if (x.size() > 1 && x.back() == 's' && Number(x.substr(0, x.size() - 1), 4000000, &n)) {
    *t = Trigger::AfterMs(static_cast<uint32_t>(n * 1000));
    return true;
  }
  return false;
}

struct Ranges {
  struct R {
    uint32_t first, last, k;
  };
  std::vector<R> list;
};

// "1000-1010, 1200" or, with failures, "2000-2003:3, 2100:1". Every item between commas counts,
// the last one too: "1,,2" and "1,2," are both a range missing.
bool ParseRanges(const std::string& s, bool withCount, Ranges* out) {
  bool any = false;
  for (size_t from = 0; from <= s.size();) {
    size_t comma = s.find(',', from);
    if (comma == std::string::npos) comma = s.size();
    std::string item = Trim(s.substr(from, comma - from));
    from = comma + 1;
    if (item.empty()) return false;
    uint64_t k = VirtualDrive::kAlways;
    if (withCount) {
      const auto colon = item.find(':');
      if (colon == std::string::npos || !Number(Trim(item.substr(colon + 1)), 1000000, &k) || k == 0) return false;
      item = Trim(item.substr(0, colon));
    }
    uint64_t a = 0, b = 0;
    const auto dash = item.find('-');
    if (dash == std::string::npos) {
      if (!Number(item, 0xFFFFFF, &a)) return false;
      b = a;
    } else if (!Number(Trim(item.substr(0, dash)), 0xFFFFFF, &a) ||
               !Number(Trim(item.substr(dash + 1)), 0xFFFFFF, &b) || b < a) {
      return false;
    }
    out->list.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(k)});
    any = true;
  }
  return any;
}

struct Section {
  int line = 0;
  std::map<std::string, std::pair<std::string, int>> values;  // key -> value, line
};

using Address = std::tuple<int, int, int>;

}  // namespace

std::optional<VirtualBus> ParseDrivesText(const std::string& text, const std::string& baseDir,
                                          std::string* error, platform::Clock& clock) {
  auto fail = [&](int line, const std::string& what) -> std::optional<VirtualBus> {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return std::nullopt;
  };
  static const std::set<std::string> kKeys = {
      "address", "vendor", "product", "revision", "vendor-info", "reads", "disc", "jitter", "seed",
      "unreadable", "flaky", "garbled", "cache", "command-log", "lead-out", "not-ready", "spin-up",
      "remove-after", "insert-after", "reset-after", "hang", "session-gap", "read-offset",
      "overread", "q-errors", "q-format", "stale-isrc"};
  std::vector<Section> sections;
  // Editors on Windows often save with a byte order mark.
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = raw;
    if (const auto c = line.find_first_of(";#"); c != std::string::npos) line.erase(c);
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (Lower(line) != "[drive]") return fail(lineNo, "unknown section " + line + " (only [drive])");
      sections.push_back({lineNo, {}});
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail(lineNo, "expected key = value");
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    if (!kKeys.count(key)) return fail(lineNo, "unknown key '" + key + "'");
    if (sections.empty()) return fail(lineNo, "'" + key + "' before the first [drive]");
    if (sections.back().values.count(key)) return fail(lineNo, "'" + key + "' given twice for one drive");
    sections.back().values[key] = {value, lineNo};
  }

  // Explicit addresses first, so that the drives without one take the free targets around them.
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
    for (std::string p; n <= 3 && std::getline(s, p, ':'); ++n)
      if (n < 3) parts[n] = Trim(p);
    if (n != 3 || !Number(parts[0], 15, &a) || !Number(parts[1], 15, &t) || !Number(parts[2], 7, &l))
      return fail(line, "address must be adapter:target:lun (0-15:0-15:0-7), not '" + value + "'");
    const Address addr{static_cast<int>(a), static_cast<int>(t), static_cast<int>(l)};
    if (!taken.insert(addr).second) return fail(line, "address " + value + " is used twice");
    addresses[i] = addr;
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    if (addresses[i]) continue;
    int t = 0;
    while (t < 16 && taken.count({0, t, 0})) ++t;
    if (t == 16) return fail(sections[i].line, "no free target left on adapter 0");
    addresses[i] = Address{0, t, 0};
    taken.insert(*addresses[i]);
  }

  VirtualBus bus;
  for (size_t i = 0; i < sections.size(); ++i) {
    const auto& v = sections[i].values;
    auto get = [&](const char* k) -> const std::pair<std::string, int>* {
      auto it = v.find(k);
      return it == v.end() ? nullptr : &it->second;
    };
    Personality p;
    if (auto x = get("vendor")) p.vendor = x->first;
    if (auto x = get("product")) p.product = x->first;
    if (auto x = get("revision")) p.revision = x->first;
    if (auto x = get("vendor-info")) p.vendorInfo = x->first;
    const std::pair<const char*, size_t> widths[] = {{"vendor", 8}, {"product", 16}, {"revision", 4}, {"vendor-info", 20}};
    for (const auto& [k, w] : widths)
      if (auto x = get(k); x && x->first.size() > w)
        return fail(x->second, std::string(k) + " is longer than " + std::to_string(w) + " characters");
    if (auto x = get("reads")) {
      p.reads = 0;
      for (const auto& w : Words(Lower(x->first))) {
        if (w == "be") p.reads |= kReadCd;
        else if (w == "28") p.reads |= kRead10;
        else if (w == "d4") p.reads |= kReadD4;
        else if (w == "d8") p.reads |= kReadD8;
        else return fail(x->second, "reads: unknown read command '" + w + "' (be, 28, d4, d8)");
      }
    }
    if (auto x = get("q-format")) {
      const std::string w = Lower(x->first);
      if (w != "bcd" && w != "binary") return fail(x->second, "q-format must be bcd or binary");
      p.binaryQ = w == "binary";
    }
    auto drive = std::make_shared<VirtualDrive>(p, clock);

    if (auto x = get("disc"); x && !x->first.empty()) {
      std::string why;
      std::shared_ptr<const Disc> disc;
      const std::string& d = x->first;
      if (Lower(d.substr(0, 4)) == "gen:") {
        disc = ParseDiscDescription(d.substr(4), &why);
      } else {
        fs::path path = PathFromUtf8(d);
        if (path.is_relative() && !baseDir.empty()) path = PathFromUtf8(baseDir) / path;
        disc = LoadDiscFile(Utf8FromPath(path), &why);
      }
      if (!disc) return fail(x->second, "disc: " + why);
      drive->LoadAtPowerOn(disc);
    }
    uint64_t seed = 1;
    if (auto x = get("seed"); x && !Number(x->first, UINT64_MAX / 10, &seed))
      return fail(x->second, "seed must be a number");
    if (auto x = get("jitter")) {
      auto w = Words(x->first);
      uint32_t ppm = 0;
      uint64_t shift = 0;
      if (w.size() != 2 || !Probability(w[0], &ppm) || !Number(w[1], 588 * 10, &shift) || shift == 0)
        return fail(x->second, "jitter needs a probability from 0 to 1 and a largest shift in samples");
      drive->SetJitter(ppm, static_cast<uint32_t>(shift), seed);
    }
    if (auto x = get("q-errors")) {
      uint32_t ppm = 0;
      if (!Probability(x->first, &ppm)) return fail(x->second, "q-errors needs a probability from 0 to 1");
      drive->SetQErrors(ppm, seed);
    }
    if (auto x = get("stale-isrc")) {
      const std::string w = Lower(x->first);
      if (w != "yes" && w != "no") return fail(x->second, "stale-isrc must be yes or no");
      drive->SetStaleIsrc(w == "yes");
    }
    for (const char* k : {"unreadable", "flaky"}) {
      if (auto x = get(k)) {
        Ranges r;
        const bool flaky = k[0] == 'f';
        if (!ParseRanges(x->first, flaky, &r))
          return fail(x->second, flaky ? "flaky needs ranges like 2000-2003:3 (first-last:failures)"
                                       : "unreadable needs ranges like 1000-1010, 1200");
        for (const auto& e : r.list) drive->AddUnreadable(e.first, e.last, e.k);
      }
    }
    if (auto x = get("garbled")) {
      Ranges r;
      if (!ParseRanges(x->first, true, &r))
        return fail(x->second, "garbled needs ranges like 2000-2003:1 (first-last:wrong reads)");
      for (const auto& e : r.list) drive->AddGarbled(e.first, e.last, e.k);
    }
    uint64_t n = 0;
    if (auto x = get("cache")) {
      if (!Number(x->first, 100000, &n)) return fail(x->second, "cache must be a number of sectors");
      drive->SetCacheSectors(static_cast<uint32_t>(n));
    }
    if (auto x = get("lead-out")) {
      if (!Number(x->first, 0xFFFFFF, &n)) return fail(x->second, "lead-out must be an LBA");
      drive->SetLeadOutOverride(static_cast<uint32_t>(n));
    }
    if (auto x = get("spin-up")) {
      if (!Number(x->first, 600000, &n)) return fail(x->second, "spin-up must be milliseconds");
      drive->SetSpinUpMs(static_cast<uint32_t>(n));
    }
    if (auto x = get("not-ready")) {
      Trigger t;
      if (!ParseTrigger(x->first, &t)) return fail(x->second, "not-ready must be like 500ms or 3 commands");
      if (t.byTime) drive->NotReadyFor(t.value);
      else drive->NotReadyForCommands(t.value);
    }
    const std::pair<const char*, int> scripted[] = {{"remove-after", 0}, {"insert-after", 1}, {"reset-after", 2}};
    for (const auto& [k, what] : scripted) {
      if (auto x = get(k)) {
        Trigger t;
        if (!ParseTrigger(x->first, &t)) return fail(x->second, std::string(k) + " must be like 2000ms, 5s or 40 commands");
        if (what == 0) drive->ScheduleRemoval(t);
        else if (what == 1) drive->ScheduleInsertion(t);
        else drive->ScheduleBusReset(t);
      }
    }
    if (auto x = get("read-offset")) {
      const std::string& w = x->first;
      const bool negative = !w.empty() && w[0] == '-';
      const std::string digits = !w.empty() && (w[0] == '-' || w[0] == '+') ? w.substr(1) : w;
      if (!Number(digits, 588 * 150, &n))
        return fail(x->second, "read-offset must be samples from -88200 to 88200");
      drive->SetReadOffset(negative ? -static_cast<int32_t>(n) : static_cast<int32_t>(n));
    }
    if (auto x = get("overread")) {
      const std::string w = Lower(x->first);
      if (w != "yes" && w != "no") return fail(x->second, "overread must be yes or no");
      drive->SetOverread(w == "yes");
    }
    if (auto x = get("hang")) {
      auto w = Words(Lower(x->first));
      uint64_t op = 0, count = 1;
      const bool any = !w.empty() && w[0] == "any";
      if (w.empty() || w.size() > 2 || (!any && !Number(w[0], 0xFF, &op, 16)) ||
          (w.size() == 2 && !Number(w[1], 1000000, &count)))
        return fail(x->second, "hang needs an opcode in hex (or any) and a count");
      drive->HangCommands(static_cast<uint32_t>(count),
                          any ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(op)));
    }
    if (auto x = get("session-gap")) {
      const std::string w = Lower(x->first);
      if (w == "error") drive->SetSessionGap(VirtualDrive::SessionGap::CheckCondition);
      else if (w == "zeros") drive->SetSessionGap(VirtualDrive::SessionGap::Zeros);
      else return fail(x->second, "session-gap must be error or zeros");
    }
    if (auto x = get("command-log"); x && !x->first.empty()) {
      fs::path path = PathFromUtf8(x->first);
      if (path.is_relative() && !baseDir.empty()) path = PathFromUtf8(baseDir) / path;
      const std::string name = Utf8FromPath(path);
      if (!drive->SetCommandLogFile(name)) return fail(x->second, "cannot open command log " + name);
    }
    const auto& [a, t, l] = *addresses[i];
    bus.devices.push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(t), static_cast<uint8_t>(l), drive});
  }
  return bus;
}

std::optional<VirtualBus> LoadDrivesFile(const std::string& path, std::string* error, platform::Clock& clock) {
  // Callers sit at library boundaries (the ASPI entry points): whatever goes wrong becomes the
  // message.
  try {
    std::string bytes;
    if (const auto status = ReadTextFile(path, &bytes); status != TextFileStatus::Ok) {
      if (error) *error = TextFileProblem(status, path, "drives file");
      return std::nullopt;
    }
    std::string why;
    auto bus = ParseDrivesText(DecodeText(std::move(bytes)), Utf8FromPath(PathFromUtf8(path).parent_path()), &why,
                               clock);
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
