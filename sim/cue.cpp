// CUE sheets with BIN files. The sheet's sectors are laid end to end over its files; PREGAP,
// POSTGAP and the gap before a second session are sectors the files do not hold. A track may
// begin in one file and reach INDEX 01 in the next (sheets that keep each gap at the end of the
// previous track's file).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>

#include "sim/cd_text.h"
#include "sim/disc.h"
#include "sim/subchannel.h"
#include "sim/text_files.h"
#include "sim/text_parsing.h"

namespace sim {

namespace fs = std::filesystem;

// Converts mm:ss:ff to sectors at 75 a second: "02:30:10" gives (2 * 60 + 30) * 75 + 10 = 11260.
// On failure *sectors is left as it was.
bool ParseMsf(const std::string& s, uint32_t* sectors) {
  uint32_t part[3] = {};
  int n = 0;
  size_t digits = 0;
  for (char c : s) {
    if (c == ':') {
      if (digits == 0 || ++n > 2) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      // Three digits at most keep the sum far from overflow: 999:59:74 is 4499999 sectors.
      if (++digits > 3) return false;
      part[n] = part[n] * 10 + static_cast<uint32_t>(c - '0');
    } else {
      return false;
    }
  }
  // Two colons are required, and digits == 0 catches a missing last field, as in "02:30:".
  if (n != 2 || digits == 0 || part[1] >= 60 || part[2] >= 75) return false;
  *sectors = (part[0] * 60 + part[1]) * 75 + part[2];
  return true;
}

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 0x7F may be where char is signed.
std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Words of a line; a double-quoted word may hold blanks. False for an unterminated quote.
bool Tokens(const std::string& line, std::vector<std::string>* out) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string w;
    // A quote counts only at the start of a word; inside one it is an ordinary character. An empty
    // pair of quotes still yields a word, so TITLE "" has the two words its check asks for.
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      w = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    }
    out->push_back(w);
  }
  return true;
}

// Sheets written on other systems name their files with any case and with backslashes: find
// the file component by component, exactly first, then without regard to case.
std::optional<fs::path> FindFile(const fs::path& dir, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path rel = PathFromUtf8(name);
  // An absolute path is taken as it stands, without the search that ignores case.
  if (rel.is_absolute()) {
    std::error_code ec;
    if (fs::is_regular_file(rel, ec)) return rel;
    return std::nullopt;
  }
  fs::path cur = dir;
  for (const auto& part : rel) {
    std::error_code ec;
    if (fs::exists(cur / part, ec)) {
      cur /= part;
      continue;
    }
    const std::string want = Lower(Utf8FromPath(part));
    bool found = false;
    // A sheet named without a directory leaves cur empty, which cannot be listed, hence ".". An
    // error while listing ends the loop and counts as not found. Where several names differ only
    // in case, the first one listed is taken.
    for (fs::directory_iterator it(cur.empty() ? fs::path(".") : cur, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (Lower(Utf8FromPath(it->path().filename())) == want) {
        cur = it->path();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  std::error_code ec;
  // The search also matches directories, so the final result must be checked to be a file.
  if (!fs::is_regular_file(cur, ec)) return std::nullopt;
  return cur;
}

// One FILE of the sheet, holding stream sectors base up to, but not including, base + sectors.
struct CueFile {
  std::shared_ptr<BinFile> bin;
  uint64_t base = 0;  // first sector in the stream of all files
  uint64_t sectors = 0;
};

// What the sheet says of one track, gathered line by line. g0 and g1 count sectors held in files
// only; the gaps inserted later are added by lbaBefore in LoadCueSheet.
struct CueTrack {
  int number = 0;
  int line = 0;
  TrackKind kind = TrackKind::Audio;
  int session = 1;
  uint8_t flags = 0;
  uint32_t pregap = 0, postgap = 0;
  std::optional<uint64_t> index0, index1;  // sectors into the file
  int index1Line = 0;
  // Stream sector of the latest INDEX, meaningful only once anyIndex is set.
  uint64_t lastIndex = 0;
  bool anyIndex = false;
  uint64_t g0 = 0, g1 = 0;  // first index and INDEX 01 in the stream
  std::string isrc;
  std::string title, performer, songwriter;  // UTF-8
};

// CD-Text of a sheet is written in ISO 8859-1: characters beyond it become '?'.
std::string Latin1FromUtf8(const std::string& s) {
  std::string out;
  // Each round decodes one character and writes one byte. The bytes C3 A9 give 0x03, then (0x03 <<
  // 6) | 0x29 = 0xE9, while U+0141 is above 0xFF and turns into '?'.
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xC0 && c < 0xE0)
      n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c < 0xF0)
      n = 3, cp = c & 0x0F;
    else if (c >= 0xF0)
      n = 4, cp = c & 0x07;
    for (size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += n;
    // A zero also becomes '?', because a zero byte in the packs ends a string and would shift the
    // texts after it to the wrong tracks.
    out += cp < 0x100 && cp != 0 ? static_cast<char>(cp) : '?';
  }
  return out;
}

// A CDTEXTFILE holds the packs as a drive's READ TOC gives them: with or without the four
// bytes of header in front, and at times a NUL after them.
bool ReadCdTextFile(const fs::path& path, std::vector<uint8_t>* packs) {
  std::string why;
  auto file = BinFile::Open(Utf8FromPath(path), &why);
  // The limit is a header, eight blocks of 256 packs and a closing NUL, 36869 bytes, which also
  // bounds the buffer allocated next.
  if (!file || file->Size() > 4 + 8 * 256 * 18 + 1) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(file->Size()));
  file->Read(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  size_t from = 0, size = bytes.size();
  // The remainder tells the layout: 41 bytes leave 5, so the NUL is dropped; 40 leave 4, so the
  // header is skipped and two packs of 18 remain.
  if (size % 18 == 1 || size % 18 == 5) --size;
  if (size % 18 == 4) from = 4;
  if ((size - from) % 18 != 0 || size == from) return false;
  packs->assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(size));
  return true;
}

// A run of sectors that no file holds. Several may share the same at; their order in the vector is
// then their order on the disc.
struct Insertion {
  uint64_t at;  // before this stream sector
  uint32_t count;
  TrackKind kind;
  bool betweenSessions = false;  // lead-out and lead-in: sectors of neither session
};

}  // namespace

