#include "sim/disc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/prng.h"
#include "sim/subchannel.h"
#include "sim/text_files.h"
#include "sim/text_parsing.h"

namespace sim {

namespace {

// Writes one stereo sample as four bytes, left first, low byte first. Going through uint16_t keeps
// the bit pattern of negative values: -2 becomes FE FF.
void PutSample(uint8_t* out, int16_t left, int16_t right) {
  const auto l = static_cast<uint16_t>(left), r = static_cast<uint16_t>(right);
  out[0] = static_cast<uint8_t>(l);
  out[1] = static_cast<uint8_t>(l >> 8);
  out[2] = static_cast<uint8_t>(r);
  out[3] = static_cast<uint8_t>(r >> 8);
}

uint8_t Bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

void Signal::Fill(uint64_t firstSample, uint32_t samples, uint8_t* out) const {
  for (uint32_t i = 0; i < samples; ++i, out += 4) {
    const uint64_t n = firstSample + i;
    switch (kind) {
      case Kind::Silence:
        PutSample(out, 0, 0);
        break;
      case Kind::Sine: {
        // The phase comes from integer arithmetic so that long discs keep their precision.
        const uint64_t phase = (n * frequency) % 44100;
        const double a = 2.0 * 3.14159265358979323846 * static_cast<double>(phase) / 44100.0;
        PutSample(out, static_cast<int16_t>(std::lround(amplitude * std::sin(a))),
                  static_cast<int16_t>(std::lround(amplitude * std::cos(a))));
        break;
      }
      case Kind::Noise: {
        const uint64_t v = SplitMix64(seed ^ (n * 0x9E3779B97F4A7C15ull));
        PutSample(out, static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>((v >> 16) & 0xFFFF));
        break;
      }
      case Kind::Ramp: {
        const uint32_t v =
            static_cast<uint32_t>(n * static_cast<uint64_t>(static_cast<uint32_t>(amplitude)));
        PutSample(out, static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>(~v & 0xFFFF));
        break;
      }
    }
  }
}

Signal Silence() { return Signal{}; }
Signal Sine(uint32_t frequencyHz, int32_t amplitude) {
  Signal s;
  s.kind = Signal::Kind::Sine;
  s.frequency = frequencyHz;
  s.amplitude = amplitude;
  return s;
}
Signal Noise(uint64_t seed) {
  Signal s;
  s.kind = Signal::Kind::Noise;
  s.seed = seed;
  return s;
}
Signal Ramp(int32_t step) {
  Signal s;
  s.kind = Signal::Kind::Ramp;
  s.amplitude = step;
  return s;
}

std::shared_ptr<BinFile> BinFile::Open(const std::string& path, std::string* error) {
  auto stream = std::make_shared<std::ifstream>(PathFromUtf8(path), std::ios::binary);
  if (!*stream) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  stream->seekg(0, std::ios::end);
  auto file = std::make_shared<BinFile>();
  file->path_ = path;
  file->size_ = static_cast<uint64_t>(stream->tellg());
  file->stream_ = stream;
  return file;
}

// Fills all of out whatever the file holds; what lies past its end reads as zeros. With a size of
// 5000, reading 2352 bytes at 4704 takes 296 from the file and zeroes the other 2056.
void BinFile::Read(uint64_t offset, uint8_t* out, uint32_t length) const {
  const uint64_t n = offset >= size_ ? 0 : std::min<uint64_t>(length, size_ - offset);
  std::memset(out + n, 0, static_cast<size_t>(length - n));
  if (n == 0) return;
  // Callers share both the stream position and the window, so the lock is held until the bytes are
  // copied out.
  std::lock_guard<std::mutex> lock(mutex_);
  auto* in = static_cast<std::ifstream*>(stream_.get());
  // What the file no longer holds (it shrank since it was opened) reads as zeros.
  const auto readAt = [in](uint64_t at, uint8_t* to, uint64_t count) {
    // A read that met the end of the file leaves the stream in a failed state, in which later
    // seeks and reads would do nothing.
    in->clear();
    in->seekg(static_cast<std::streamoff>(at));
    in->read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(count));
    const auto got = static_cast<uint64_t>(std::max<std::streamsize>(in->gcount(), 0));
    if (got < count) std::memset(to + got, 0, static_cast<size_t>(count - got));
  };
  // Long reads go straight to the caller's buffer and leave the window as it was.
  if (n >= kStraightBytes) {
    readAt(offset, out, n);
    return;
  }
  const bool inWindow = offset >= windowOffset_ && offset + n <= windowOffset_ + window_.size();
  if (!inWindow) {
    // The window starts at the requested offset and is cut at the end of the file. The copy below
    // stays inside it only because n is less than kStraightBytes here, so kWindowBytes must not be
    // made smaller than kStraightBytes.
    window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindowBytes, size_ - offset)));
    windowOffset_ = offset;
    readAt(offset, window_.data(), window_.size());
  }
  std::memcpy(out, window_.data() + (offset - windowOffset_), static_cast<size_t>(n));
}

