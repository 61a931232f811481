#pragma once
// A CD drive that answers MMC command blocks from a disc model, with the faults real drives
// have, switched on and off at run time, and a log of every command it was sent.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mmc/mmc.h"
#include "platform/clock.h"
#include "sim/disc.h"
#include "sim/prng.h"
#include "sim/scsi_target.h"

namespace sim {

// The read commands a drive answers.
enum ReadCommand : uint8_t {
  kReadCd = 0x01,  // READ CD (0xBE)
  kRead10 = 0x02,  // READ(10) (0x28) of audio, in 2352-byte block mode
  kReadD4 = 0x04,  // vendor read 0xD4 (10 bytes)
  kReadD8 = 0x08,  // vendor read 0xD8 (12 bytes)
};

struct Personality {
  std::string vendor = "KESTRIN";  // INQUIRY texts, padded with blanks to 8, 16, 4 and 20
  std::string product = "VIRTUAL CD-ROM";
  std::string revision = "1.00";
  std::string vendorInfo;
  uint8_t reads = kReadCd | kRead10;
  // Formatted Q with its numbers in binary instead of BCD, as some drives give it.
  bool binaryQ = false;

  static Personality Modern();   // READ CD only
  static Personality OldScsi();  // READ(10) after MODE SELECT only
  static Personality Vendor();   // READ(10) and the vendor reads, no READ CD
};

// When a scripted event happens: after some time on the drive's clock or after some commands,
// counted from when it was scheduled.
struct Trigger {
  bool byTime = true;
  uint32_t value = 0;
  static Trigger AfterMs(uint32_t ms) { return {true, ms}; }
  static Trigger AfterCommands(uint32_t n) { return {false, n}; }
};

using SenseCode = mmc::SenseTriple;

struct CommandRecord {
  std::vector<uint8_t> cdb;
  uint8_t srbFlags = 0;
  DataDirection direction = DataDirection::None;
  uint32_t dataLength = 0;  // the buffer the request offered
  uint32_t transferred = 0;
  uint8_t status = 0;
  SenseCode sense;
  bool completed = true;
  uint32_t tick = 0;  // the drive's clock when the command arrived
  uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
  std::string Hex() const;  // the CDB: "43 00 00 00 00 00 00 03 24 00"
  // One line of the command log file:
  // "cdb=BE 00 00 00 00 00 00 00 1A F0 00 00 flags=48 len=61152 xfer=61152 status=00
  // sense=00/00/00" A command that never completed shows "status=--".
  std::string Line() const;
};

std::string Hex(const uint8_t* bytes, size_t length);

class VirtualDrive : public ScsiTarget {
 public:
  explicit VirtualDrive(Personality personality = {},
                        platform::Clock& clock = platform::SystemClock());
  VirtualDrive(const VirtualDrive&) = delete;
  VirtualDrive& operator=(const VirtualDrive&) = delete;

  ScsiOutcome Execute(const ScsiCommand& command) override;
  bool TakeMediaChanged() override;

  // --- the disc ---
  void Insert(std::shared_ptr<const Disc> disc);  // a media change; no-op for nullptr
  // A disc that was in the drive when the system started: the host adapter's bus scan has
  // already taken the power-on attention, so no media change is reported.
  void LoadAtPowerOn(std::shared_ptr<const Disc> disc);
  void Remove();  // a media change when a disc was in
  bool HasDisc() const;
  std::shared_ptr<const Disc> CurrentDisc() const;
  // The disc a scripted insertion or a load (START STOP UNIT) puts back.
  void SetSpareDisc(std::shared_ptr<const Disc> disc);

