/*
 * Builds command blocks for a CD drive and sends them through the ScsiManager to the address held
 * in the handle's record. Every public method resolves its handle through Checked, directly or by
 * way of Ask, and sends nothing when that fails. Send is the usual path, while Ask, ClassifyDisc,
 * ReadTrackInformation and TestUnitReady ask for a failure not to be recorded. The handle's record
 * is the shared state: SetCdParameter stores values that later commands read, and the block-mode
 * methods update restoreCommand and readModeReady. After SetAudioBlockMode the drive works in
 * 2352-byte blocks until RestoreBlockMode switches it back to 2048.
 */
#include "disc/drive_commands.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "disc/toc.h"
#include "mmc/mmc.h"

namespace disc {
namespace {

// ASPI request flags: 0x40 asks for event notification, 0x08 marks data coming in, 0x10 data going
// out and 0x04 a residual count. So 0x48 is a notified read and 0x40 names no direction at all.
constexpr uint8_t kFlagsIn = 0x48;
constexpr uint8_t kFlagsOut = 0x50;
constexpr uint8_t kFlagsNone = 0x40;
constexpr uint8_t kFlagsResidual = 0x44;

// MODE SELECT parameter lists: a mode header with one block descriptor of 2352-byte blocks,
// optionally followed by a page; and the descriptor that switches back to 2048-byte data blocks.
constexpr std::array<uint8_t, 12> kListP = {0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x09, 0x30};
// This list and the next have the same 4-byte header and 8-byte descriptor, then a page of 2 + 6
// bytes, which makes 20. SetAudioBlockMode sends them in this order.
constexpr std::array<uint8_t, 20> kListQ = {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x09, 0x30, 0x23, 0x06,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
constexpr std::array<uint8_t, 20> kListR = {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x09, 0x30, 0x01, 0x06,
                                            0x20, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 12> kListS = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x09, 0x30};
// The last three bytes are the block length, high byte first: 0x000800 is 2048 here, where
// 0x000930 in the other lists is 2352.
constexpr std::array<uint8_t, 12> kListT = {0x00, 0x00, 0x00, 0x08, 0x53, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x08, 0x00};

// READ TRACK INFORMATION by track number (address type 1), for a reply of kTrackInfoBytes.
std::array<uint8_t, 10> TrackInformationCdb(const CdHandleRecord& record, int track) {
  const auto t = static_cast<uint32_t>(track);
  // The track number goes out high byte first, so track 17 fills bytes 2 to 5 with 00 00 00 11.
  // The length byte is 0x1C, the 28 bytes the callers provide for the reply.
  return {mmc::kReadTrackInformation,
          0x01,
          static_cast<uint8_t>(t >> 24),
          static_cast<uint8_t>(t >> 16),
          static_cast<uint8_t>(t >> 8),
          static_cast<uint8_t>(t),
          0x00,
          0x00,
          static_cast<uint8_t>(kTrackInfoBytes),
          ControlByte(record)};
}

}  // namespace

// In READ CD terms 0x10 selects the user data alone, and 0xF0 adds the sync and header fields.
// Every read type other than CDRT_ATAPI1 gets 0xF0, CDRT_ANY included.
uint8_t ControlByte(const CdHandleRecord& record) {
  return record.readType == CDRT_ATAPI1 ? 0x10 : 0xF0;
}

// The pointer leads into the handle table, so what a caller writes through it stays for later
// commands on the same handle. Callers must test for nullptr before they build a command, since
// several blocks depend on the record.
CdHandleRecord* DriveCommands::Checked(CdHandle handle) {
  CdHandleRecord* record = table_.Open(handle);
  if (record == nullptr) manager_.SetLayerLastError(kErrBadHandle);
  return record;
}

// Folds every outcome other than SS_COMP into SS_ERR, so callers have just two values to compare.
// The detailed status does not get past this point.
int DriveCommands::Send(const CdHandleRecord& record, uint8_t flags, const uint8_t* cdb,
                        uint8_t cdbLength, uint8_t* data, uint32_t dataLength) {
  return manager_.IssueCommand(record.Address(), flags, cdb, cdbLength, data, dataLength) ==
                 aspi::SS_COMP
             ? aspi::SS_COMP
             : aspi::SS_ERR;
}

// The buffer must have room for kTocBufferSize bytes, as the block asks for 0x0324 = 804: a 4-byte
// header and 100 descriptors of 8 bytes. A null buffer still sends the command, with a transfer
// length of 0. The handle's tocMsf decides whether addresses come back as minutes, seconds and
// frames or as block numbers, so a reader of the reply has to know that setting.
int DriveCommands::ReadToc(CdHandle handle, uint8_t* buffer) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  const uint8_t cdb[10] = {mmc::kReadToc, static_cast<uint8_t>(record->tocMsf ? 0x02 : 0x00),
                           0x00,          0x00,
                           0x00,          0x00,
                           0x00,          0x03,
                           0x24,          0x00};
  return Send(*record, kFlagsIn, cdb, sizeof cdb, buffer,
              buffer == nullptr ? 0 : static_cast<uint32_t>(kTocBufferSize));
}

// Returns 1 for success and 0 for a bad handle, an unknown code or a refused speed, unlike the
// other commands here, which return SS_COMP or SS_ERR. The speed goes to the drive at once; the
// other values are only stored in the record.
int DriveCommands::SetCdParameter(CdHandle handle, int code, int32_t value) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return 0;
  switch (code) {
    case kParamSpeed:
      return SetCdSpeed(handle, static_cast<uint32_t>(value)) == aspi::SS_COMP ? 1 : 0;
    case kParamTocMsf:
      record->tocMsf = value;
      return 1;
    case kParamOverlapFrames:
      record->overlapFrames = value;
      return 1;
    case kParamCompareFrames:
      record->compareFrames = value;
      return 1;
    case kParamIgnored:
      return 1;
    default:
      return 0;
  }
}

