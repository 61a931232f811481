/*
 * Answers SCSI command blocks as a CD drive would, from a Disc and from the faults, delays and
 * events the caller arranges. Execute is the way in: it runs the events that are due, checks the
 * block's length and any pending unit attention, hands the rest to Dispatch, then builds the sense
 * data and the log record. Ordinary reads go from ReadSectors through FillRun to ReadWindow, and
 * the last run filled serves as the cache. One mutex guards the shared state: the methods called
 * from outside take it, while helpers such as DoInsert, RunSchedule and Now run with it held and
 * must not lock it again.
 */
#include "sim/virtual_drive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/sector_layout.h"
#include "sim/subchannel.h"
#include "sim/text_files.h"

namespace sim {

namespace {

using mmc::kIllegalRequest;
using mmc::kMediumError;
using mmc::kNotReady;
using mmc::kUnitAttention;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Pads with blanks, cuts at width and writes no terminator: "ABC" at width 8 becomes the three
// letters and five blanks.
void PutText(uint8_t* p, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) p[i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
}

// The length of a command block as its opcode's group defines it.
uint8_t CdbLengthFor(uint8_t op) {
  // Vendor opcodes lie in groups whose number fixes no length, so these two are settled before the
  // switch.
  if (op == mmc::kVendorReadD4) return 10;
  if (op == mmc::kVendorReadD8) return 12;
  // The top three bits are the group: 0x43 gives 2 and so 10 bytes, 0xBE gives 5 and so 12.
  switch (op >> 5) {
    case 0:
      return 6;
    case 1:
    case 2:
      return 10;
    case 4:
      return 16;
    case 5:
      return 12;
    default:
      return 6;
  }
}

// The commands the engine answers whose data goes from the host to the drive.
bool IsDataOut(uint8_t op) { return op == mmc::kModeSelect6; }

}  // namespace

// The blank goes before each byte but the first, so there is none at either end, and an empty
// block gives an empty string.
std::string Hex(const uint8_t* bytes, size_t length) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    if (i) s += ' ';
    s += b;
  }
  return s;
}

std::string CommandRecord::Hex() const { return sim::Hex(cdb.data(), cdb.size()); }

// A command that never completed has no status or sense. Its line keeps the same fields in the
// same order, with dashes and zeros, so both kinds can be parsed alike.
std::string CommandRecord::Line() const {
  char tail[96];
  if (completed)
    std::snprintf(tail, sizeof tail, " flags=%02X len=%u xfer=%u status=%02X sense=%02X/%02X/%02X",
                  srbFlags, dataLength, transferred, status, sense.key, sense.asc, sense.ascq);
  else
    std::snprintf(tail, sizeof tail, " flags=%02X len=%u xfer=0 status=-- sense=00/00/00", srbFlags,
                  dataLength);
  return "cdb=" + Hex() + tail;
}

Personality Personality::Modern() {
  Personality p;
  p.reads = kReadCd;
  return p;
}
Personality Personality::OldScsi() {
  Personality p;
  p.reads = kRead10;
  return p;
}
Personality Personality::Vendor() {
  Personality p;
  p.reads = kRead10 | kReadD4 | kReadD8;
  return p;
}

// Taking the clock's present count as lastTick_ makes the first Now() add only the time since
// construction, not the clock's whole count.
VirtualDrive::VirtualDrive(Personality personality, platform::Clock& clock)
    : personality_(std::move(personality)), clock_(clock), lastTick_(clock.TickCount()) {}

// ---- the disc and the faults ----

void VirtualDrive::Insert(std::shared_ptr<const Disc> disc) {
  std::lock_guard<std::mutex> lock(mutex_);
  DoInsert(std::move(disc));
}

// Unlike DoInsert, this leaves no unit attention, no media change and no spin-up: the host finds
// the disc as if it had been there all along. A null disc changes nothing, the pending flags
// included.
void VirtualDrive::LoadAtPowerOn(std::shared_ptr<const Disc> disc) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!disc) return;
  disc_ = std::move(disc);
  mediaChanged_ = false;
  unitAttention_.reset();
}

void VirtualDrive::Remove() {
  std::lock_guard<std::mutex> lock(mutex_);
  DoRemove();
}

bool VirtualDrive::HasDisc() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disc_ != nullptr;
}

std::shared_ptr<const Disc> VirtualDrive::CurrentDisc() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disc_;
}

void VirtualDrive::SetSpareDisc(std::shared_ptr<const Disc> disc) {
  std::lock_guard<std::mutex> lock(mutex_);
  spare_ = std::move(disc);
}

// A null disc is ignored, so loading an unset spare does nothing; a disc already in the drive is
// simply replaced. What belonged to the old disc goes: the cached run, the head position, the last
// ISRC and the read counts. With the counts gone, ranges that fail a limited number of times fail
// afresh.
void VirtualDrive::DoInsert(std::shared_ptr<const Disc> disc) {
  if (!disc) return;
  disc_ = std::move(disc);
  mediaChanged_ = true;
  // A reset's attention outranks the medium's and stays the one reported.
  if (!unitAttention_) unitAttention_ = mmc::kMediumMayHaveChanged;
  cache_.reset();
  mediumReads_.clear();
  paused_ = false;
  headLba_ = 0;
  lastIsrc_.clear();
  // The spin-up replaces a timed spell that is still running, it does not add to it. With no
  // spin-up time set, the earlier spell runs on.
  if (spinUpMs_) {
    notReadyTimed_ = true;
    notReadyUntil_ = Now() + spinUpMs_;
  }
}

void VirtualDrive::DoRemove() {
  if (!disc_) return;
  // The disc taken out becomes the spare, so a later load or scheduled insertion brings it back. A
  // spare that is already set is kept instead.
  if (!spare_) spare_ = disc_;
  disc_.reset();
  mediaChanged_ = true;
  cache_.reset();
  paused_ = false;
}

// Overwrites a pending attention, where DoInsert yields to one. Block length, lock, pause and
// speeds go back to their starting state, while the disc, the schedule and the arranged faults
// stay. With notReadyMs 0, a not-ready spell already running is left alone.
void VirtualDrive::DoReset(uint32_t notReadyMs) {
  unitAttention_ = mmc::kResetOccurred;
  mediaChanged_ = true;
  blockLength_ = 2048;
  locked_ = false;
  paused_ = false;
  readSpeed_ = writeSpeed_ = 0xFFFF;
  cache_.reset();
  if (notReadyMs) {
    notReadyTimed_ = true;
    notReadyUntil_ = Now() + notReadyMs;
  }
}