  // --- faults ---
  static constexpr uint32_t kAlways = UINT32_MAX;
  // Sectors first..last fail their first `failures` reads (kAlways: every read).
  void AddUnreadable(uint32_t first, uint32_t last, uint32_t failures = kAlways);
  void ClearUnreadable();
  // Sectors first..last deliver wrong data, without an error, on their first `reads` reads: a
  // drive that misreads a scratch now and then. Each of those reads is wrong its own way.
  void AddGarbled(uint32_t first, uint32_t last, uint32_t reads);
  // With `probabilityPpm` in a million, a read starts 1..maxShift stereo samples early or late.
  void SetJitter(uint32_t probabilityPpm, uint32_t maxShift, uint64_t seed);
  void SetCacheSectors(uint32_t sectors);
  // Media commands report "becoming ready" for a while.
  void NotReadyFor(uint32_t milliseconds);
  void NotReadyForCommands(uint32_t commands);
  // A bus reset: unit attention 29/00, a media-changed report, the block length back to 2048,
  // the tray unlocked, then `notReadyMs` of becoming ready.
  void BusReset(uint32_t notReadyMs = 0);
  void ScheduleRemoval(Trigger when);
  void ScheduleInsertion(Trigger when);  // puts the spare disc (or the last removed one) back
  void ScheduleBusReset(Trigger when, uint32_t notReadyMs = 0);
  void SetLeadOutOverride(std::optional<uint32_t> lba);  // what READ TOC reports as lead-out
  // The next `count` commands (with this opcode, or any) never complete.
  void HangCommands(uint32_t count, std::optional<uint8_t> opcode = std::nullopt);
  // Sectors inserted later become ready after this long (a spinning-up drive).
  void SetSpinUpMs(uint32_t milliseconds);
  // What a read of a sector between two sessions gets: CHECK CONDITION with ILLEGAL REQUEST,
  // LOGICAL BLOCK ADDRESS OUT OF RANGE (05/21/00) as from a real drive, or zeros.
  enum class SessionGap : uint8_t { CheckCondition, Zeros };
  void SetSessionGap(SessionGap answer);
  // With `probabilityPpm` in a million, a sector's Q frame in READ CD's sub-channel comes with a
  // byte misread, and so a CRC that does not check.
  void SetQErrors(uint32_t probabilityPpm, uint64_t seed);
  // READ SUB-CHANNEL for the ISRC of a track that has none answers with the last code the
  // drive gave, as some drives keep it.
  void SetStaleIsrc(bool stale);
  // The drive's read offset in samples: asked for a sector, it hands out audio that begins that
  // many samples earlier on the disc (as a real drive with offset +N does), so that a grab
  // corrected by the same offset is exact. Outside the disc the samples are silence.
  void SetReadOffset(int32_t samples);
  // Whether reads before LBA 0 and into the lead-out succeed, as silence (and the disc's own
  // samples where the read offset brings them in), or end in CHECK CONDITION with ILLEGAL
  // REQUEST, LOGICAL BLOCK ADDRESS OUT OF RANGE (05/21/00) as on most drives.
  void SetOverread(bool overread);

  // --- the command log ---
  // The last commands the drive was sent, oldest first: at most CommandLogCapacity() of them,
  // so that a drive in a host that runs for days keeps its memory flat.
  std::vector<CommandRecord> CommandLog() const;
  void ClearCommandLog();
  static constexpr size_t kDefaultCommandLogCapacity = 4096;
  size_t CommandLogCapacity() const;
  // Keeps the last `records` commands from now on (the oldest go first when there are more).
  void SetCommandLogCapacity(size_t records);
  // Appends every command from now on as one line (CommandRecord::Line) to the file.
  bool SetCommandLogFile(const std::string& path);

  // --- what the drive was told ---
  uint16_t ReadSpeed() const;
  uint16_t WriteSpeed() const;
  bool Locked() const;
  uint32_t BlockLength() const;
  bool Paused() const;
  // Reads of a sector that reached the medium (cache hits do not count).
  uint32_t MediumReads(uint32_t lba) const;
  const Personality& GetPersonality() const { return personality_; }

 private:
  struct Range {
    uint32_t first, last, failures;
  };
  struct Scheduled {
    enum class What : uint8_t { Remove, Insert, Reset } what;
    bool byTime;
    uint64_t due;  // Now(), or command number
    uint32_t notReadyMs;
  };
  struct Run {  // sectors as the medium delivered them to the cache
    uint32_t start = 0, count = 0;
    int32_t shiftBytes = 0;
    std::vector<uint8_t> raw;  // count sectors, already shifted
    std::vector<bool> failed;
  };
  struct Reply {
    uint8_t status = kStatusGood;
    SenseCode sense;
    uint32_t transferred = 0;
    std::optional<uint32_t> information;  // sense bytes 3-6 (the failing LBA)
  };