// Passes on the status of IssueCommand as it is, without folding it to SS_ERR. A drive that is not
// ready is an ordinary answer, hence no recorded failure.
int DriveCommands::TestUnitReady(CdHandle handle) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  const uint8_t cdb[12] = {
      mmc::kTestUnitReady, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  return manager_.IssueCommand(record->Address(), kFlagsIn, cdb, sizeof cdb, nullptr, 0,
                               /*recordFailure=*/false);
}

// The command has 16 bits for each speed, so only the low 16 bits of the argument reach the drive.
// 706 is 0x02C2 and goes out as 02 C2, first as the read speed and again as the write speed.
int DriveCommands::SetCdSpeed(CdHandle handle, uint32_t kilobytesPerSecond) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  const uint8_t high = static_cast<uint8_t>(kilobytesPerSecond >> 8);
  const uint8_t low = static_cast<uint8_t>(kilobytesPerSecond);
  const uint8_t cdb[12] = {
      mmc::kSetCdSpeed, 0x00, high, low, high, low, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  return Send(*record, kFlagsOut, cdb, sizeof cdb);
}

// Any nonzero lock is sent as 1. The drive keeps refusing to give up the disc until it is told 0,
// so a caller that locks must also unlock.
int DriveCommands::LockMedium(CdHandle handle, int lock) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  const uint8_t cdb[6] = {mmc::kPreventAllowMediumRemoval,
                          0x00,
                          0x00,
                          0x00,
                          static_cast<uint8_t>(lock ? 0x01 : 0x00),
                          ControlByte(*record)};
  return Send(*record, kFlagsOut, cdb, sizeof cdb);
}

// Bit 1 moves the tray and bit 0 starts the disc: eject alone gives 0x02 and opens the tray, eject
// with start gives 0x03 and loads it, and neither gives 0x00, which stops the disc. Byte 1 is the
// immediate bit, so success means the drive accepted the command, not that the movement is over.
int DriveCommands::StartStopUnit(CdHandle handle, int eject, int start) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  const uint8_t action = static_cast<uint8_t>((eject ? 0x02 : 0x00) | (start ? 0x01 : 0x00));
  const uint8_t cdb[12] = {
      mmc::kStartStopUnit, 0x01, 0x00, 0x00, action, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      ControlByte(*record)};
  return Send(*record, kFlagsNone, cdb, sizeof cdb);
}

// The bit in byte 8 means resume, so the argument is inverted: a nonzero pause sends 0 and a zero
// pause sends 1.
int DriveCommands::PauseResume(CdHandle handle, int pause) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  const uint8_t cdb[10] = {mmc::kPauseResume,
                           0x00,
                           0x00,
                           0x00,
                           0x00,
                           0x00,
                           0x00,
                           0x00,
                           static_cast<uint8_t>(pause ? 0x00 : 0x01),
                           0x00};
  return Send(*record, kFlagsNone, cdb, sizeof cdb);
}