// The range includes both ends and may be given in either order. With failures = 2, a sector's
// first two reads from the medium fail and the third succeeds; kAlways never recovers. FailsNow
// compares this with the count kept in mediumReads_, so reads made before this call count too.
void VirtualDrive::AddUnreadable(uint32_t first, uint32_t last, uint32_t failures) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first > last) std::swap(first, last);
  unreadable_.push_back({first, last, failures});
}

// Uses the same record as the unreadable ranges, but here the last field is the number of reads
// that come back altered. Such reads still report success, so only a comparison of the data shows
// them.
void VirtualDrive::AddGarbled(uint32_t first, uint32_t last, uint32_t reads) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first > last) std::swap(first, last);
  garbled_.push_back({first, last, reads});
}

void VirtualDrive::ClearUnreadable() {
  std::lock_guard<std::mutex> lock(mutex_);
  unreadable_.clear();
}

void VirtualDrive::SetJitter(uint32_t probabilityPpm, uint32_t maxShift, uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // At 1000000 the draw in FillRun, which lies below a million, always passes, so a larger value
  // would mean nothing more.
  jitterPpm_ = std::min<uint32_t>(probabilityPpm, 1000000);
  jitterMax_ = maxShift;
  jitterRng_ = Prng(seed);
}

void VirtualDrive::SetCacheSectors(uint32_t sectors) {
  std::lock_guard<std::mutex> lock(mutex_);
  cacheSectors_ = sectors;
  // The cached run was sized by the old setting, so the next read must fill a new one.
  cache_.reset();
}

void VirtualDrive::NotReadyFor(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  notReadyTimed_ = true;
  notReadyUntil_ = Now() + milliseconds;
}

void VirtualDrive::NotReadyForCommands(uint32_t commands) {
  std::lock_guard<std::mutex> lock(mutex_);
  notReadyCommands_ = commands;
}

void VirtualDrive::BusReset(uint32_t notReadyMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  DoReset(notReadyMs);
}

// The trigger's value counts from now, in milliseconds or in commands. RunSchedule comes before
// Execute counts its own command, so a value of 3 commands fires just ahead of the fourth command
// from here, and 0 fires ahead of the next one.
void VirtualDrive::ScheduleRemoval(Trigger when) {
  std::lock_guard<std::mutex> lock(mutex_);
  schedule_.push_back({Scheduled::What::Remove, when.byTime,
                       when.byTime ? Now() + when.value : commandCount_ + when.value, 0});
}

void VirtualDrive::ScheduleInsertion(Trigger when) {
  std::lock_guard<std::mutex> lock(mutex_);
  schedule_.push_back({Scheduled::What::Insert, when.byTime,
                       when.byTime ? Now() + when.value : commandCount_ + when.value, 0});
}

void VirtualDrive::ScheduleBusReset(Trigger when, uint32_t notReadyMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  schedule_.push_back({Scheduled::What::Reset, when.byTime,
                       when.byTime ? Now() + when.value : commandCount_ + when.value, notReadyMs});
}

void VirtualDrive::SetLeadOutOverride(std::optional<uint32_t> lba) {
  std::lock_guard<std::mutex> lock(mutex_);
  leadOutOverride_ = lba;
}

// With an opcode given, only that command hangs and uses up the count; without one, any command
// with a non-empty block does. A new call replaces what was left of the old count.
void VirtualDrive::HangCommands(uint32_t count, std::optional<uint8_t> opcode) {
  std::lock_guard<std::mutex> lock(mutex_);
  hangCount_ = count;
  hangOpcode_ = opcode;
}

void VirtualDrive::SetSpinUpMs(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  spinUpMs_ = milliseconds;
}

void VirtualDrive::SetSessionGap(SessionGap answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessionGap_ = answer;
}

void VirtualDrive::SetQErrors(uint32_t probabilityPpm, uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  qErrorPpm_ = probabilityPpm;
  qErrorRng_ = Prng(seed);
}

void VirtualDrive::SetStaleIsrc(bool stale) {
  std::lock_guard<std::mutex> lock(mutex_);
  staleIsrc_ = stale;
}

void VirtualDrive::RunSchedule() {
  // Read once, so that the timed events of one pass are judged against the same moment.
  const uint64_t now = Now();
  // Events fire in the order they fall due; a scan per event keeps that simple.
  for (;;) {
    auto due = schedule_.end();
    for (auto it = schedule_.begin(); it != schedule_.end(); ++it) {
      const bool ready = it->byTime ? now >= it->due : commandCount_ >= it->due;
      if (ready) {
        due = it;
        break;
      }
    }
    if (due == schedule_.end()) return;
    // Copied first, because the erase invalidates the iterator.
    const Scheduled s = *due;
    schedule_.erase(due);
    switch (s.what) {
      case Scheduled::What::Remove:
        DoRemove();
        break;
      case Scheduled::What::Insert:
        // An insertion that falls due while a disc is loaded is dropped, not put off. Without a
        // spare, DoInsert ignores the null disc.
        if (!disc_) DoInsert(spare_);
        break;
      case Scheduled::What::Reset:
        DoReset(s.notReadyMs);
        break;
    }
  }
}

// ---- observations ----

std::vector<CommandRecord> VirtualDrive::CommandLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {log_.begin(), log_.end()};
}

size_t VirtualDrive::CommandLogCapacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logCapacity_;
}

void VirtualDrive::SetCommandLogCapacity(size_t records) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A smaller capacity drops the oldest records at once; 0 empties the log, and Execute then keeps
  // none.
  logCapacity_ = records;
  while (log_.size() > logCapacity_) log_.pop_front();
}

void VirtualDrive::ClearCommandLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

// The new stream replaces the old one only after it has opened, so a failed call leaves logging to
// the earlier file as it was. Append mode keeps the lines a file already holds.
bool VirtualDrive::SetCommandLogFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto f = std::make_unique<std::ofstream>(PathFromUtf8(path), std::ios::app | std::ios::binary);
  if (!*f) return false;
  logFile_ = std::move(f);
  return true;
}

uint16_t VirtualDrive::ReadSpeed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readSpeed_;
}
uint16_t VirtualDrive::WriteSpeed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeSpeed_;
}
bool VirtualDrive::Locked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return locked_;
}
uint32_t VirtualDrive::BlockLength() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockLength_;
}
bool VirtualDrive::Paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}
// Counts the reads that reached the medium, sectors read ahead for the cache included. A read the
// cache answers does not raise it, which is how a caller can tell a real second read from a
// repeated answer.
uint32_t VirtualDrive::MediumReads(uint32_t lba) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = mediumReads_.find(lba);
  return it == mediumReads_.end() ? 0 : it->second;
}

