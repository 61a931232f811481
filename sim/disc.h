#pragma once
// The disc in the virtual drive: sessions, tracks as the TOC and READ TRACK INFORMATION describe
// them, and where every sector's 2352 bytes come from (a BIN file, a generator, or zeros).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t kSectorBytes = 2352;
constexpr uint32_t kSamplesPerSector = 588;
// Lead-out of a session (90 s), lead-in of the next (60 s) and the next track's 2 s pregap.
constexpr uint32_t kSessionGapSectors = 11400;
// The furthest lead-out a TOC can give in MSF (99:59:74, 150 sectors after LBA 0's 00:02:00).
constexpr uint32_t kMaxLeadOut = (99 * 60 + 59) * 75 + 74 - 150;

enum class TrackKind : uint8_t { Audio, Mode1, Mode2 };

// What fills audio sectors: a function of the absolute stereo sample index on the disc, so
// that consecutive tracks with the same signal join without a seam.
struct Signal {
  enum class Kind : uint8_t { Silence, Sine, Noise, Ramp };
  Kind kind = Kind::Silence;
  uint32_t frequency = 0;  // Sine: Hz
  int32_t amplitude = 0;   // Sine: peak; Ramp: step per sample
  uint64_t seed = 0;       // Noise
  void Fill(uint64_t firstSample, uint32_t samples, uint8_t* out) const;
};

Signal Silence();
Signal Sine(uint32_t frequencyHz, int32_t amplitude = 12000);
Signal Noise(uint64_t seed);
// Left rises by `step` per sample and wraps, right falls: no two nearby samples are alike, which
// is what overlap searches need.
Signal Ramp(int32_t step = 1);

// An open BIN file shared by all extents that map into it.
class BinFile {
 public:
  static std::shared_ptr<BinFile> Open(const std::string& path, std::string* error);
  uint64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }
  // Bytes past the end of the file read as zeros.
  void Read(uint64_t offset, uint8_t* out, uint32_t length) const;

 private:
  // Drives read a few sectors at a time, mostly in order: a window read ahead of them turns a
  // system read per sector into one per window.
  static constexpr uint32_t kWindowBytes = 64 * 2352;
  // A read of this much or more is a system read's worth of its own and goes straight to its
  // buffer: through the window, reads that each step back a few sectors (as overlapping reads
  // do) would refill it every time.
  static constexpr uint32_t kStraightBytes = 4 * 2352;

  std::string path_;
  uint64_t size_ = 0;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<void> stream_;  // the open std::ifstream
  mutable std::vector<uint8_t> window_;   // bytes of the file from windowOffset_
  mutable uint64_t windowOffset_ = 0;
};

// A run of sectors and their source.
struct Extent {
  enum class Source : uint8_t { Zero, Bin, Generated };
  uint32_t lba = 0;
  uint32_t count = 0;
  Source source = Source::Zero;
  TrackKind kind = TrackKind::Audio;  // Zero and Generated data sectors get sync and header
  std::shared_ptr<BinFile> file;
  uint64_t fileOffset = 0;  // of the extent's first sector
  Signal signal;            // audio
  uint64_t seed = 0;        // payload of generated data sectors
};

struct Track {
  int number = 1;
  int session = 1;
  uint32_t start = 0;   // LBA of INDEX 01
  uint32_t length = 0;  // sectors up to the next track or the session's lead-out
  TrackKind kind = TrackKind::Audio;
  uint8_t adrControl = 0x10;  // ADR 1; control 0 audio, 4 data
  uint8_t trackMode = 0;      // READ TRACK INFORMATION byte 5, low nibble
  uint8_t dataMode = 0x0F;    // byte 6, low nibble: 1, 2, or 0x0F for audio
  // Sectors of index 00 just before `start`. The sectors before the first track's start are
  // index 00 of it whatever this says: a disc has no other track to give them to.
  uint32_t pregap = 0;
  // The control nibble its Q frames carry: the TOC's, unless a disc was mastered otherwise.
  uint8_t qControl = 0;
  std::string isrc;  // 12 characters, or empty
  bool IsData() const { return kind != TrackKind::Audio; }
};

struct Session {
  int number = 1;
  uint32_t leadOut = 0;  // first sector after the session's last track
};

// What a drive would report by default for a track of the given kind.
uint8_t DefaultAdrControl(TrackKind kind);
uint8_t DefaultTrackMode(TrackKind kind);
uint8_t DefaultDataMode(TrackKind kind);