uint8_t DefaultAdrControl(TrackKind kind) { return kind == TrackKind::Audio ? 0x10 : 0x14; }
uint8_t DefaultTrackMode(TrackKind kind) { return kind == TrackKind::Audio ? 0x00 : 0x04; }
uint8_t DefaultDataMode(TrackKind kind) {
  switch (kind) {
    case TrackKind::Mode1:
      return 1;
    case TrackKind::Mode2:
      return 2;
    default:
      return 0x0F;
  }
}

void WriteDataSectorHeader(uint32_t lba, TrackKind kind, uint8_t* sector) {
  static const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(sector, kSync, 12);
  // Header addresses count from 150 sectors before LBA 0. LBA 0 is therefore written as 00 02 00,
  // and LBA 4350 gives 4500, written as 01 00 00, in BCD.
  const uint32_t a = lba + 150;
  sector[12] = Bcd(a / (60 * 75));
  sector[13] = Bcd((a / 75) % 60);
  sector[14] = Bcd(a % 75);
  sector[15] = kind == TrackKind::Mode2 ? 2 : 1;
}

const Track* Disc::FindTrack(int number) const {
  for (const auto& t : tracks)
    if (t.number == number) return &t;
  return nullptr;
}

// Searches from the back for the last track that starts at or before lba; its length then decides.
// A pregap inside a session belongs to the track before it, as ComputeTrackLengths counts it
// there. Addresses before the first track or in a session gap give nullptr.
const Track* Disc::TrackAt(uint32_t lba) const {
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it)
    if (it->start <= lba) return lba - it->start < it->length ? &*it : nullptr;
  return nullptr;
}

// The extent before the first one that starts after lba is the only candidate. With runs 0 to 99
// and 250 to 299, address 120 finds the first run but lies past its count, so the result is
// nullptr.
static const Extent* FindExtent(const std::vector<Extent>& extents, uint32_t lba) {
  auto it = std::upper_bound(extents.begin(), extents.end(), lba,
                             [](uint32_t v, const Extent& e) { return v < e.lba; });
  if (it == extents.begin()) return nullptr;
  --it;
  return lba - it->lba < it->count ? &*it : nullptr;
}

// The end of the stretch around lba that has one source: the end of its extent, the start of the
// next extent if lba is in a hole, or the lead-out after the last one. The result is greater than
// lba in each case, which ReadRaw's loop relies on to make progress.
uint32_t Disc::SourceEnd(uint32_t lba) const {
  auto next = std::upper_bound(extents.begin(), extents.end(), lba,
                               [](uint32_t v, const Extent& e) { return v < e.lba; });
  if (next != extents.begin()) {
    const Extent& e = *std::prev(next);
    if (lba - e.lba < e.count) return e.lba + e.count;
  }
  return next == extents.end() ? std::max(LeadOut(), lba + 1) : next->lba;
}