// ---- the command engine ----

bool VirtualDrive::TakeMediaChanged() {
  std::lock_guard<std::mutex> lock(mutex_);
  RunSchedule();
  const bool changed = mediaChanged_;
  mediaChanged_ = false;
  return changed;
}

VirtualDrive::Reply VirtualDrive::Check(SenseCode sense) {
  Reply r;
  r.status = kStatusCheckCondition;
  r.sense = sense;
  return r;
}

uint64_t VirtualDrive::Now() const {
  // The clock's 32-bit tick count wraps every 49 days; the drive counts on in 64 bits, so that a
  // spell or a schedule as long as a 32-bit count can give does not end at once.
  const uint32_t tick = clock_.TickCount();
  // Unsigned subtraction gives the right step across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
  // This holds as long as two calls lie less than one full wrap apart. The method is const but
  // moves these two counters on, so it too needs the mutex held.
  elapsed_ += tick - lastTick_;
  lastTick_ = tick;
  return elapsed_;
}

bool VirtualDrive::NotReady() const { return notReadyTimed_ && Now() < notReadyUntil_; }

// The order decides the answer: an empty drive reports no medium even during a not-ready spell.
// The count of not-ready commands is used up only once the timed spell is over, and only by
// commands that ask here, so INQUIRY leaves it alone. An empty Reply means the medium is ready.
VirtualDrive::Reply VirtualDrive::MediumCheck() {
  if (!disc_) return Check(mmc::kMediumNotPresent);
  if (NotReady()) return Check(mmc::kBecomingReady);
  if (notReadyCommands_) {
    --notReadyCommands_;
    return Check(mmc::kBecomingReady);
  }
  return {};
}

// Needs a disc when no override is set. Only the table of contents uses this value; reads are
// still bounded by the disc's own lead-out, so the two can disagree on purpose.
uint32_t VirtualDrive::ReportedLeadOut() const {
  return leadOutOverride_ ? *leadOutOverride_ : disc_->LeadOut();
}

ScsiOutcome VirtualDrive::Execute(const ScsiCommand& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  RunSchedule();
  ++commandCount_;

  CommandRecord rec;
  // A missing block counts as length 0, and longer ones are cut to 16 bytes, the size of the local
  // copy below.
  const uint8_t given = command.cdb ? std::min<uint8_t>(command.cdbLength, 16) : 0;
  rec.cdb.assign(command.cdb, command.cdb + given);
  rec.srbFlags = command.srbFlags;
  rec.direction = command.direction;
  rec.dataLength = command.data ? command.dataLength : 0;
  rec.tick = clock_.TickCount();

  // Fields beyond the block the caller gave read as zero.
  uint8_t cdb[16] = {};
  if (given) std::memcpy(cdb, command.cdb, given);
  // A request that names no direction but offers a buffer lets the command decide, as host
  // adapters do: MODE SELECT reads its parameter list from it, everything else fills it.
  ScsiCommand effective = command;
  if (effective.direction == DataDirection::None && effective.data && effective.dataLength)
    effective.direction = IsDataOut(cdb[0]) ? DataDirection::Out : DataDirection::In;

  ScsiOutcome out;
  // A command that hangs is counted and logged but goes no further, so a pending unit attention
  // and the last sense are still there for the next command.
  if (hangCount_ && given && (!hangOpcode_ || *hangOpcode_ == cdb[0])) {
    --hangCount_;
    out.completes = false;
    rec.completed = false;
  } else {
    Reply r;
    // The length check comes before the attention check, so a malformed block is refused without
    // using up the attention.
    if (given == 0 || given < CdbLengthFor(cdb[0])) {
      r = Check(given == 0 ? mmc::kInvalidOperationCode : mmc::kInvalidFieldInCdb);
    } else if (unitAttention_ && cdb[0] != mmc::kInquiry && cdb[0] != mmc::kRequestSense) {
      // The attention is reported once, in place of running the command, which the host must then
      // send again. INQUIRY runs in spite of it and leaves it pending; REQUEST SENSE hands it over
      // as data.
      r = Check(*unitAttention_);
      unitAttention_.reset();
    } else {
      r = Dispatch(effective, cdb);
    }
    out.status = r.status;
    out.transferred = r.transferred;
    if (r.status != kStatusGood) {
      // Fixed-format sense data: bit 7 of byte 0 marks the information field in bytes 3 to 6 as
      // valid, and the 10 in byte 7 counts the bytes after it, 18 in all.
      out.sense[0] = 0x70;
      if (r.information) {
        out.sense[0] |= 0x80;
        PutBe32(out.sense + 3, *r.information);
      }
      out.sense[2] = r.sense.key;
      out.sense[7] = 10;
      out.sense[12] = r.sense.asc;
      out.sense[13] = r.sense.ascq;
    }
    // Each completed command but REQUEST SENSE replaces the stored sense, success included, so an
    // error can be asked for only until the next command. REQUEST SENSE clears it by itself.
    if (cdb[0] != mmc::kRequestSense) lastSense_ = r.sense;
    rec.transferred = r.transferred;
    rec.status = r.status;
    rec.sense = r.sense;
  }
  if (logFile_) {
    *logFile_ << rec.Line() << '\n';
    // Flushed for each command, so that the lines so far reach the file even if the process ends
    // abruptly.
    logFile_->flush();
  }
  // A ring: the oldest record gives way to the newest.
  if (logCapacity_ == 0) return out;
  // The return for capacity 0 comes first, so pop_front never meets an empty log here.
  if (log_.size() >= logCapacity_) log_.pop_front();
  log_.push_back(std::move(rec));
  return out;
}