  void RunSchedule();
  void DoRemove();
  void DoInsert(std::shared_ptr<const Disc> disc);
  void DoReset(uint32_t notReadyMs);
  // Milliseconds since the drive was made, on its clock.
  uint64_t Now() const;
  bool NotReady() const;
  Reply Dispatch(const ScsiCommand& c, const uint8_t* cdb);
  Reply MediumCheck();
  Reply Inquiry(const ScsiCommand& c, const uint8_t* cdb);
  Reply RequestSense(const ScsiCommand& c, const uint8_t* cdb);
  Reply ReadToc(const ScsiCommand& c, const uint8_t* cdb);
  Reply ReadTrackInformation(const ScsiCommand& c, const uint8_t* cdb);
  Reply StartStop(const uint8_t* cdb);
  Reply ModeSelect6(const ScsiCommand& c, const uint8_t* cdb);
  Reply ReadSectors(const ScsiCommand& c, uint32_t lba, uint32_t count, uint8_t op, uint8_t flags,
                    uint8_t expectedType, uint8_t subchannel);
  Reply ReadSubChannel(const ScsiCommand& c, const uint8_t* cdb);
  // The sector's sub-channel in READ CD's form 1 (raw P-W) or 2 (formatted Q), misread now and
  // then as SetQErrors says.
  std::vector<uint8_t> Subchannel(uint32_t lba, uint8_t form);
  void MaybeMisread(uint8_t* frame);
  void FillRun(uint32_t lba, uint32_t count);
  // `bytes` of the disc's byte stream from byte `from` (negative: before LBA 0) into `raw`, zeros
  // outside the disc.
  void ReadWindow(int64_t from, size_t bytes, uint8_t* raw) const;
  // A read with overread allowed that reaches before LBA 0 or into the lead-out.
  Reply ReadBeyondTheProgramArea(const ScsiCommand& c, int64_t lba, uint32_t count, uint8_t op,
                                 uint8_t flags);
  bool FailsNow(uint32_t lba);
  static Reply Check(SenseCode sense);
  uint32_t ReportedLeadOut() const;

  Personality personality_;
  platform::Clock& clock_;
  mutable uint32_t lastTick_;
  mutable uint64_t elapsed_ = 0;
  mutable std::mutex mutex_;
  std::shared_ptr<const Disc> disc_;
  std::shared_ptr<const Disc> spare_;
  bool mediaChanged_ = false;
  std::optional<SenseCode> unitAttention_;
  SenseCode lastSense_;
  bool notReadyTimed_ = false;
  uint64_t notReadyUntil_ = 0;  // Now()
  uint32_t notReadyCommands_ = 0;
  uint32_t spinUpMs_ = 0;
  SessionGap sessionGap_ = SessionGap::CheckCondition;
  uint64_t commandCount_ = 0;
  std::vector<Scheduled> schedule_;
  std::vector<Range> unreadable_;
  std::vector<Range> garbled_;  // `failures` holds the reads that come out wrong
  std::map<uint32_t, uint32_t> mediumReads_;
  uint32_t jitterPpm_ = 0, jitterMax_ = 0;
  Prng jitterRng_;
  uint32_t cacheSectors_ = 0;
  std::optional<Run> cache_;
  std::optional<uint32_t> leadOutOverride_;
  int32_t readOffset_ = 0;
  bool overread_ = false;
  uint32_t hangCount_ = 0;
  std::optional<uint8_t> hangOpcode_;
  uint16_t readSpeed_ = 0xFFFF, writeSpeed_ = 0xFFFF;
  bool locked_ = false;
  bool paused_ = false;
  uint32_t blockLength_ = 2048;
  uint32_t qErrorPpm_ = 0;
  Prng qErrorRng_;
  bool staleIsrc_ = false;
  std::string lastIsrc_;
  uint32_t headLba_ = 0;  // the sector read last: READ SUB-CHANNEL's current position
  std::deque<CommandRecord> log_;
  size_t logCapacity_ = kDefaultCommandLogCapacity;
  std::unique_ptr<std::ofstream> logFile_;
};

}  // namespace sim
