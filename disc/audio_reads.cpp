#include "disc/audio_reads.h"

#include <algorithm>
#include <cstring>

#include "mmc/mmc.h"

namespace disc {
namespace {

constexpr uint8_t kFlagsIn = 0x48;
constexpr uint32_t kFillWord = 0xAAAAAAAAu;
constexpr int kFillWordsMeaningNoData = 8;
constexpr int kAttemptsPerCandidate = 3;
// Most drives of the day answer READ CD; the vendor reads come last.
constexpr uint8_t kCandidates[] = {CDRT_ATAPI2,  CDRT_ATAPI1,  CDRT_READ10_2, CDRT_READ10,
                                   CDRT_READ_D8, CDRT_READ_D4, CDRT_READ_D4_1};

// Widened to 64 bits before multiplying, so a huge frameCount cannot wrap round to a small size
// and pass the check in FitsBuffer.
uint64_t RequestedBytes(const TrackBuffer& buffer) {
  return uint64_t{buffer.frameCount} * kSectorBytes;
}

}  // namespace

bool AudioReads::FitsBuffer(const TrackBuffer& buffer) {
  // The data area bounds the read as well as `capacity`: a capacity set larger than the
  // allocation must not let the drive write past it.
  const uint64_t wanted = RequestedBytes(buffer);
  if (wanted > buffer.capacity || wanted > buffer.data.size()) {
    manager_.SetLayerLastError(kErrBufferTooSmall);
    return false;
  }
  return true;
}

// The handle is tested first, so a bad handle with a null buffer reports kErrBadHandle. A null
// buffer shares kErrBufferTooSmall with one that is too short.
CdHandleRecord* AudioReads::CheckRequest(CdHandle handle, const TrackBuffer* buffer) {
  CdHandleRecord* record = table_.Open(handle);
  if (record == nullptr) {
    manager_.SetLayerLastError(kErrBadHandle);
    return nullptr;
  }
  if (buffer == nullptr) {
    manager_.SetLayerLastError(kErrBufferTooSmall);
    return nullptr;
  }
  return FitsBuffer(*buffer) ? record : nullptr;
}

// The log shows how far a call got: an out-of-range handle stops after the first line, a closed
// one after "Check Handles". "Success" means only that the handle is open; the read has not run
// yet.
int AudioReads::ReadCDAudioLBA(CdHandle handle, TrackBuffer* buffer) {
  manager_.LayerLog("ReadCDAudioLBA");
  if (table_.InRange(handle) == nullptr) {
    manager_.SetLayerLastError(kErrBadHandle);
    return aspi::SS_ERR;
  }
  manager_.LayerLog("Check Handles");
  if (table_.Open(handle) == nullptr) {
    manager_.SetLayerLastError(kErrBadHandle);
    return aspi::SS_ERR;
  }
  manager_.LayerLog("Success");
  return RunReadCommand(handle, buffer);
}

int AudioReads::RunReadCommand(CdHandle handle, TrackBuffer* buffer) {
  CdHandleRecord* record = table_.Open(handle);
  // A handle that is not open counts as None, so both cases end in the kErrBadHandle failure after
  // the switch.
  const ReadCommand command = record == nullptr ? ReadCommand::None : record->readCommand;
  switch (command) {
    case ReadCommand::Atapi:
      return ReadCDAudioLBA_ATAPI(handle, buffer);
    case ReadCommand::Read10:
      return ReadCDAudioLBA_READ10(handle, buffer);
    case ReadCommand::D8:
      return ReadCDAudioLBA_D8(handle, buffer);
    case ReadCommand::D4:
      return ReadCDAudioLBA_D4(handle, buffer);
    case ReadCommand::Any:
      return ReadCDAudioLBA_ANY(handle, buffer);
    case ReadCommand::None:
      break;
  }
  manager_.SetLayerLastError(kErrBadHandle);
  return aspi::SS_ERR;
}

int AudioReads::ReadCDAudioLBA_ATAPI(CdHandle handle, TrackBuffer* buffer) {
  return DirectRead(Direct::Atapi, handle, buffer);
}
int AudioReads::ReadCDAudioLBA_D4(CdHandle handle, TrackBuffer* buffer) {
  return DirectRead(Direct::D4, handle, buffer);
}
int AudioReads::ReadCDAudioLBA_D8(CdHandle handle, TrackBuffer* buffer) {
  return DirectRead(Direct::D8, handle, buffer);
}
int AudioReads::ReadCDAudioLBA_READ10(CdHandle handle, TrackBuffer* buffer) {
  return DirectRead(Direct::Read10, handle, buffer);
}

int AudioReads::DirectRead(Direct kind, CdHandle handle, TrackBuffer* buffer) {
  static constexpr const char* kLines[] = {
      "ReadCDAudioLBA_ATAPI. Check Pointer...", "ReadCDAudioLBA_D4. Check Pointer...",
      "ReadCDAudioLBA_D8. Check Pointer...", "ReadCDAudioLBA_READ10. Check Pointer..."};
  manager_.LayerLog(kLines[static_cast<int>(kind)]);
  if (!manager_.HasSendCommand()) {
    manager_.LayerLog("Pointer error!");
    manager_.SetHealthy(false);
    return aspi::SS_ERR;
  }
  manager_.SetHealthy(true);
  manager_.LayerLog("Success");

  CdHandleRecord* record = CheckRequest(handle, buffer);
  if (record == nullptr) return aspi::SS_ERR;

  if (record->readModeReady == 0) {
    switch (kind) {
      case Direct::Atapi:
        break;
      case Direct::D4:
        // Both are hints to the drive; a drive that refuses them may read all the same.
        commands_.PauseResume(handle, 1);
        if (record->readType == CDRT_READ_D4_1) commands_.SetAudioBlockModeD4(handle);
        record->readModeReady = 1;
        break;
      case Direct::D8:
        commands_.PauseResume(handle, 1);
        record->readModeReady = 1;
        break;
      case Direct::Read10:
        // Without 2352-byte blocks READ(10) cannot deliver audio: fail, and try again next time.
        if (commands_.SetAudioBlockMode(handle) != aspi::SS_COMP) return aspi::SS_ERR;
        record->readModeReady = 1;
        break;
    }
  }

  // The commands carry 24 bits of the address; a read with the whole address sends all 32, so
  // that a sector before LBA 0 (the lead-in, which some drives read) is its two's complement.
  const uint32_t start = buffer->startSector;
  const uint8_t a3 = fullAddress_ ? static_cast<uint8_t>(start >> 24) : 0x00;
  const uint8_t a2 = static_cast<uint8_t>(start >> 16);
  const uint8_t a1 = static_cast<uint8_t>(start >> 8);
  const uint8_t a0 = static_cast<uint8_t>(start);
  const uint8_t n = static_cast<uint8_t>(buffer->frameCount);
  const uint32_t capacity =
      static_cast<uint32_t>(std::min<uint64_t>(buffer->capacity, buffer->data.size()));
  uint8_t cdb[12] = {};
  uint8_t cdbLength = 0;
  uint32_t transferLength = capacity;
  switch (kind) {
    case Direct::Atapi: {
      const uint8_t block[12] = {mmc::kReadCd,         0x00, a3,  a2, a1, a0, 0x00, 0x00, n,
                                 ControlByte(*record), 0x00, 0x00};
      std::memcpy(cdb, block, sizeof block);
      cdbLength = 12;
      break;
    }
    case Direct::D4: {
      const uint8_t block[10] = {mmc::kVendorReadD4, 0x00, a3, a2, a1, a0, 0x00, 0x00, n, 0x00};
      std::memcpy(cdb, block, sizeof block);
      cdbLength = 10;
      break;
    }
    case Direct::D8: {
      const uint8_t block[12] = {
          mmc::kVendorReadD8, 0x00, a3, a2, a1, a0, 0x00, 0x00, 0x00, n, 0x00, 0x00};
      std::memcpy(cdb, block, sizeof block);
      cdbLength = 12;
      transferLength = static_cast<uint32_t>(RequestedBytes(*buffer));
      break;
    }
    case Direct::Read10: {
      const uint8_t lunBits = static_cast<uint8_t>(record->lun << 5);
      const uint8_t block[10] = {mmc::kRead10, lunBits, a3, a2, a1, a0, 0x00, 0x00, n, 0x00};
      std::memcpy(cdb, block, sizeof block);
      cdbLength = 10;
      break;
    }
  }
  const IssueTrace trace = kind == Direct::Atapi ? IssueTrace::Logged : IssueTrace::Quiet;
  const uint8_t status = manager_.IssueCommand(record->Address(), kFlagsIn, cdb, cdbLength,
                                               buffer->data.data(), transferLength, true, trace);
  if (status != aspi::SS_COMP) return aspi::SS_ERR;
  buffer->startOffset = 0;
  // The count byte carries the low 8 bits of frameCount: a read of 256 sectors asks the drive
  // for none, and the buffer must not claim sectors that never arrived.
  buffer->length = uint32_t{n} * kSectorBytes;
  buffer->status = 1;
  return aspi::SS_COMP;
}

namespace {

// Sets the flag for the length of one read.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

int AudioReads::ReadCDAudioLBAFullAddress(CdHandle handle, TrackBuffer* buffer) {
  FlagScope full(fullAddress_);
  return ReadCDAudioLBA(handle, buffer);
}

int AudioReads::RunReadCommandFullAddress(CdHandle handle, TrackBuffer* buffer) {
  FlagScope full(fullAddress_);
  return RunReadCommand(handle, buffer);
}

// Tries up to 7 read types 3 times each, so a drive that answers none costs 21 test reads. Every
// candidate maps to a direct command, never to Any, so the dispatch inside TestReadAudio cannot
// come back here.
int AudioReads::ReadCDAudioLBA_ANY(CdHandle handle, TrackBuffer* buffer) {
  manager_.LayerLog("ReadCDAudioLBA_ANY");
  CdHandleRecord* record = CheckRequest(handle, buffer);
  if (record == nullptr) return aspi::SS_ERR;

  int result = aspi::SS_ERR;
  for (uint8_t candidate : kCandidates) {
    record->readType = candidate;
    record->readCommand = ReadCommandFor(candidate);
    // A block-size change made for an earlier candidate stays with the drive.
    record->restoreCommand = RestoreCommand::None;
    record->readModeReady = 0;
    for (int attempt = 0; attempt < kAttemptsPerCandidate; ++attempt) {
      result = TestReadAudio(handle, buffer);
      if (result == aspi::SS_COMP) return result;
    }
  }
  // Nothing worked: the handle returns to Any, and its next read searches afresh instead of
  // staying with the last candidate.
  record->readType = CDRT_ANY;
  record->readCommand = ReadCommand::Any;
  return result;
}

int AudioReads::TestReadAudio(CdHandle handle, TrackBuffer* buffer) {
  manager_.LayerLog("Test read CD Audio");
  if (buffer == nullptr) {
    manager_.SetLayerLastError(kErrBufferTooSmall);
    return aspi::SS_ERR;
  }
  // Only what the last read delivered is marked: a fresh buffer (length 0) is left as it is.
  std::fill_n(buffer->data.begin(), std::min<size_t>(buffer->length, buffer->data.size()), 0xAA);
  const int result = RunReadCommand(handle, buffer);
  if (result != aspi::SS_COMP) return result;

  // Both ends are clamped to the data area, so the scan stays inside the allocation whatever
  // offset and length say.
  const size_t begin = std::min<size_t>(buffer->startOffset, buffer->data.size());
  const size_t end = std::min<size_t>(begin + buffer->length, buffer->data.size());
  int run = 0;
  for (size_t at = begin; at + 4 <= end; at += 4) {
    uint32_t word;
    std::memcpy(&word, buffer->data.data() + at, sizeof word);
    // Only an unbroken run counts: 7 fill words followed by a different one start again from 0,
    // while an eighth in a row (32 bytes) fails the read even though the drive reported success.
    run = word == kFillWord ? run + 1 : 0;
    if (run >= kFillWordsMeaningNoData) return aspi::SS_ERR;
  }
  return aspi::SS_COMP;
}

}  // namespace disc