VirtualDrive::Reply VirtualDrive::Dispatch(const ScsiCommand& c, const uint8_t* cdb) {
  switch (cdb[0]) {
    case mmc::kTestUnitReady:  // TEST UNIT READY
      return MediumCheck();
    case mmc::kRequestSense:
      return RequestSense(c, cdb);
    case mmc::kInquiry:
      return Inquiry(c, cdb);
    case mmc::kReadToc:
      return ReadToc(c, cdb);
    case mmc::kReadTrackInformation:
      return ReadTrackInformation(c, cdb);
    case mmc::kSetCdSpeed:  // SET CD SPEED: remembered, the pace of the reads does not change
      readSpeed_ = Be16(cdb + 2);
      writeSpeed_ = Be16(cdb + 4);
      return {};
    case mmc::kPreventAllowMediumRemoval:  // PREVENT/ALLOW MEDIUM REMOVAL
      locked_ = (cdb[4] & 0x01) != 0;
      return {};
    case mmc::kStartStopUnit:
      return StartStop(cdb);
    case mmc::kPauseResume: {  // PAUSE/RESUME
      Reply r = MediumCheck();
      // Bit 0 of byte 8 asks to resume; when it is clear the command pauses.
      if (r.status == kStatusGood) paused_ = (cdb[8] & 0x01) == 0;
      return r;
    }
    case mmc::kModeSelect6:
      return ModeSelect6(c, cdb);
    case mmc::kReadCd:
      // A break leads to the answer below the switch, so a read the personality lacks looks just
      // like an unknown opcode.
      if (!(personality_.reads & kReadCd)) break;
      return ReadSectors(c, Be32(cdb + 2),
                         (uint32_t{cdb[6]} << 16) | (uint32_t{cdb[7]} << 8) | cdb[8], mmc::kReadCd,
                         cdb[9],
                         (cdb[1] >> mmc::read_cd::kSectorTypeShift) & mmc::read_cd::kSectorTypeMask,
                         cdb[mmc::read_cd::kSubChannelByte] & mmc::read_cd::kSubChannelMask);
    case mmc::kReadSubChannel:
      return ReadSubChannel(c, cdb);
    case mmc::kRead10:
      // READ(10) has no gate here. ReadSectors passes the personality's kRead10 bit and the block
      // length to SectorLayout, which decides sector by sector.
      return ReadSectors(c, Be32(cdb + 2), Be16(cdb + 7), mmc::kRead10, 0, 0, 0);
    case mmc::kVendorReadD4:
      if (!(personality_.reads & kReadD4)) break;
      return ReadSectors(c, Be32(cdb + 2), Be16(cdb + 7), mmc::kVendorReadD4, 0, 0, 0);
    case mmc::kVendorReadD8:
      if (!(personality_.reads & kReadD8)) break;
      // This command takes a four-byte count from byte 6, where the one above takes two bytes from
      // byte 7.
      return ReadSectors(c, Be32(cdb + 2), Be32(cdb + 6), mmc::kVendorReadD8, 0, 0, 0);
    default:
      break;
  }
  return Check(mmc::kInvalidOperationCode);  // invalid command operation code
}

namespace {

// The smallest of the reply, the allocation length in the command block and the host's buffer
// wins: a 96-byte reply with an allocation of 36 and a 64-byte buffer transfers 36. Without a
// buffer to fill it transfers 0, and the command still succeeds.
uint32_t CopyOut(const ScsiCommand& c, const uint8_t* reply, uint32_t size, uint32_t allocation) {
  if (c.direction != DataDirection::In || !c.data) return 0;
  const uint32_t n = std::min({size, allocation, c.dataLength});
  std::memcpy(c.data, reply, n);
  return n;
}

}  // namespace

VirtualDrive::Reply VirtualDrive::Inquiry(const ScsiCommand& c, const uint8_t* cdb) {
  if (cdb[1] & 0x01) return Check(mmc::kInvalidFieldInCdb);  // no vital product data pages
  uint8_t d[96] = {};
  d[0] = 0x05;  // CD-ROM device
  d[1] = 0x80;  // removable
  d[2] = 0x02;
  d[3] = 0x02;
  // Counts the bytes after this one, 96 - 5 = 91, and stays so when the host takes only part of
  // the reply.
  d[4] = sizeof d - 5;
  PutText(d + 8, personality_.vendor, 8);
  PutText(d + 16, personality_.product, 16);
  PutText(d + 32, personality_.revision, 4);
  PutText(d + 36, personality_.vendorInfo, 20);
  Reply r;
  r.transferred = CopyOut(c, d, sizeof d, Be16(cdb + 3));
  return r;
}

VirtualDrive::Reply VirtualDrive::RequestSense(const ScsiCommand& c, const uint8_t* cdb) {
  // A pending attention outranks the stored sense and is cleared by being read. Failing that, an
  // empty drive reports the missing medium, whatever the last error was. The stored sense is
  // dropped in each case, so asking twice does not give the same error twice.
  SenseCode s = lastSense_;
  if (unitAttention_) {
    s = *unitAttention_;
    unitAttention_.reset();
  } else if (!disc_) {
    s = mmc::kMediumNotPresent;
  }
  lastSense_ = {};
  uint8_t d[18] = {};
  d[0] = 0x70;
  d[2] = s.key;
  d[7] = 10;
  d[12] = s.asc;
  d[13] = s.ascq;
  Reply r;
  r.transferred = CopyOut(c, d, sizeof d, cdb[4]);
  return r;
}

VirtualDrive::Reply VirtualDrive::ReadToc(const ScsiCommand& c, const uint8_t* cdb) {
  Reply r = MediumCheck();
  if (r.status != kStatusGood) return r;
  const bool msf = (cdb[1] & 0x02) != 0;
  uint8_t format = cdb[2] & 0x0F;
  // Consulted only when byte 2 gives 0: 0x40 in byte 9 selects format 1, and 0x80 selects 2.
  if (format == 0) format = cdb[9] >> 6;  // where older drives took it
  const uint16_t allocation = Be16(cdb + 7);
  const auto& tracks = disc_->tracks;
  auto putAddress = [&](uint8_t* p, uint32_t lba) {
    if (!msf) return PutBe32(p, lba);
    // Disc time starts 150 sectors, two seconds, before LBA 0. LBA 0 becomes 00:02:00, and LBA
    // 4350 becomes 4500 and so 01:00:00.
    const uint32_t a = lba + 150;
    p[0] = 0;
    p[1] = static_cast<uint8_t>(a / (60 * 75));
    p[2] = static_cast<uint8_t>((a / 75) % 60);
    p[3] = static_cast<uint8_t>(a % 75);
  };
  // The first four bytes are the header; its length can be filled in only when the entries are
  // known.
  std::vector<uint8_t> d(4);
  auto entry = [&](uint8_t adrControl, uint8_t number, uint32_t lba) {
    uint8_t e[8] = {0, adrControl, number, 0};
    putAddress(e + 4, lba);
    d.insert(d.end(), e, e + 8);
  };
  const int first = tracks.front().number, last = tracks.back().number;
  if (format == 0) {
    const uint8_t start = cdb[6];
    // 0xAA asks for the lead-out alone, so it is let past the range check and matches no track in
    // the loop below. A start of 0 lists the tracks from the first.
    if (start > last && start != 0xAA) return Check(mmc::kInvalidFieldInCdb);
    d[2] = static_cast<uint8_t>(first);
    d[3] = static_cast<uint8_t>(last);
    for (const auto& t : tracks)
      if (start != 0xAA && t.number >= start)
        entry(t.adrControl, static_cast<uint8_t>(t.number), t.start);
    entry(static_cast<uint8_t>(0x10 | (tracks.back().adrControl & 0x0F)), 0xAA, ReportedLeadOut());
  } else if (format == 1) {  // session information: the first track of the last session
    const Track* t = &tracks.front();
    for (const auto& x : tracks)
      if (x.session == tracks.back().session) {
        t = &x;
        break;
      }
    d[2] = 1;
    d[3] = static_cast<uint8_t>(tracks.back().session);
    entry(t->adrControl, static_cast<uint8_t>(t->number), t->start);
  } else if (format == mmc::read_toc::kCdText) {  // the lead-in's packs as they are
    d.insert(d.end(), disc_->cdText.begin(), disc_->cdText.end());
  } else {
    return Check(mmc::kInvalidFieldInCdb);
  }
  // The length field does not count its own two bytes: two tracks and the lead-out make 4 + 3 * 8
  // = 28 bytes and a length of 26. It gives the full reply, so a host with a small buffer learns
  // how much to ask for.
  const auto length = static_cast<uint16_t>(d.size() - 2);
  d[0] = static_cast<uint8_t>(length >> 8);
  d[1] = static_cast<uint8_t>(length);
  r.transferred = CopyOut(c, d.data(), static_cast<uint32_t>(d.size()), allocation);
  return r;
}

