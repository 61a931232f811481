#pragma once
// The audio sector reads: the dispatch through a handle, the four direct read commands with their
// one-time preparations, and the search for a working read type.
#include "disc/cd_handles.h"
#include "disc/drive_commands.h"
#include "disc/scsi_manager.h"

namespace disc {

class AudioReads {
 public:
  AudioReads(ScsiManager& manager, HandleTable& table, DriveCommands& commands)
      : manager_(manager), table_(table), commands_(commands) {}

  // With the three dispatch lines in the log.
  int ReadCDAudioLBA(CdHandle handle, TrackBuffer* buffer);
  // The handle's read command alone, as the synchronised read uses it.
  int RunReadCommand(CdHandle handle, TrackBuffer* buffer);
  // The same two with the whole 32-bit address in the command instead of its low 24 bits.
  int ReadCDAudioLBAFullAddress(CdHandle handle, TrackBuffer* buffer);
  int RunReadCommandFullAddress(CdHandle handle, TrackBuffer* buffer);

  int ReadCDAudioLBA_ATAPI(CdHandle handle, TrackBuffer* buffer);
  int ReadCDAudioLBA_D4(CdHandle handle, TrackBuffer* buffer);
  int ReadCDAudioLBA_D8(CdHandle handle, TrackBuffer* buffer);
  int ReadCDAudioLBA_READ10(CdHandle handle, TrackBuffer* buffer);
  int ReadCDAudioLBA_ANY(CdHandle handle, TrackBuffer* buffer);
  int TestReadAudio(CdHandle handle, TrackBuffer* buffer);

 private:
  enum class Direct : uint8_t { Atapi, D4, D8, Read10 };
  int DirectRead(Direct kind, CdHandle handle, TrackBuffer* buffer);
  // Does the buffer hold `frameCount` sectors? Records -6 when not.
  bool FitsBuffer(const TrackBuffer& buffer);
  // The handle's record when the handle and the buffer are fit for a read; nullptr (with the
  // layer's error recorded) when not.
  CdHandleRecord* CheckRequest(CdHandle handle, const TrackBuffer* buffer);

  ScsiManager& manager_;
  HandleTable& table_;
  DriveCommands& commands_;
  bool fullAddress_ = false;
};

}  // namespace disc