// True from a session's lead-out up to the start of the next session's first track, except for
// sectors that an extent holds, such as that track's pregap.
bool Disc::InSessionGap(uint32_t lba) const {
  for (size_t i = 0; i + 1 < sessions.size(); ++i) {
    if (lba < sessions[i].leadOut) return false;
    const Track* next = nullptr;
    for (const auto& t : tracks)
      if (t.session == sessions[i + 1].number) {
        next = &t;
        break;
      }
    if (next && lba < next->start) return FindExtent(extents, lba) == nullptr;
  }
  return false;
}

TrackKind Disc::KindAt(uint32_t lba) const {
  const Extent* e = FindExtent(extents, lba);
  return e ? e->kind : TrackKind::Audio;
}

void Disc::ReadRaw(uint32_t lba, uint8_t* out) const {
  const Extent* e = FindExtent(extents, lba);
  if (!e) {
    std::memset(out, 0, kSectorBytes);
    return;
  }
  const uint32_t index = lba - e->lba;
  switch (e->source) {
    case Extent::Source::Bin:
      e->file->Read(e->fileOffset + uint64_t{index} * kSectorBytes, out, kSectorBytes);
      return;
    case Extent::Source::Zero:
      std::memset(out, 0, kSectorBytes);
      // Empty data sectors still carry sync, address and mode.
      if (e->kind != TrackKind::Audio) WriteDataSectorHeader(lba, e->kind, out);
      return;
    case Extent::Source::Generated:
      if (e->kind == TrackKind::Audio) {
        // Samples are numbered from the start of the disc, not of the track, so a signal runs on
        // without a break from sector to sector.
        e->signal.Fill(uint64_t{lba} * kSamplesPerSector, kSamplesPerSector, out);
        return;
      }
      std::memset(out, 0, kSectorBytes);
      WriteDataSectorHeader(lba, e->kind, out);
      {
        // Mode 1 keeps its EDC/ECC area zero; mode 2 (formless) has payload to the end.
        const uint32_t payload = e->kind == TrackKind::Mode1 ? 2048 : 2336;
        for (uint32_t i = 0; i < payload; i += 8) {
          // One hash supplies eight bytes. The offset i stays below 2336 and so never reaches the
          // address bits, which start at bit 20; each group of a sector gets its own hash input.
          const uint64_t v = SplitMix64(e->seed ^ (uint64_t{lba} << 20) ^ i);
          for (uint32_t b = 0; b < 8 && i + b < payload; ++b)
            out[16 + i + b] = static_cast<uint8_t>(v >> (8 * b));
        }
      }
      return;
  }
}

// Gives the same bytes as reading sector by sector, but fetches each stretch of a BIN extent with
// one Read. Holes and other sources go through the single-sector form.
void Disc::ReadRaw(uint32_t lba, uint32_t count, uint8_t* out) const {
  while (count > 0) {
    const uint32_t n = std::min(count, SourceEnd(lba) - lba);
    const Extent* e = FindExtent(extents, lba);
    if (e && e->source == Extent::Source::Bin) {
      e->file->Read(e->fileOffset + uint64_t{lba - e->lba} * kSectorBytes, out, n * kSectorBytes);
    } else {
      for (uint32_t i = 0; i < n; ++i) ReadRaw(lba + i, out + size_t{i} * kSectorBytes);
    }
    lba += n;
    out += size_t{n} * kSectorBytes;
    count -= n;
  }
}

// An empty string means the disc is valid. The overlap check compares neighbours only, so extents
// that are out of order are reported as overlapping too.
std::string Disc::Validate() const {
  if (tracks.empty()) return "the disc has no tracks";
  if (tracks.size() > 99) return "a disc holds at most 99 tracks";
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].number != tracks[0].number + static_cast<int>(i))
      return "track numbers must follow each other";
    if (i > 0 && tracks[i].start < tracks[i - 1].start + 1) return "track starts must ascend";
    if (i > 0 && tracks[i].session < tracks[i - 1].session) return "sessions must ascend";
  }
  for (size_t i = 1; i < extents.size(); ++i)
    if (extents[i].lba < extents[i - 1].lba + extents[i - 1].count) return "sector runs overlap";
  for (const auto& t : tracks) {
    bool found = false;
    for (const auto& s : sessions) found = found || s.number == t.session;
    if (!found) return "a track names a session that has no lead-out";
  }
  if (LeadOut() > kMaxLeadOut) return "the disc is too long: its lead-out lies past 99:59:74";
  return {};
}