VirtualDrive::Reply VirtualDrive::ReadTrackInformation(const ScsiCommand& c, const uint8_t* cdb) {
  Reply r = MediumCheck();
  if (r.status != kStatusGood) return r;
  const uint32_t address = Be32(cdb + 2);
  const Track* t = nullptr;
  switch (cdb[1] & 0x03) {
    case 0:
      t = disc_->TrackAt(address);
      break;
    case 1:
      // The bound is tested before the cast, so a large 32-bit address cannot turn into a negative
      // track number.
      if (address <= 99) t = disc_->FindTrack(static_cast<int>(address));
      break;
    case 2:
      for (const auto& x : disc_->tracks)
        if (static_cast<uint32_t>(x.session) == address) {
          t = &x;
          break;
        }
      break;
    default:
      break;
  }
  if (!t) return Check(mmc::kInvalidFieldInCdb);
  uint8_t d[28] = {};
  // The 26 bytes that follow the two-byte length field of this 28-byte reply.
  d[1] = 0x1A;
  d[2] = static_cast<uint8_t>(t->number);
  d[3] = static_cast<uint8_t>(t->session);
  d[5] = t->trackMode;
  d[6] = t->dataMode;
  PutBe32(d + 8, t->start);
  PutBe32(d + 24, t->length);
  r.transferred = CopyOut(c, d, sizeof d, Be16(cdb + 7));
  return r;
}

VirtualDrive::Reply VirtualDrive::StartStop(const uint8_t* cdb) {
  const bool loadEject = (cdb[4] & 0x02) != 0, start = (cdb[4] & 0x01) != 0;
  if (!loadEject) return {};  // spinning up or down changes nothing the engine models
  if (!start) {
    // The lock stops only the host's own eject. Remove and a scheduled removal call DoRemove
    // directly and take the disc out regardless.
    if (locked_) return Check(mmc::kMediumRemovalPrevented);
    DoRemove();
    return {};
  }
  if (!disc_) {
    if (!spare_) return Check(mmc::kMediumNotPresent);
    // The spare is copied, not given away, so the same disc can be ejected and loaded again.
    // Loading with a disc already in place succeeds and changes nothing, so it raises no
    // attention.
    DoInsert(spare_);
  }
  return {};
}

// The whole parameter list is checked before blockLength_ changes, so a refused list leaves the
// drive as it was. Of several block descriptors the last one counts, and a list without
// descriptors keeps the present length.
VirtualDrive::Reply VirtualDrive::ModeSelect6(const ScsiCommand& c, const uint8_t* cdb) {
  const uint32_t announced = cdb[4];
  if (announced == 0) return {};
  if (c.direction != DataDirection::Out || !c.data || c.dataLength < announced)
    return Check(mmc::kParameterListLengthError);  // parameter list length error
  const uint8_t* p = c.data;
  const uint32_t n = announced;
  if (n < 4) return Check(mmc::kParameterListLengthError);
  const uint32_t descriptors = p[3];
  // Descriptors are 8 bytes each and follow the 4-byte header: with p[3] = 8 the list must hold at
  // least 12 bytes. The loop below relies on this to stay inside the buffer.
  if (descriptors % 8 || 4 + descriptors > n) return Check(mmc::kParameterListLengthError);
  uint32_t block = blockLength_;
  for (uint32_t off = 4; off < 4 + descriptors; off += 8) {
    block = (uint32_t{p[off + 5]} << 16) | (uint32_t{p[off + 6]} << 8) | p[off + 7];
    const bool raw = block == kSectorBytes && (personality_.reads & kRead10);
    if (block != 2048 && !raw) return Check(mmc::kInvalidFieldInParameterList);
  }
  for (uint32_t off = 4 + descriptors; off < n;) {
    // Mode pages are walked only to see that their lengths fit; their contents have no effect. The
    // first test must come first, as it makes sure that the length byte at off + 1 lies inside the
    // list.
    if (off + 2 > n || off + 2 + p[off + 1] > n) return Check(mmc::kParameterListLengthError);
    off += 2 + p[off + 1];
  }
  blockLength_ = block;
  Reply r;
  r.transferred = n;
  return r;
}

// Counts the read whether or not it fails, so a call must stand for exactly one read of the sector
// from the medium. A second call just to look would use up one of the planned failures.
bool VirtualDrive::FailsNow(uint32_t lba) {
  const uint32_t reads = ++mediumReads_[lba];
  for (const auto& u : unreadable_)
    if (lba >= u.first && lba <= u.last && (u.failures == kAlways || reads <= u.failures))
      return true;
  return false;
}