class Disc {
 public:
  std::vector<Session> sessions;
  std::vector<Track> tracks;    // in disc order, numbered consecutively
  std::vector<Extent> extents;  // sorted by lba, not overlapping
  std::string catalog;          // the media catalogue number: 13 digits, or empty
  std::vector<uint8_t> cdText;  // CD-Text packs of 18 bytes as the lead-in holds them

  uint32_t LeadOut() const { return sessions.empty() ? 0 : sessions.back().leadOut; }
  const Track* FindTrack(int number) const;
  // The track whose area (pregap included) holds the sector; nullptr in a session gap.
  const Track* TrackAt(uint32_t lba) const;
  // Between one session's lead-out and the next session's first track, where no sector was
  // recorded (a pregap the disc holds there is part of its track).
  bool InSessionGap(uint32_t lba) const;
  // The sector's raw 2352 bytes. Sectors of no extent (session gaps, unmapped) read as zeros.
  void ReadRaw(uint32_t lba, uint8_t* out) const;
  // `count` sectors from `lba` on, as ReadRaw gives each; the sectors a BIN file holds in a row
  // come in one read of it.
  void ReadRaw(uint32_t lba, uint32_t count, uint8_t* out) const;
  // The end of the run of sectors from `lba` on that come from one source (an extent, or the
  // unrecorded space between two): every sector of it has one kind and reads the same way.
  uint32_t SourceEnd(uint32_t lba) const;
  // Audio unless the sector lies in a data track's extent.
  TrackKind KindAt(uint32_t lba) const;
  // Checks the invariants the engine relies on, and that the lead-out is one a TOC can give;
  // empty when sound.
  std::string Validate() const;
};

// Sets every track's length from the next track's start or its session's lead-out.
void ComputeTrackLengths(Disc& disc);

// Sync pattern and header of a raw data sector at `lba` (the header holds its MSF address).
void WriteDataSectorHeader(uint32_t lba, TrackKind kind, uint8_t* sector);

// Makes a disc in a line:
//   DiscBuilder().Audio(Sine(440), 300).Audio(Silence(), 75).Session().Data(TrackKind::Mode1,
//   500).Build()
// Tracks follow each other without gaps; Session() starts a new session after the usual
// lead-out/lead-in gap. The per-track setters change the track added last.
class DiscBuilder {
 public:
  DiscBuilder& Audio(const Signal& signal, uint32_t sectors);
  DiscBuilder& Data(TrackKind kind, uint32_t sectors, uint64_t seed = 0);
  DiscBuilder& Session();
  // Of the track added next: index 00 before INDEX 01, silence unless a signal is given.
  DiscBuilder& Pregap(uint32_t sectors);
  DiscBuilder& Pregap(uint32_t sectors, const Signal& signal);
  DiscBuilder& AdrControl(uint8_t value);  // the TOC's and the Q frames' control alike
  DiscBuilder& QControl(uint8_t value);    // the Q frames' control nibble alone
  DiscBuilder& Isrc(const std::string& code);
  DiscBuilder& Catalog(const std::string& digits);
  DiscBuilder& CdText(std::vector<uint8_t> packs);
  DiscBuilder& TrackMode(uint8_t value);
  DiscBuilder& DataMode(uint8_t value);
  std::shared_ptr<const Disc> Build() const;

 private:
  struct Pending {
    TrackKind kind;
    uint32_t sectors;
    Signal signal;
    uint64_t seed;
    int session;
    uint32_t pregap;
    std::optional<Signal> pregapSignal;
    int adrControl = -1, trackMode = -1, dataMode = -1, qControl = -1;
    std::string isrc;
  };
  std::vector<Pending> tracks_;
  int session_ = 1;
  uint32_t nextPregap_ = 0;
  std::optional<Signal> nextPregapSignal_;
  std::string catalog_;
  std::vector<uint8_t> cdText_;
};

// The text form of a generated disc, one statement per line or separated by '|':
//   audio <length> <silence | sine HZ [AMP] | noise [SEED] | ramp [STEP]> [key=value...]
//   data <mode1 | mode2> <length> [seed=N] [key=value...]
//   session
//   pregap <length>
//   seed <N>            default seed for noise and data payloads
//   catalog <13 digits>
// Lengths are sectors, "<n>s" seconds, or mm:ss:ff. Keys: control, track-mode, data-mode,
// q-control, isrc (12 characters).
std::shared_ptr<const Disc> ParseDiscDescription(const std::string& text, std::string* error);

// Loads a CUE sheet and its BIN files, or a generated-disc file (by content: a file whose first
// statement is a generator statement). Errors name the file and line.
std::shared_ptr<const Disc> LoadCueSheet(const std::string& path, std::string* error);
std::shared_ptr<const Disc> LoadDiscFile(const std::string& path, std::string* error);

}  // namespace sim