// A track reaches to the next track's start in the same session, so the next pregap counts into
// it; the last one reaches to the session's lead-out. Starts of 0 and 1000 with a lead-out at 1500
// give lengths 1000 and 500. Starts and lead-outs must be set first.
void ComputeTrackLengths(Disc& disc) {
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    auto& t = disc.tracks[i];
    uint32_t end = t.start;
    if (i + 1 < disc.tracks.size() && disc.tracks[i + 1].session == t.session) {
      end = disc.tracks[i + 1].start;
    } else {
      for (const auto& s : disc.sessions)
        if (s.number == t.session) end = s.leadOut;
    }
    t.length = end > t.start ? end - t.start : 0;
  }
}

DiscBuilder& DiscBuilder::Audio(const Signal& signal, uint32_t sectors) {
  tracks_.push_back({TrackKind::Audio,
                     sectors,
                     signal,
                     0,
                     session_,
                     nextPregap_,
                     nextPregapSignal_,
                     -1,
                     -1,
                     -1,
                     -1,
                     {}});
  nextPregap_ = 0;
  nextPregapSignal_.reset();
  return *this;
}

DiscBuilder& DiscBuilder::Data(TrackKind kind, uint32_t sectors, uint64_t seed) {
  tracks_.push_back(
      {kind, sectors, Signal{}, seed, session_, nextPregap_, std::nullopt, -1, -1, -1, -1, {}});
  nextPregap_ = 0;
  nextPregapSignal_.reset();
  return *this;
}

DiscBuilder& DiscBuilder::Session() {
  ++session_;
  return *this;
}

DiscBuilder& DiscBuilder::Pregap(uint32_t sectors) {
  nextPregap_ = sectors;
  nextPregapSignal_.reset();
  return *this;
}

DiscBuilder& DiscBuilder::Pregap(uint32_t sectors, const Signal& signal) {
  nextPregap_ = sectors;
  nextPregapSignal_ = signal;
  return *this;
}

DiscBuilder& DiscBuilder::QControl(uint8_t value) {
  if (!tracks_.empty()) tracks_.back().qControl = value & 0x0F;
  return *this;
}
DiscBuilder& DiscBuilder::Isrc(const std::string& code) {
  if (!tracks_.empty()) tracks_.back().isrc = code;
  return *this;
}
DiscBuilder& DiscBuilder::Catalog(const std::string& digits) {
  catalog_ = digits;
  return *this;
}
DiscBuilder& DiscBuilder::CdText(std::vector<uint8_t> packs) {
  cdText_ = std::move(packs);
  return *this;
}

DiscBuilder& DiscBuilder::AdrControl(uint8_t value) {
  if (!tracks_.empty()) tracks_.back().adrControl = value;
  return *this;
}
DiscBuilder& DiscBuilder::TrackMode(uint8_t value) {
  if (!tracks_.empty()) tracks_.back().trackMode = value;
  return *this;
}
DiscBuilder& DiscBuilder::DataMode(uint8_t value) {
  if (!tracks_.empty()) tracks_.back().dataMode = value;
  return *this;
}