void VirtualDrive::ReadWindow(int64_t from, size_t bytes, uint8_t* raw) const {
  // Outside the disc the window reads zeros. Sectors the window holds whole are read straight
  // into it.
  const uint32_t leadOut = disc_->LeadOut();
  const int64_t to = from + static_cast<int64_t>(bytes);
  const int64_t lo = std::max<int64_t>(from, 0),
                hi = std::min<int64_t>(to, int64_t{leadOut} * kSectorBytes);
  if (hi <= lo) {
    std::memset(raw, 0, bytes);
    return;
  }
  // For from = -100 in a longer window, lo is 0 and the first 100 bytes become zero. The next line
  // does the same for what lies past the lead-out.
  std::memset(raw, 0, static_cast<size_t>(lo - from));
  std::memset(raw + (hi - from), 0, static_cast<size_t>(to - hi));
  // A sector cut by either end of the window comes in part; the whole ones between, in one go.
  const auto part = [&](int64_t s, int64_t a, int64_t b) {
    uint8_t sector[kSectorBytes];
    disc_->ReadRaw(static_cast<uint32_t>(s), sector);
    std::memcpy(raw + (a - from), sector + (a - s * kSectorBytes), static_cast<size_t>(b - a));
  };
  int64_t first = lo / kSectorBytes;
  // hi is one past the last byte, so a window that ends exactly on a sector boundary does not
  // touch the next sector.
  const int64_t last = (hi - 1) / kSectorBytes;
  // With S bytes to a sector, a window from S + 12 to 3S + 12 takes the rest of sector 1 here, the
  // first 12 bytes of sector 3 in the next step, and sector 2 whole at the end.
  if (lo % kSectorBytes != 0) {
    part(first, lo, std::min(hi, (first + 1) * kSectorBytes));
    ++first;
  }
  int64_t end = last + 1;
  // When the window lies inside one sector, the step above has already delivered it and moved
  // first past last. This test keeps it from being read again.
  if (first <= last && hi % kSectorBytes != 0) {
    --end;
    part(last, std::max(lo, last * kSectorBytes), hi);
  }
  if (first < end)
    disc_->ReadRaw(static_cast<uint32_t>(first), static_cast<uint32_t>(end - first),
                   raw + (first * kSectorBytes - from));
}

void VirtualDrive::FillRun(uint32_t lba, uint32_t count) {
  const uint32_t leadOut = disc_->LeadOut();
  // The last run's buffers are filled anew: a drive without a cache comes here for every read.
  if (!cache_) cache_ = Run();
  Run& run = *cache_;
  run.start = lba;
  // Reads ahead up to the cache size but not past the lead-out: a request for 1 sector with a
  // cache of 100, 30 sectors before the lead-out, fills 30. The caller must make sure that lba
  // lies below the lead-out, or the subtraction would wrap.
  run.count = std::min(std::max(count, cacheSectors_), leadOut - lba);
  run.shiftBytes = 0;
  if (jitterPpm_ && jitterMax_ && disc_->KindAt(lba) == TrackKind::Audio &&
      jitterRng_.Below(1000000) < jitterPpm_) {
    const auto shift = static_cast<int32_t>(1 + jitterRng_.Below(jitterMax_));
    // Drawn once for the run, so its sectors move together and the slip shows where two runs meet.
    // The factor 4 is one stereo sample of two 16-bit values: a shift of 3 moves the window 12
    // bytes forward or back.
    run.shiftBytes = (jitterRng_.Below(2) ? shift : -shift) * 4;
  }
  // The window over the disc's byte stream, shifted by the jitter and, for audio, by the drive's
  // read offset: a drive with offset +N hands out the samples N earlier than asked.
  const size_t bytes = size_t{run.count} * kSectorBytes;
  run.raw.resize(bytes);
  // The kind of the run's first sector decides for the whole run. An offset of 6 samples moves the
  // window 24 bytes back in the disc's stream.
  const int64_t offsetBytes = disc_->KindAt(lba) == TrackKind::Audio ? int64_t{readOffset_} * 4 : 0;
  ReadWindow(int64_t{lba} * kSectorBytes + run.shiftBytes - offsetBytes, bytes, run.raw.data());
  run.failed.resize(run.count);
  for (uint32_t i = 0; i < run.count; ++i) {
    // This call raises the sector's count, so it has to come before the count is read on the next
    // line.
    run.failed[i] = FailsNow(lba + i);
    const uint32_t reads = mediumReads_[lba + i];
    for (const auto& g : garbled_) {
      // The failures field holds the number of altered reads here: with 1, the first read of the
      // sector is wrong and the second is right.
      if (lba + i < g.first || lba + i > g.last || reads > g.failures) continue;
      // Every 16th byte off by the read's number: wrong, and differently so each time.
      uint8_t* sector = run.raw.data() + size_t{i} * kSectorBytes;
      for (size_t b = 5; b < kSectorBytes; b += 16)
        sector[b] = static_cast<uint8_t>(sector[b] + reads);
    }
  }
}