// Asks for each track's information and sums up the disc as one number. One session gives 1 when
// all tracks are audio, 2 when some data track has mode 1 or 2, and otherwise 0. Other session
// counts give 5 or 3 by the tests at the end. A bad handle or a count below 1 gives 0.
int DriveCommands::ClassifyDisc(CdHandle handle, int trackCount) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return 0;
  if (trackCount < 1) return 0;
  // The count comes from a TOC header, which is the drive's word: a disc has no more tracks
  // than a TOC can list, so a larger count sends no command for tracks that cannot exist.
  trackCount = std::min(trackCount, kMaxTocTrackEntries);
  // The counts are kept as the tracks come in: no table of n records, so a caller's count has
  // no say over what is allocated. A track that was not read counts as an all-zero record.
  int sessions = 0;
  int audio = 0;
  int audioMode12 = 0;
  int dataMode12 = 0;
  uint8_t reply[kTrackInfoBytes] = {};
  int read = 0;
  for (int t = 1; t <= trackCount; ++t) {
    reply[0] = 0x1A;
    reply[1] = 0x00;
    reply[2] = static_cast<uint8_t>(t);
    const auto cdb = TrackInformationCdb(*record, t);
    if (manager_.IssueCommand(record->Address(), kFlagsIn, cdb.data(), cdb.size(), reply,
                              sizeof reply, /*recordFailure=*/false) != aspi::SS_COMP) {
      // The first refusal ends the loop, and the tracks not read are counted as audio below. If
      // tracks 1 and 2 of 12 are audio in session 1 and track 3 fails, audio becomes 2 + 10 = 12
      // and the result is 1. If track 1 already fails, sessions stays 0 and the result is 3.
      break;
    }
    ++read;
    // Keeps the highest session number seen, which serves as the number of sessions.
    sessions = std::max<int>(sessions, reply[3]);
    const uint8_t trackMode = reply[5] & 0x0F;
    const uint8_t dataMode = reply[6] & 0x0F;
    const bool mode12 = dataMode == 1 || dataMode == 2;
    // Bit 2 of the track mode marks a data track. The data mode is looked at for audio tracks too,
    // because audioMode12 decides between 5 and 3 on a disc of several sessions.
    if ((trackMode & 0x04) == 0) {
      ++audio;
      if (mode12) ++audioMode12;
    } else if (mode12) {
      ++dataMode12;
    }
  }
  // Session 0, track mode 0, data mode 0: an audio track of neither data mode.
  audio += trackCount - read;

  if (sessions == 1) {
    // A data track followed by nine audio tracks in one session has audio 9 of 10, so it passes
    // this test by and returns 2 on the next line.
    if (audio == trackCount) return 1;
    if (dataMode12 > 0) return 2;
    return 0;
  }
  if (sessions >= 2 && audio > 0 && audioMode12 > 0) return 5;
  if (audio > 0) return 3;
  if (dataMode12 > 0) return 3;
  return 0;
}

int DriveCommands::ReadTrackInformation(CdHandle handle, int trackNumber, uint8_t* reply) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  // Bytes the drive does not send read as zeros, never as an earlier reply.
  if (reply != nullptr) std::memset(reply, 0, kTrackInfoBytes);
  const auto cdb = TrackInformationCdb(*record, trackNumber);
  // A drive without the command is no fault of the layer's: like ClassifyDisc, nothing is
  // recorded.
  return manager_.IssueCommand(record->Address(), kFlagsIn, cdb.data(), cdb.size(), reply,
                               reply == nullptr ? 0 : static_cast<uint32_t>(kTrackInfoBytes),
                               /*recordFailure=*/false) == aspi::SS_COMP
             ? aspi::SS_COMP
             : aspi::SS_ERR;
}

// A null reply turns the transfer into one of 0 bytes, though the length inside the block stays as
// the caller built it. The reply is zeroed first, so bytes the drive leaves out read as 0.
int DriveCommands::Ask(CdHandle handle, const uint8_t* cdb, uint8_t cdbLength, uint8_t* reply,
                       uint32_t length) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  if (reply == nullptr) length = 0;
  if (length > 0) std::memset(reply, 0, length);
  return manager_.IssueCommand(record->Address(), kFlagsIn, cdb, cdbLength, reply, length,
                               /*recordFailure=*/false) == aspi::SS_COMP
             ? aspi::SS_COMP
             : aspi::SS_ERR;
}