std::shared_ptr<const Disc> DiscBuilder::Build() const {
  auto disc = std::make_shared<Disc>();
  uint32_t lba = 0;
  int session = 0;
  int number = 1;
  for (const auto& p : tracks_) {
    if (p.session != session) {
      if (session != 0) {
        disc->sessions.push_back({session, lba});
        lba += kSessionGapSectors;
      }
      // A session number skipped by two Session() calls in a row still gets one gap only.
      session = p.session;
    }
    if (p.pregap) {
      Extent gap;
      gap.lba = lba;
      gap.count = p.pregap;
      gap.kind = p.kind;
      if (p.pregapSignal && p.kind == TrackKind::Audio) {
        gap.source = Extent::Source::Generated;
        gap.signal = *p.pregapSignal;
      }
      disc->extents.push_back(gap);
      lba += p.pregap;
    }
    Track t;
    t.number = number++;
    t.session = static_cast<int>(disc->sessions.size()) + 1;
    t.start = lba;
    t.kind = p.kind;
    t.adrControl =
        p.adrControl >= 0 ? static_cast<uint8_t>(p.adrControl) : DefaultAdrControl(p.kind);
    t.trackMode = p.trackMode >= 0 ? static_cast<uint8_t>(p.trackMode) : DefaultTrackMode(p.kind);
    t.dataMode = p.dataMode >= 0 ? static_cast<uint8_t>(p.dataMode) : DefaultDataMode(p.kind);
    t.pregap = p.pregap;
    t.qControl = p.qControl >= 0 ? static_cast<uint8_t>(p.qControl)
                                 : static_cast<uint8_t>(t.adrControl & 0x0F);
    t.isrc = p.isrc;
    disc->tracks.push_back(t);
    Extent e;
    e.lba = lba;
    e.count = p.sectors;
    e.source = Extent::Source::Generated;
    e.kind = p.kind;
    e.signal = p.signal;
    e.seed = p.seed;
    if (p.sectors) disc->extents.push_back(e);
    lba += p.sectors;
  }
  if (session != 0) disc->sessions.push_back({static_cast<int>(disc->sessions.size()) + 1, lba});
  disc->catalog = catalog_;
  disc->cdText = cdText_;
  ComputeTrackLengths(*disc);
  return disc;
}

// ---- the text form of generated discs ----