// Works in two passes: the first plans which sectors to read, the second reads them, from the
// cache where it can, and copies them out. An error met on the way keeps what was delivered before
// it, so transferred can be above zero in a failed reply.
VirtualDrive::Reply VirtualDrive::ReadSectors(const ScsiCommand& c, uint32_t lba, uint32_t count,
                                              uint8_t op, uint8_t flags, uint8_t expectedType,
                                              uint8_t subchannel) {
  Reply r = MediumCheck();
  if (r.status != kStatusGood) return r;
  // Raw P-W or formatted Q after each sector's main channel; R-W alone is not offered.
  const uint32_t subBytes = subchannel == mmc::read_cd::kSubChannelRaw ? kRawSubchannelBytes
                            : subchannel == mmc::read_cd::kSubChannelQ ? kFormattedQBytes
                                                                       : 0;
  if (subchannel > mmc::read_cd::kSubChannelQ) return Check(mmc::kInvalidFieldInCdb);
  const uint32_t leadOut = disc_->LeadOut();
  // The address is signed: the lead-in lies before LBA 0.
  const int64_t signedLba = static_cast<int32_t>(lba);
  if (overread_ && count > 0 && (signedLba < 0 || signedLba + count > leadOut))
    return ReadBeyondTheProgramArea(c, signedLba, count, op, flags);
  // Compared by subtraction, because lba + count could wrap in 32 bits; the first test guarantees
  // that leadOut - lba does not. It also means that lba + count further down stays within range.
  if (lba >= leadOut || count > leadOut - lba) {
    r = Check(mmc::kLbaOutOfRange);  // logical block address out of range
    r.information = lba;
    return r;
  }
  // A count of zero succeeds once the address has been checked, and nothing is read from the
  // medium.
  if (count == 0) return r;
  uint8_t* out = c.direction == DataDirection::In ? c.data : nullptr;
  const uint32_t room = out ? c.dataLength : 0;

  // Which bytes of the raw sector this command delivers; false when the sector cannot be read
  // this way.
  const ReadWay way{op, flags, expectedType, (personality_.reads & kRead10) != 0, blockLength_};
  auto layout = [&](uint32_t sectorLba, uint32_t* offset, uint32_t* length) {
    const std::optional<SectorBytes> bytes = SectorLayout(disc_->KindAt(sectorLba), way);
    if (!bytes) return false;
    *offset = bytes->offset;
    *length = bytes->length;
    return true;
  };

  // Which sectors reach the medium, planned run by run (a run reads one way throughout) before
  // any is read, so that a command costs what it transfers and never what its count says.
  // Sectors that would land past the end of the host's buffer are not read; neither are sectors
  // that deliver no byte (a READ CD that selects no field). The first sector is always read, so
  // that a read without a buffer or without fields still checks it. A sector that cannot be read
  // this way, or lies between sessions, ends the read where it lies.
  struct Span {
    uint32_t lba, count;
  };
  std::vector<Span> spans;
  std::optional<Reply> stop;
  const uint32_t end = lba + count;
  uint64_t planned = 0;  // bytes the planned sectors deliver
  for (uint32_t s = lba; s < end;) {
    // The first sector is let through even when there is no room at all.
    if (s > lba && planned >= room) break;
    const uint32_t runEnd = std::min(end, disc_->SourceEnd(s));
    uint32_t offset = 0, length = 0;
    if (sessionGap_ == SessionGap::CheckCondition && disc_->InSessionGap(s)) {
      stop = Check(mmc::kLbaOutOfRange);
      stop->information = s;
      break;
    }
    if (!layout(s, &offset, &length)) {
      stop = Check(mmc::kIllegalModeForTrack);  // illegal mode for this track
      stop->information = s;
      break;
    }
    const uint32_t unit = length + subBytes;
    // The division below rounds up, so a sector that fits only in part is still read: 5000 bytes
    // of room at 2048 a sector gives (5000 + 2047) / 2048 = 3, the third cut short. The starting 1
    // is what reads the first sector when there is no room or no byte to deliver.
    uint32_t n = s == lba ? 1 : 0;
    if (unit > 0 && planned < room)
      n = static_cast<uint32_t>(std::min<uint64_t>(runEnd - s, (room - planned + unit - 1) / unit));
    if (n > 0) {
      // Planned sectors that follow on directly join the span before them, so FillRun gets them in
      // one request, and one jitter draw covers them.
      if (!spans.empty() && spans.back().lba + spans.back().count == s)
        spans.back().count += n;
      else
        spans.push_back({s, n});
      planned += uint64_t{n} * unit;
    }
    // When sectors deliver no byte, the loop goes on instead, so that a gap or an unsuitable track
    // later in the range is still found.
    if (unit > 0 && s + n < runEnd) break;  // the buffer is full
    s = runEnd;
  }

  uint32_t at = 0;
  bool failed = false;
  for (const Span& span : spans) {
    // The span must lie wholly inside the cached run. A partial overlap is read anew from the
    // span's start, which counts as a new read of the sectors they share.
    const bool hit = cache_ && span.lba >= cache_->start &&
                     span.lba + span.count <= cache_->start + cache_->count;
    if (!hit) FillRun(span.lba, span.count);
    const Run& run = *cache_;
    for (uint32_t i = 0; i < span.count && !failed; ++i) {
      const uint32_t sectorLba = span.lba + i;
      const uint32_t index = sectorLba - run.start;
      uint32_t offset = 0, length = 0;
      // The result is not tested again, since a span holds only sectors from runs whose layout the
      // plan accepted.
      layout(sectorLba, &offset, &length);
      // Tested before anything is copied, so the transfer ends with the sector before this one.
      // The verdict was stored when the run was filled, so a cached failure repeats until the
      // sector is read from the medium again.
      if (run.failed[index]) {
        r = Check(mmc::kUnrecoveredReadError);  // unrecovered read error
        r.information = sectorLba;
        failed = true;
        break;
      }
      // at may go past room when the last sector fits only in part; each copy is cut to what is
      // left, and the minimum at the end gives the true count.
      if (at < room) {
        const uint32_t n = std::min(length, room - at);
        std::memcpy(out + at, run.raw.data() + size_t{index} * kSectorBytes + offset, n);
      }
      at += length;
      if (subBytes) {
        const auto sub = Subchannel(sectorLba, subchannel);
        if (at < room) std::memcpy(out + at, sub.data(), std::min(subBytes, room - at));
        at += subBytes;
      }
      // READ SUB-CHANNEL reports this as the current position, so it moves only for sectors that
      // were delivered.
      headLba_ = sectorLba;
    }
    if (failed) break;
  }
  // A read error outranks the planned stop, because it lies at an earlier sector.
  if (!failed && stop) r = *stop;
  // Without a cache the run holds nothing for the next read, but keeps its buffers.
  if (cacheSectors_ == 0 && cache_) cache_->count = 0;
  r.transferred = std::min(at, room);
  return r;
}

// The value XORed in is between 1 and 255, never 0, so the chosen byte is sure to change. The
// draws come from a generator of their own, so the same seed and the same reads give the same
// errors.
void VirtualDrive::MaybeMisread(uint8_t* frame) {
  if (!qErrorPpm_ || qErrorRng_.Below(1000000) >= qErrorPpm_) return;
  // One byte wrong: a CRC-16 finds every such error, as the reader must.
  frame[qErrorRng_.Below(kQBytes)] ^= static_cast<uint8_t>(1 + qErrorRng_.Below(255));
}

std::vector<uint8_t> VirtualDrive::Subchannel(uint32_t lba, uint8_t form) {
  QFrame q = QFrameOf(*disc_, lba);
  // Done before the frame is put into either form, so the raw and the formatted answer both carry
  // the error.
  MaybeMisread(q.data());
  if (form == mmc::read_cd::kSubChannelRaw) {
    // Index 0 is the pause before a track, which the raw form has to know of apart from the Q
    // frame.
    const auto raw = RawSubchannel(q, PositionOf(*disc_, lba).index == 0);
    return {raw.begin(), raw.end()};
  }
  const auto formatted = FormattedQ(q, personality_.binaryQ);
  return {formatted.begin(), formatted.end()};
}