int DriveCommands::ReadSubchannelQ(CdHandle handle, uint32_t lba, uint8_t* reply) {
  // One sector, no field of the main channel, formatted Q.
  const uint8_t cdb[12] = {mmc::kReadCd,
                           0x00,
                           static_cast<uint8_t>(lba >> 24),
                           static_cast<uint8_t>(lba >> 16),
                           static_cast<uint8_t>(lba >> 8),
                           static_cast<uint8_t>(lba),
                           0x00,
                           0x00,
                           0x01,
                           0x00,
                           mmc::read_cd::kSubChannelQ,
                           0x00};
  return Ask(handle, cdb, sizeof cdb, reply, kSubchannelQBytes);
}

int DriveCommands::ReadSubChannel(CdHandle handle, uint8_t format, uint8_t track, uint8_t* reply,
                                  uint32_t length) {
  // The length field has 16 bits. Without the limit 70000 would go out as 4464 while the transfer
  // was still set up for 70000; with it both say 65535.
  length = std::min<uint32_t>(length, 0xFFFF);
  const uint8_t cdb[10] = {mmc::kReadSubChannel,
                           0x00,
                           mmc::sub_channel::kSubQ,
                           format,
                           0x00,
                           0x00,
                           track,
                           static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length),
                           0x00};
  return Ask(handle, cdb, sizeof cdb, reply, length);
}

int DriveCommands::ReadCdText(CdHandle handle, uint8_t* reply, uint32_t length) {
  length = std::min<uint32_t>(length, 0xFFFF);
  const uint8_t cdb[10] = {mmc::kReadToc,
                           0x00,
                           mmc::read_toc::kCdText,
                           0x00,
                           0x00,
                           0x00,
                           0x00,
                           static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length),
                           0x00};
  return Ask(handle, cdb, sizeof cdb, reply, length);
}

// The lists are constants and Send takes a writable pointer, so a copy of each is sent. The length
// byte of each block matches its list: 0x14 is 20 and 0x0C is 12.
int DriveCommands::SetAudioBlockMode(CdHandle handle) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  if (record->readType == CDRT_READ10_2) {
    const uint8_t cdb[6] = {mmc::kModeSelect6, 0x10, 0x00, 0x00, 0x14, 0x00};
    for (const auto& list : {kListQ, kListR}) {
      std::array<uint8_t, 20> data = list;
      const int result = Send(*record, kFlagsNone, cdb, sizeof cdb, data.data(), data.size());
      if (result != aspi::SS_COMP) return result;
    }
  } else {
    const uint8_t cdb[6] = {mmc::kModeSelect6, 0x00, 0x00, 0x00, 0x0C, 0x00};
    std::array<uint8_t, 12> data = kListP;
    const int result = Send(*record, kFlagsNone, cdb, sizeof cdb, data.data(), data.size());
    if (result != aspi::SS_COMP) return result;
  }
  // Reached only when every list was accepted; a refusal returns earlier and leaves restoreCommand
  // as it was.
  record->restoreCommand = RestoreCommand::RestoreBlockMode;
  return aspi::SS_COMP;
}

int DriveCommands::SetAudioBlockModeD4(CdHandle handle) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  const uint8_t cdb[6] = {mmc::kModeSelect6, 0x10, 0x00, 0x00, 0x08, 0x00};
  std::array<uint8_t, 12> data = kListS;
  return Send(*record, kFlagsNone, cdb, sizeof cdb, data.data(), data.size());
}

int DriveCommands::RestoreBlockMode(CdHandle handle) {
  CdHandleRecord* record = Checked(handle);
  if (record == nullptr) return aspi::SS_ERR;
  // Cleared before the command goes out, so the handle no longer counts as ready even if the drive
  // refuses the switch.
  record->readModeReady = 0;
  const uint8_t cdb[6] = {mmc::kModeSelect6, 0x00, 0x00, 0x00, 0x0C, 0x00};
  std::array<uint8_t, 12> data = kListT;
  return Send(*record, kFlagsResidual, cdb, sizeof cdb, data.data(), data.size());
}

}  // namespace disc