namespace {

bool ParseUnsigned(const std::string& s, uint64_t* out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  size_t i = 0;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

}  // namespace

// Accepts mm:ss:ff, whole seconds or a sector count: "00:10:00", "10s" and "750" all give 750. The
// last two forms are limited to 100 minutes.
bool ParseLength(const std::string& s, uint32_t* sectors) {
  uint64_t v = 0;
  if (s.find(':') != std::string::npos) return ParseMsf(s, sectors);
  if (!s.empty() && (s.back() == 's' || s.back() == 'S')) {
    if (!ParseUnsigned(s.substr(0, s.size() - 1), &v) || v > 100 * 60) return false;
    *sectors = static_cast<uint32_t>(v * 75);
    return true;
  }
  if (!ParseUnsigned(s, &v) || v > 100u * 60 * 75) return false;
  *sectors = static_cast<uint32_t>(v);
  return true;
}

std::shared_ptr<const Disc> ParseDiscDescription(const std::string& text, std::string* error) {
  DiscBuilder b;
  uint64_t seed = 1;
  int line = 1;
  size_t pos = 0;
  int statements = 0;
  auto fail = [&](const std::string& what) -> std::shared_ptr<const Disc> {
    if (error)
      *error = "statement " + std::to_string(statements) + " (line " + std::to_string(line) +
               "): " + what;
    return nullptr;
  };
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\n|", pos);
    if (end == std::string::npos) end = text.size();
    std::string stmt = text.substr(pos, end - pos);
    const bool newline = end < text.size() && text[end] == '\n';
    pos = end + 1;
    if (auto hash = stmt.find('#'); hash != std::string::npos) stmt.erase(hash);
    auto w = Words(stmt);
    if (!w.empty()) {
      ++statements;
      const std::string op = Lower(w[0]);
      // key=value options at the end of a track statement
      std::vector<std::pair<std::string, std::string>> opts;
      while (w.size() > 1 && w.back().find('=') != std::string::npos) {
        const auto eq = w.back().find('=');
        opts.insert(opts.begin(), {w.back().substr(0, eq), w.back().substr(eq + 1)});
        w.pop_back();
      }
      uint32_t len = 0;
      if (op == "seed") {
        if (w.size() != 2 || !ParseUnsigned(w[1], &seed)) return fail("seed needs one number");
      } else if (op == "session") {
        if (w.size() != 1) return fail("session takes no arguments");
        b.Session();
      } else if (op == "pregap") {
        if (w.size() != 2 || !ParseLength(w[1], &len)) return fail("pregap needs a length");
        b.Pregap(len);
      } else if (op == "catalog") {
        if (w.size() != 2 || !IsCatalogNumber(w[1])) return fail("catalog needs 13 digits");
        b.Catalog(w[1]);
      } else if (op == "audio") {
        if (w.size() < 3 || !ParseLength(w[1], &len) || len == 0)
          return fail("audio needs a length and a signal");
        const std::string sig = w[2];
        uint64_t a = 0, c = 0;
        const bool hasA = w.size() > 3 && ParseUnsigned(w[3], &a);
        const bool hasC = w.size() > 4 && ParseUnsigned(w[4], &c);
        if (w.size() > 3 && !hasA) return fail("bad signal argument '" + w[3] + "'");
        if (w.size() > 4 && !hasC) return fail("bad signal argument '" + w[4] + "'");
        if (sig == "silence" && w.size() == 3)
          b.Audio(Silence(), len);
        else if (sig == "sine" && hasA && w.size() <= 5 && a > 0 && a < 22050 && c <= 32767)
          b.Audio(Sine(static_cast<uint32_t>(a), hasC ? static_cast<int32_t>(c) : 12000), len);
        else if (sig == "noise" && w.size() <= 4)
          b.Audio(Noise(hasA ? a : seed), len);
        else if (sig == "ramp" && w.size() <= 4 && a <= 65535)
          b.Audio(Ramp(hasA ? static_cast<int32_t>(a) : 1), len);
        else
          return fail("unknown signal or wrong arguments: '" + stmt + "'");
        ++seed;
      } else if (op == "data") {
        if (w.size() != 3 || !ParseLength(w[2], &len) || len == 0)
          return fail("data needs mode1 or mode2 and a length");
        TrackKind kind;
        if (w[1] == "mode1")
          kind = TrackKind::Mode1;
        else if (w[1] == "mode2")
          kind = TrackKind::Mode2;
        else
          return fail("data mode must be mode1 or mode2");
        uint64_t s = seed++;
        for (auto it = opts.begin(); it != opts.end();) {
          if (it->first == "seed") {
            if (!ParseUnsigned(it->second, &s)) return fail("bad seed");
            it = opts.erase(it);
          } else {
            ++it;
          }
        }
        b.Data(kind, len, s);
      } else {
        return fail("unknown statement '" + op + "'");
      }
      for (const auto& [k, v] : opts) {
        uint64_t n = 0;
        if (k == "isrc" && (op == "audio" || op == "data")) {
          if (!IsIsrc(v)) return fail("isrc needs 12 characters: country, owner, year, serial");
          b.Isrc(v);
          continue;
        }
        if ((op != "audio" && op != "data") || !ParseUnsigned(v, &n) || n > 255)
          return fail("bad option '" + k + "=" + v + "'");
        if (k == "control")
          b.AdrControl(static_cast<uint8_t>(n));
        else if (k == "track-mode")
          b.TrackMode(static_cast<uint8_t>(n));
        else if (k == "data-mode")
          b.DataMode(static_cast<uint8_t>(n));
        else if (k == "q-control")
          b.QControl(static_cast<uint8_t>(n));
        else
          return fail("unknown option '" + k + "'");
      }
    }
    if (newline) ++line;
    if (end == text.size()) break;
  }
  auto disc = b.Build();
  if (auto why = disc->Validate(); !why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  return disc;
}

}  // namespace sim