VirtualDrive::Reply VirtualDrive::ReadSubChannel(const ScsiCommand& c, const uint8_t* cdb) {
  Reply r = MediumCheck();
  if (r.status != kStatusGood) return r;
  const bool msf = (cdb[1] & 0x02) != 0, subQ = (cdb[2] & mmc::sub_channel::kSubQ) != 0;
  const uint8_t format = cdb[3];
  auto putAddress = [&](uint8_t* p, int64_t sectors, bool absolute) {
    // As a plain number, a negative position goes out in two's complement. As a time it has no
    // sign: 75 sectors before the track's start reads 00:01:00, while an absolute address gets the
    // 150 sectors added.
    if (!msf) return PutBe32(p, static_cast<uint32_t>(sectors));
    const uint64_t a = static_cast<uint64_t>(absolute      ? sectors + 150
                                             : sectors < 0 ? -sectors
                                                           : sectors);
    p[0] = 0;
    p[1] = static_cast<uint8_t>(a / (60 * 75));
    p[2] = static_cast<uint8_t>((a / 75) % 60);
    p[3] = static_cast<uint8_t>(a % 75);
  };
  std::vector<uint8_t> d(4);
  d[1] = 0x15;  // no audio play to report
  // Without this bit the reply is the four-byte header alone, and the format byte is not looked
  // at.
  if (subQ) {
    if (format == mmc::sub_channel::kCurrentPosition) {
      const QPosition p = PositionOf(*disc_, headLba_);
      const Track* t = disc_->FindTrack(p.track);
      uint8_t e[12] = {0x01, static_cast<uint8_t>(0x10 | p.control), p.track, p.index};
      putAddress(e + 4, headLba_, true);
      // The distance from the track's start is negative while the head is in the pause before it.
      // Where no track is found, the position's own relative count is used.
      putAddress(e + 8, t ? int64_t{headLba_} - t->start : p.relative, false);
      d.insert(d.end(), e, e + sizeof e);
    } else if (format == mmc::sub_channel::kCatalogNumber) {
      uint8_t e[20] = {format};
      if (!disc_->catalog.empty()) {
        e[4] = 0x80;
        // Copies 13 digits without looking at the length, so a catalog that is not empty must hold
        // at least that many. Without a catalog the entry keeps its zeros, byte 4 marks nothing as
        // valid, and the command still succeeds.
        std::memcpy(e + 5, disc_->catalog.data(), 13);
        e[19] = static_cast<uint8_t>((headLba_ + 150) % 75);
      }
      d.insert(d.end(), e, e + sizeof e);
    } else if (format == mmc::sub_channel::kIsrc) {
      const Track* t = disc_->FindTrack(cdb[6]);
      if (!t) return Check(mmc::kInvalidFieldInCdb);
      uint8_t e[20] = {format, static_cast<uint8_t>(0x10 | t->qControl), cdb[6]};
      std::string code = t->isrc;
      // A track without an ISRC of its own then answers with the last one reported, even from
      // another track. Inserting a disc clears that memory.
      if (code.empty() && staleIsrc_) code = lastIsrc_;
      if (!code.empty()) {
        lastIsrc_ = code;
        e[4] = 0x80;
        std::memcpy(e + 5, code.data(), 12);
      }
      d.insert(d.end(), e, e + sizeof e);
    } else {
      return Check(mmc::kInvalidFieldInCdb);
    }
  }
  // Counts the bytes after the four-byte header, unlike the table of contents, whose length
  // includes two of them: a current-position reply of 16 bytes gives 12.
  const auto length = static_cast<uint16_t>(d.size() - 4);
  d[2] = static_cast<uint8_t>(length >> 8);
  d[3] = static_cast<uint8_t>(length);
  r.transferred = CopyOut(c, d.data(), static_cast<uint32_t>(d.size()), Be16(cdb + 7));
  return r;
}

// Checks the sectors first and copies only when they have all passed, so unlike ReadSectors an
// error here transfers nothing. It goes past the cache and the jitter, and each call reads the
// medium anew. The caller has already checked that a disc is in and ready.
VirtualDrive::Reply VirtualDrive::ReadBeyondTheProgramArea(const ScsiCommand& c, int64_t lba,
                                                           uint32_t count, uint8_t op,
                                                           uint8_t flags) {
  Reply r;
  const uint32_t leadOut = disc_->LeadOut();
  // Audio throughout: the lead-in and the lead-out read as digital silence, and the sectors of
  // the disc among them must be audio sectors this command can read.
  const bool readable =
      op != mmc::kRead10 || ((personality_.reads & kRead10) && blockLength_ == kSectorBytes);
  // A READ CD that selects no field delivers nothing, yet it still reaches one sector below.
  const uint32_t length =
      op == mmc::kReadCd && !(flags & mmc::read_cd::kAnyField) ? 0 : kSectorBytes;
  uint8_t* out = c.direction == DataDirection::In ? c.data : nullptr;
  const uint32_t room = out ? c.dataLength : 0;
  // Multiplied in 64 bits, as a large count times the sector size does not fit in 32; the result
  // is bounded by room and fits again.
  const uint32_t delivered =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{count} * length, room));
  // Only the sectors that deliver a byte reach the medium (the first one always), so that a
  // command costs what it transfers and never what its count says.
  const uint64_t reached =
      length > 0 ? std::max<uint64_t>(1, (delivered + length - 1) / length) : 1;
  const int64_t last =
      std::min<int64_t>(lba + static_cast<int64_t>(std::min<uint64_t>(reached, count)), leadOut);
  // Only the part of the range that lies on the disc is checked: lba = -2 with a count of 5, and
  // room for it all, checks sectors 0, 1 and 2.
  for (int64_t s = std::max<int64_t>(lba, 0); s < last; ++s) {
    if (!readable || disc_->KindAt(static_cast<uint32_t>(s)) != TrackKind::Audio) {
      r = Check(mmc::kIllegalModeForTrack);
      r.information = static_cast<uint32_t>(s);
      return r;
    }
    if (FailsNow(static_cast<uint32_t>(s))) {
      r = Check(mmc::kUnrecoveredReadError);
      r.information = static_cast<uint32_t>(s);
      return r;
    }
  }
  // The read offset moves the window as in FillRun, and ReadWindow supplies the zeros for what
  // lies outside the disc.
  if (delivered > 0) ReadWindow(lba * kSectorBytes - int64_t{readOffset_} * 4, delivered, out);
  r.transferred = delivered;
  return r;
}

void VirtualDrive::SetReadOffset(int32_t samples) {
  std::lock_guard<std::mutex> lock(mutex_);
  readOffset_ = samples;
  // The cached run was read with the old offset, and a hit would hand out its samples unmoved.
  cache_.reset();
}

// The cache can stay, since this setting changes only requests that reach outside the disc, and
// those do not use it.
void VirtualDrive::SetOverread(bool overread) {
  std::lock_guard<std::mutex> lock(mutex_);
  overread_ = overread;
}

}  // namespace sim