// Parsing works in stream sectors, which count file contents only. Once all tracks are known, the
// gaps are collected as insertions, and lbaBefore turns stream sectors into disc addresses for
// extents, tracks and sessions. The first problem ends the load with nullptr and, if error is
// given, a message.
std::shared_ptr<const Disc> LoadCueSheet(const std::string& path, std::string* error) {
  const fs::path sheet = PathFromUtf8(path);
  const std::string label = Utf8FromPath(sheet.filename());
  auto fail = [&](int line, const std::string& what) -> std::shared_ptr<const Disc> {
    if (error)
      *error =
          line > 0 ? label + ", line " + std::to_string(line) + ": " + what : label + ": " + what;
    return nullptr;
  };
  std::string bytes;
  if (const auto status = ReadTextFile(path, &bytes); status != TextFileStatus::Ok)
    return fail(0, status == TextFileStatus::CannotOpen
                       ? "cannot open the CUE sheet"
                       : TextFileProblem(status, label, "CUE sheet"));
  const std::string content = DecodeText(std::move(bytes));
  std::istringstream in(content);
  const fs::path dir = sheet.parent_path();

  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
  std::string catalog, discTitle, discPerformer, discSongwriter;
  std::optional<std::vector<uint8_t>> cdTextFile;
  int session = 1;
  uint64_t totalSectors = 0;
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    // getline cuts at the line feed only, so a CR LF sheet leaves the CR here.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::vector<std::string> w;
    if (!Tokens(text, &w)) return fail(lineNo, "unterminated quote");
    if (w.empty()) continue;
    const std::string key = Upper(w[0]);
    // A remark other than REM SESSION is skipped whatever it holds.
    if (key == "REM") {
      if (w.size() >= 2 && Upper(w[1]) == "SESSION") {
        uint32_t n = 0;
        if (w.size() != 3 || !ParsePlainNumber(w[2], 99, &n) || n < 1)
          return fail(lineNo, "REM SESSION needs a session number");
        if (static_cast<int>(n) < session || static_cast<int>(n) > session + 1)
          return fail(lineNo, "sessions must be numbered 1, 2, ... in order");
        if (static_cast<int>(n) > session && tracks.empty())
          return fail(lineNo, "a second session needs tracks in the first");
        // Takes effect from the next TRACK on; the current track keeps its session.
        session = static_cast<int>(n);
      }
      continue;
    }
    if (key == "CATALOG") {
      if (w.size() != 2 || !IsCatalogNumber(w[1])) return fail(lineNo, "CATALOG needs 13 digits");
      catalog = w[1];
      continue;
    }
    if (key == "CDTEXTFILE") {
      if (w.size() != 2) return fail(lineNo, "CDTEXTFILE needs a file name");
      auto found = FindFile(dir, w[1]);
      if (!found) return fail(lineNo, "file not found: " + w[1]);
      std::vector<uint8_t> packs;
      if (!ReadCdTextFile(*found, &packs))
        return fail(lineNo, "not a file of CD-Text packs: " + w[1]);
      cdTextFile = std::move(packs);
      continue;
    }
    if (key == "TITLE" || key == "PERFORMER" || key == "SONGWRITER") {
      if (w.size() != 2)
        return fail(lineNo, key + " needs one text (in quotes when it has blanks)");
      // The same commands describe the disc before the first TRACK and the latest track after it.
      // A repeated one replaces the earlier text.
      const bool disc = tracks.empty();
      std::string& to = key == "TITLE"       ? (disc ? discTitle : tracks.back().title)
                        : key == "PERFORMER" ? (disc ? discPerformer : tracks.back().performer)
                                             : (disc ? discSongwriter : tracks.back().songwriter);
      to = w[1];
      continue;
    }
    // Recognised but not used. This has to stand before the check for a missing TRACK, as these
    // commands may describe the whole disc.
    if (key == "COMPOSER" || key == "ARRANGER" || key == "MESSAGE" || key == "DISC_ID" ||
        key == "GENRE" || key == "TOC_INFO1" || key == "TOC_INFO2" || key == "UPC_EAN" ||
        key == "SIZE_INFO")
      continue;
    if (key == "FILE") {
      if (w.size() != 3) return fail(lineNo, "FILE needs a name and a type");
      if (Upper(w[2]) != "BINARY")
        return fail(lineNo, "only BINARY files are supported, not " + w[2]);
      auto found = FindFile(dir, w[1]);
      if (!found) return fail(lineNo, "file not found: " + w[1]);
      std::string why;
      auto bin = BinFile::Open(Utf8FromPath(*found), &why);
      if (!bin) return fail(lineNo, why);
      if (bin->Size() == 0) return fail(lineNo, "file is empty: " + w[1]);
      CueFile f;
      f.bin = bin;
      // Files follow each other without a gap: after a first file of 1000 sectors, the second has
      // base 1000.
      f.base = totalSectors;
      // A short last sector is padded with zeros, as burning programs do.
      f.sectors = (bin->Size() + kSectorBytes - 1) / kSectorBytes;
      totalSectors += f.sectors;
      files.push_back(f);
      continue;
    }
    if (key == "TRACK") {
      if (files.empty()) return fail(lineNo, "TRACK before any FILE");
      uint32_t n = 0;
      if (w.size() != 3 || !ParsePlainNumber(w[1], 99, &n) || n < 1)
        return fail(lineNo, "TRACK needs a number from 1 to 99 and a type");
      // The first track may have any number from 1 to 99; only the later ones must go up by one.
      if (!tracks.empty() && static_cast<int>(n) != tracks.back().number + 1)
        return fail(lineNo, "track numbers must follow each other");
      // The message names the line of the unfinished track, not that of the TRACK which revealed
      // it.
      if (!tracks.empty() && !tracks.back().index1)
        return fail(tracks.back().line,
                    "track " + std::to_string(tracks.back().number) + " has no INDEX 01");
      CueTrack t;
      t.number = static_cast<int>(n);
      t.line = lineNo;
      t.session = session;
      const std::string type = Upper(w[2]);
      if (type == "AUDIO")
        t.kind = TrackKind::Audio;
      else if (type == "MODE1/2352")
        t.kind = TrackKind::Mode1;
      else if (type == "MODE2/2352")
        t.kind = TrackKind::Mode2;
      else
        return fail(lineNo, "unsupported track type " + w[2]);
      // Catches a session without tracks: REM SESSION 2 directly followed by REM SESSION 3 passes
      // the check there, but the next track would jump from session 1 to 3.
      if (!tracks.empty() && tracks.back().session != session &&
          t.session != tracks.back().session + 1)
        return fail(lineNo, "sessions must follow each other");
      tracks.push_back(t);
      continue;
    }
    if (tracks.empty()) return fail(lineNo, key + " before any TRACK");
    // The reference stays valid because nothing below adds to tracks.
    CueTrack& t = tracks.back();
    if (key == "ISRC") {
      if (w.size() != 2 || !IsIsrc(w[1]))
        return fail(lineNo,
                    "ISRC needs 12 characters: country, owner, year, serial (like GBAYE6700012)");
      t.isrc = w[1];
      continue;
    }
    if (key == "FLAGS") {
      // The values are control bits, merged into the track's defaults further down. SCMS and DATA
      // are accepted but set nothing.
      for (size_t i = 1; i < w.size(); ++i) {
        const std::string f = Upper(w[i]);
        if (f == "PRE")
          t.flags |= 0x01;
        else if (f == "DCP")
          t.flags |= 0x02;
        else if (f == "4CH")
          t.flags |= 0x08;
        else if (f == "SCMS" || f == "DATA")
          continue;
        else
          return fail(lineNo, "unknown flag " + w[i]);
      }
      continue;
    }
    if (key == "PREGAP" || key == "POSTGAP") {
      uint32_t len = 0;
      if (w.size() != 2 || !ParseMsf(w[1], &len))
        return fail(lineNo, key + " needs a time mm:ss:ff");
      if (key == "PREGAP") {
        // The pregap is inserted ahead of the track's first index, so it has to be known before
        // that index. POSTGAP may stand anywhere in the track.
        if (t.anyIndex) return fail(lineNo, "PREGAP after an INDEX");
        t.pregap = len;
      } else {
        t.postgap = len;
      }
      continue;
    }
    if (key == "INDEX") {
      uint32_t n = 0, at = 0;
      if (w.size() != 3 || !ParsePlainNumber(w[1], 99, &n))
        return fail(lineNo, "INDEX needs a number and a time");
      if (!ParseMsf(w[2], &at))
        return fail(lineNo, "bad time " + w[2] + " (mm:ss:ff, ss below 60, ff below 75)");
      // INDEX times count from the start of the latest FILE. With base 1000, 00:02:00 is sector
      // 150 of the file and 1150 of the stream, so the order checks below also work when a track
      // runs on into the next file.
      const uint64_t g = files.back().base + at;
      if (at >= files.back().sectors) return fail(lineNo, "INDEX lies beyond the end of its file");
      if (t.anyIndex && g < t.lastIndex) return fail(lineNo, "INDEX times must ascend");
      // The first index must lie beyond the previous track's INDEX 01, which leaves that track at
      // least one sector.
      if (tracks.size() > 1 && !t.anyIndex && g <= tracks[tracks.size() - 2].g1)
        return fail(lineNo,
                    "track " + std::to_string(t.number) + " starts before the previous track ends");
      if (n == 0) {
        if (t.anyIndex) return fail(lineNo, "INDEX 00 must come first");
        t.index0 = at;
        t.g0 = g;
      } else if (n == 1) {
        if (t.index1) return fail(lineNo, "second INDEX 01");
        t.index1 = at;
        t.g1 = g;
        // Without INDEX 00 the track has no gap in the file, and both marks fall together.
        if (!t.index0) t.g0 = g;
        t.index1Line = lineNo;
      } else if (!t.index1) {
        return fail(lineNo, "INDEX " + w[1] + " before INDEX 01");
      }
      t.lastIndex = g;
      t.anyIndex = true;
      continue;
    }
    return fail(lineNo, "unknown command " + w[0]);
  }
  if (tracks.empty()) return fail(0, "no tracks");
  // The same check under TRACK needs a following track, so the last one is checked here.
  if (!tracks.back().index1)
    return fail(tracks.back().line,
                "track " + std::to_string(tracks.back().number) + " has no INDEX 01");

  // Sectors that no file holds, in stream order.
  std::vector<Insertion> ins;
  auto disc = std::make_shared<Disc>();
  for (size_t i = 0; i < tracks.size(); ++i) {
    // At one boundary the order on the disc is the previous POSTGAP, the gap between sessions,
    // then this PREGAP. The pushes must keep that order, as the addresses of insertions depend on
    // it.
    const CueTrack& t = tracks[i];
    if (i > 0 && tracks[i - 1].postgap)
      ins.push_back({t.g0, tracks[i - 1].postgap, tracks[i - 1].kind});
    if (i > 0 && t.session != tracks[i - 1].session) {
      // The gap that the file and PREGAP already supply counts towards the session gap. With 150
      // sectors from the file and no PREGAP, kSessionGapSectors - 150 are added, so INDEX 01 lies
      // kSessionGapSectors after the end of the previous session.
      const uint64_t fromFile = t.g1 - t.g0 + t.pregap;
      const uint32_t gap =
          fromFile >= kSessionGapSectors ? 0 : static_cast<uint32_t>(kSessionGapSectors - fromFile);
      ins.push_back({t.g0, gap, TrackKind::Audio, true});
    }
    if (t.pregap) ins.push_back({t.g0, t.pregap, t.kind});
  }
  // No track follows the last one, so its POSTGAP is no insertion and is added to the end
  // separately.
  const uint32_t finalPostgap = tracks.back().postgap;
  auto lbaBefore = [&](uint64_t g) {  // of stream sector g, counting insertions placed before it
    uint64_t extra = 0;
    // An insertion at g itself counts, as it lies in front of g: with 150 sectors inserted at
    // 1000, sector 999 stays at 999 and sector 1000 moves to 1150.
    for (const auto& x : ins)
      if (x.at <= g) extra += x.count;
    return g + extra;
  };
  // The largest address is checked before any is narrowed to 32 bits below.
  if (lbaBefore(totalSectors) + finalPostgap > kMaxLeadOut)
    return fail(0, "the disc is too long: its lead-out lies past 99:59:74");

  // Regions of the stream with one kind each: before track 1, then each track from its first
  // index to the next track's first index.
  struct Region {
    uint64_t from, to;
    TrackKind kind;
  };
  std::vector<Region> regions;
  // File sectors ahead of the first index belong to no track, but still occupy the disc, with
  // track 1's kind.
  if (tracks[0].g0 > 0) regions.push_back({0, tracks[0].g0, tracks[0].kind});
  for (size_t i = 0; i < tracks.size(); ++i)
    regions.push_back(
        {tracks[i].g0, i + 1 < tracks.size() ? tracks[i + 1].g0 : totalSectors, tracks[i].kind});
  for (const auto& r : regions) {
    for (const auto& f : files) {
      // An extent reads from one file, so a region is split where files meet. With two files of
      // 1000 sectors, region 900 to 1300 gives 100 sectors at sector 900 of the first and 300 at
      // the start of the second. Insertions lie only at region borders, so each piece is unbroken
      // on the disc.
      const uint64_t a = std::max(r.from, f.base), b = std::min(r.to, f.base + f.sectors);
      if (a >= b) continue;
      Extent e;
      e.lba = static_cast<uint32_t>(lbaBefore(a));
      e.count = static_cast<uint32_t>(b - a);
      e.source = Extent::Source::Bin;
      e.kind = r.kind;
      e.file = f.bin;
      e.fileOffset = (a - f.base) * kSectorBytes;
      disc->extents.push_back(e);
    }
  }
  // Inserted runs: silence for audio, empty sectors with headers for data. The gap between
  // sessions has no sectors at all.
  for (const auto& x : ins) {
    if (x.betweenSessions) continue;
    uint64_t before = 0;
    // Only insertions ahead of this one in the vector move it. With a POSTGAP of 75 and a PREGAP
    // of 150 at 1000, the first starts at 1000, the second at 1075 and the file goes on at 1225. A
    // session gap gets no extent but still counts here.
    for (const auto& y : ins) {
      if (&y == &x) break;
      if (y.at <= x.at) before += y.count;
    }
    Extent e;
    e.lba = static_cast<uint32_t>(x.at + before);
    e.count = x.count;
    e.kind = x.kind;
    if (e.count) disc->extents.push_back(e);
  }
  if (finalPostgap) {
    Extent e;
    e.lba = static_cast<uint32_t>(lbaBefore(totalSectors));
    e.count = finalPostgap;
    e.kind = tracks.back().kind;
    disc->extents.push_back(e);
  }
  // Extents from files were added first and inserted ones after them, so sorting restores disc
  // order.
  std::sort(disc->extents.begin(), disc->extents.end(),
            [](const Extent& a, const Extent& b) { return a.lba < b.lba; });

  for (size_t i = 0; i < tracks.size(); ++i) {
    const CueTrack& c = tracks[i];
    if (i > 0 && c.session != tracks[i - 1].session) {
      // The first session ends where its last track's sectors (and POSTGAP) end.
      uint64_t extra = 0;
      // Insertions at c.g0 itself are left out, because the session gap and the new PREGAP are
      // among them. The old track's POSTGAP lies there too and is added back by hand: with c.g0 at
      // 1000, nothing inserted earlier and a POSTGAP of 75, the session ends at 1075.
      for (const auto& x : ins)
        if (x.at < c.g0) extra += x.count;
      disc->sessions.push_back(
          {tracks[i - 1].session, static_cast<uint32_t>(c.g0 + extra + tracks[i - 1].postgap)});
    }
    Track t;
    t.number = c.number;
    t.session = c.session;
    t.start = static_cast<uint32_t>(lbaBefore(c.g1));
    t.kind = c.kind;
    t.adrControl = static_cast<uint8_t>(DefaultAdrControl(c.kind) | c.flags);
    t.trackMode = static_cast<uint8_t>(DefaultTrackMode(c.kind) | c.flags);
    t.dataMode = DefaultDataMode(c.kind);
    t.qControl = static_cast<uint8_t>(t.adrControl & 0x0F);
    // lbaBefore(c.g0) already lies behind the inserted PREGAP, so that is taken off again. With g0
    // 1000, g1 1150 and PREGAP 75 as the only insertion, start is 1225 and the gap 1225 - (1075 -
    // 75) = 225. A gap between sessions is not counted.
    t.pregap = static_cast<uint32_t>(t.start - (lbaBefore(c.g0) - c.pregap));
    t.isrc = c.isrc;
    disc->tracks.push_back(t);
  }
  disc->catalog = catalog;
  // A pack file replaces all texts of the sheet; the two are not merged.
  if (cdTextFile) {
    disc->cdText = std::move(*cdTextFile);
  } else {
    // The block keeps its defaults, English and ISO 8859-1, which is why add converts each string.
    CdTextBlock block;
    bool any = false;
    const auto add = [&](std::vector<std::string>& to, const std::string& discText, auto member) {
      bool given = !discText.empty();
      // One text anywhere is enough to include the kind. Then the disc and every track get an
      // entry, empty or not, since a string's index decides its track; otherwise the list stays
      // empty and CdTextPacks leaves the kind out.
      for (const auto& c : tracks) given = given || !(c.*member).empty();
      if (!given) return;
      any = true;
      to.push_back(Latin1FromUtf8(discText));
      for (const auto& c : tracks) to.push_back(Latin1FromUtf8(c.*member));
    };
    add(block.titles, discTitle, &CueTrack::title);
    add(block.performers, discPerformer, &CueTrack::performer);
    add(block.songwriters, discSongwriter, &CueTrack::songwriter);
    // The block's strings are indexed by track number: a first track above 1 leaves holes.
    for (auto* v : {&block.titles, &block.performers, &block.songwriters})
      if (!v->empty() && tracks.front().number > 1)
        v->insert(v->begin() + 1, static_cast<size_t>(tracks.front().number - 1), std::string());
    if (any) disc->cdText = CdTextPacks({block}, tracks.front().number, tracks.back().number);
  }
  // The loop above closes a session only when the next one begins, so the last is closed here,
  // behind the final POSTGAP.
  disc->sessions.push_back(
      {tracks.back().session, static_cast<uint32_t>(lbaBefore(totalSectors) + finalPostgap)});
  ComputeTrackLengths(*disc);
  // An empty string means the disc is valid. By now a problem can no longer be tied to a line.
  if (auto why = disc->Validate(); !why.empty()) return fail(0, why);
  return disc;
}

std::shared_ptr<const Disc> LoadDiscFile(const std::string& path, std::string* error) {
  const fs::path file = PathFromUtf8(path);
  // The extension alone decides, in any case: ".CUE" is read as a sheet, everything else as a disc
  // description.
  if (Lower(Utf8FromPath(file.extension())) == ".cue") return LoadCueSheet(path, error);
  std::string bytes;
  if (const auto status = ReadTextFile(path, &bytes); status != TextFileStatus::Ok) {
    // Most often a BIN file named where its CUE sheet belongs.
    if (error)
      *error = status == TextFileStatus::CannotOpen
                   ? "cannot open " + path
                   : TextFileProblem(status, path, "CUE sheet or generated-disc file");
    return nullptr;
  }
  std::string why;
  auto disc = ParseDiscDescription(DecodeText(std::move(bytes)), &why);
  // error is written only on failure, so after success it keeps its earlier content.
  if (!disc && error) *error = Utf8FromPath(file.filename()) + ", " + why;
  return disc;
}

}  // namespace sim
