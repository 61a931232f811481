#pragma once
// What the control and the grab engine ask of the disc layer. The real layer (ScsiManager,
// drive enumeration, the handle table, TOC, drive and read commands) implements it over the
// platform seam; control tests may put a fake in its place.
// Results follow the layer's own conventions: 1 (SS_COMP) or 4 (SS_ERR) for commands, 1/0 for
// management calls, a handle or 0 for OpenCdHandle.
#include <cstdint>

#include "disc/aspi.h"
#include "disc/disc_types.h"
#include "log/log_file_receiver.h"
#include "platform/files.h"

namespace disc {

// What a command answers.
constexpr int kCommandComplete = aspi::SS_COMP;
constexpr int kCommandFailed = aspi::SS_ERR;

// SetCdParameter codes.
constexpr int kParamSpeed = 0x20;
constexpr int kParamTocMsf = 0x24;  // the TOC's address form: 1 MSF, 0 LBA
constexpr int kParamOverlapFrames = 0x25;
constexpr int kParamCompareFrames = 0x26;
constexpr int kParamIgnored = 0x27;

constexpr uint32_t kSubchannelQBytes = 16;
constexpr uint32_t kSubChannelReplyBytes = 24;  // the header and the longest data format

// The layer receives the diagnostic log's file for lines of its own (LogFileReceiver).
class DiscAccess : public logging::LogFileReceiver {
 public:
  virtual ~DiscAccess() = default;

  // ScsiManager
  virtual int ManageScsiManager(int request, int useExternalAspi) = 0;  // 1 load, 0 unload
  virtual int IsScsiManagerHealthy() = 0;
  virtual int32_t LayerLastError() const = 0;
  // Records a failure found on top of the layer's reads (a synchronised read whose kept sectors
  // are not in the new data) as the layer's last error. A layer without the value ignores it.
  virtual void SetLayerLastError(int32_t /*value*/) {}

  // Drives and handles
  virtual int EnumerateDrives(DriveList& list) = 0;
  virtual CdHandle OpenCdHandle(const CdHandleRequest* request) = 0;
  virtual int CloseCdHandle(CdHandle handle) = 0;

  // TOC and drive control
  virtual int ReadToc(CdHandle handle, uint8_t* buffer /* kTocBufferSize bytes */) = 0;
  virtual int SetCdParameter(CdHandle handle, int code, int32_t value) = 0;
  virtual int TestUnitReady(CdHandle handle) = 0;
  virtual int SetCdSpeed(CdHandle handle, uint32_t kilobytesPerSecond) = 0;
  virtual int LockMedium(CdHandle handle, int lock) = 0;
  virtual int StartStopUnit(CdHandle handle, int eject, int start) = 0;
  virtual int PauseResume(CdHandle handle, int pause) = 0;
  virtual int ClassifyDisc(CdHandle handle, int trackCount) = 0;
  // READ TRACK INFORMATION of TOC track `trackNumber` into `reply` (kTrackInfoBytes bytes);
  // 1 or 4. A layer that has no such command answers as a drive without it would.
  virtual int ReadTrackInformation(CdHandle /*handle*/, int /*trackNumber*/, uint8_t* /*reply*/) {
    return kCommandFailed;
  }

  // What the disc says about itself, each asked for only by a host that wants it. A layer
  // without the commands answers as a drive without them would. The reply buffers are zeroed
  // first, so that bytes a drive does not send never read as an earlier reply.
  // READ CD of sector `lba`'s formatted Q alone, without its main channel (kSubchannelQBytes).
  virtual int ReadSubchannelQ(CdHandle /*handle*/, uint32_t /*lba*/, uint8_t* /*reply*/) {
    return kCommandFailed;
  }
  // READ SUB-CHANNEL with SubQ: format 1 current position, 2 catalogue number, 3 a track's ISRC.
  virtual int ReadSubChannel(CdHandle /*handle*/, uint8_t /*format*/, uint8_t /*track*/,
                             uint8_t* /*reply*/, uint32_t /*length*/) {
    return kCommandFailed;
  }
  // READ TOC format 5: the CD-Text packs, into `length` bytes (at most 65535).
  virtual int ReadCdText(CdHandle /*handle*/, uint8_t* /*reply*/, uint32_t /*length*/) {
    return kCommandFailed;
  }

  // Audio reads: through the three dispatch lines, or the handle's read command directly.
  virtual int ReadCDAudioLBA(CdHandle handle, TrackBuffer* buffer) = 0;
  virtual int RunReadCommand(CdHandle handle, TrackBuffer* buffer) = 0;
  // The same with the command's whole 32-bit address, where the two above send its low 24 bits:
  // the only way to name a sector before LBA 0 (the lead-in, which some drives read). A layer
  // without them fails.
  virtual int ReadCDAudioLBAFullAddress(CdHandle /*handle*/, TrackBuffer* /*buffer*/) {
    return kCommandFailed;
  }
  virtual int RunReadCommandFullAddress(CdHandle /*handle*/, TrackBuffer* /*buffer*/) {
    return kCommandFailed;
  }
};

}  // namespace disc
