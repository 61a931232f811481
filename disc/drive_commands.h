#pragma once
// The commands sent to a drive through a CD handle, apart from the audio reads: TOC, handle
// parameters, readiness, speed, tray, pause, disc classification and the block-size switches.
#include <cstdint>

#include "disc/cd_handles.h"
#include "disc/disc_access.h"  // the SetCdParameter codes
#include "disc/scsi_manager.h"

namespace disc {

// The last byte of several command blocks: the READ CD flag byte of the handle's read type.
uint8_t ControlByte(const CdHandleRecord& record);

class DriveCommands {
 public:
  DriveCommands(ScsiManager& manager, HandleTable& table) : manager_(manager), table_(table) {}

  int ReadToc(CdHandle handle, uint8_t* buffer);
  int SetCdParameter(CdHandle handle, int code, int32_t value);
  int TestUnitReady(CdHandle handle);
  int SetCdSpeed(CdHandle handle, uint32_t kilobytesPerSecond);
  int LockMedium(CdHandle handle, int lock);
  int StartStopUnit(CdHandle handle, int eject, int start);
  int PauseResume(CdHandle handle, int pause);
  int ClassifyDisc(CdHandle handle, int trackCount);
  int ReadTrackInformation(CdHandle handle, int trackNumber, uint8_t* reply);
  int ReadSubchannelQ(CdHandle handle, uint32_t lba, uint8_t* reply);
  int ReadSubChannel(CdHandle handle, uint8_t format, uint8_t track, uint8_t* reply,
                     uint32_t length);
  int ReadCdText(CdHandle handle, uint8_t* reply, uint32_t length);
  int SetAudioBlockMode(CdHandle handle);
  int SetAudioBlockModeD4(CdHandle handle);
  int RestoreBlockMode(CdHandle handle);

 private:
  // The record of a valid handle, or nullptr with reason -7 recorded.
  CdHandleRecord* Checked(CdHandle handle);
  int Send(const CdHandleRecord& record, uint8_t flags, const uint8_t* cdb, uint8_t cdbLength,
           uint8_t* data = nullptr, uint32_t dataLength = 0);
  // A data-in command of a drive that may not have it: its failure is not recorded.
  int Ask(CdHandle handle, const uint8_t* cdb, uint8_t cdbLength, uint8_t* reply, uint32_t length);

  ScsiManager& manager_;
  HandleTable& table_;
};

}  // namespace disc
