/*
 * Forwards the DiscAccess calls to the part that does the work and hands its result back
 * unchanged. The drive commands and the audio reads share one manager and one handle table, so a
 * handle opened here means the same drive to both. The last error is kept once, in the manager,
 * and not for each handle.
 */
#pragma once
// The disc access layer as the control sees it: the ScsiManager, the handle table, the TOC and
// drive commands and the audio reads, over one platform bundle.
#include "disc/audio_reads.h"
#include "disc/cd_handles.h"
#include "disc/disc_access.h"
#include "disc/drive_commands.h"
#include "disc/scsi_manager.h"
#include "platform/platform.h"

namespace disc {

class DiscLayer final : public DiscAccess {
 public:
  // The parts keep references to each other, so the manager and the table come first and the
  // reads, which need all three others, come last.
  explicit DiscLayer(platform::Platform& platform)
      : manager_(platform), commands_(manager_, table_), reads_(manager_, table_, commands_) {}

  int ManageScsiManager(int request, int useExternalAspi) override {
    return manager_.ManageScsiManager(request, useExternalAspi);
  }
  int IsScsiManagerHealthy() override { return manager_.IsScsiManagerHealthy(); }
  void SetLayerLogFile(platform::FileHandle file) override { manager_.SetLayerLogFile(file); }
  int32_t LayerLastError() const override { return manager_.LayerLastError(); }
  // Writes the same value that a refused OpenCdHandle sets, so the later of the two replaces the
  // earlier.
  void SetLayerLastError(int32_t value) override { manager_.SetLayerLastError(value); }

  // The disc:: prefix is needed: inside the class the plain name finds this method, which hides
  // the free function.
  int EnumerateDrives(DriveList& list) override { return disc::EnumerateDrives(manager_, list); }
  CdHandle OpenCdHandle(const CdHandleRequest* request) override {
    return disc::OpenCdHandle(manager_, table_, request);
  }
  // Returns 0 for a handle that is not open. Otherwise it restores the block size if a read had
  // switched it, and only then clears the record, because the restore command still needs the
  // handle.
  int CloseCdHandle(CdHandle handle) override;

  int ReadToc(CdHandle handle, uint8_t* buffer) override {
    return commands_.ReadToc(handle, buffer);
  }
  int SetCdParameter(CdHandle handle, int code, int32_t value) override {
    return commands_.SetCdParameter(handle, code, value);
  }
  int TestUnitReady(CdHandle handle) override { return commands_.TestUnitReady(handle); }
  int SetCdSpeed(CdHandle handle, uint32_t kilobytesPerSecond) override {
    return commands_.SetCdSpeed(handle, kilobytesPerSecond);
  }
  int LockMedium(CdHandle handle, int lock) override { return commands_.LockMedium(handle, lock); }
  int StartStopUnit(CdHandle handle, int eject, int start) override {
    return commands_.StartStopUnit(handle, eject, start);
  }
  int PauseResume(CdHandle handle, int pause) override {
    return commands_.PauseResume(handle, pause);
  }
  int ClassifyDisc(CdHandle handle, int trackCount) override {
    return commands_.ClassifyDisc(handle, trackCount);
  }
  // Replaces a base version that just answers kCommandFailed, as do the Q, sub-channel, CD-Text
  // and full address overrides below. Without the override a caller would see a drive that lacks
  // the command.
  int ReadTrackInformation(CdHandle handle, int trackNumber, uint8_t* reply) override {
    return commands_.ReadTrackInformation(handle, trackNumber, reply);
  }

  int ReadSubchannelQ(CdHandle handle, uint32_t lba, uint8_t* reply) override {
    return commands_.ReadSubchannelQ(handle, lba, reply);
  }
  int ReadSubChannel(CdHandle handle, uint8_t format, uint8_t track, uint8_t* reply,
                     uint32_t length) override {
    return commands_.ReadSubChannel(handle, format, track, reply, length);
  }
  int ReadCdText(CdHandle handle, uint8_t* reply, uint32_t length) override {
    return commands_.ReadCdText(handle, reply, length);
  }

  int ReadCDAudioLBA(CdHandle handle, TrackBuffer* buffer) override {
    return reads_.ReadCDAudioLBA(handle, buffer);
  }
  int RunReadCommand(CdHandle handle, TrackBuffer* buffer) override {
    return reads_.RunReadCommand(handle, buffer);
  }
  // For sectors before LBA 0 the width matters: -150 is 0xFFFFFF6A in 32 bits, but its low 24
  // bits, 0xFFFF6A, name sector 16777066.
  int ReadCDAudioLBAFullAddress(CdHandle handle, TrackBuffer* buffer) override {
    return reads_.ReadCDAudioLBAFullAddress(handle, buffer);
  }
  int RunReadCommandFullAddress(CdHandle handle, TrackBuffer* buffer) override {
    return reads_.RunReadCommandFullAddress(handle, buffer);
  }

  // The parts, for the layer's own callers and tests.
  ScsiManager& Manager() { return manager_; }
  // These accessors give out the live parts, not copies: a record changed through the table
  // changes what the next command on that handle does.
  HandleTable& Handles() { return table_; }
  DriveCommands& Commands() { return commands_; }
  AudioReads& Reads() { return reads_; }

 private:
  // Members are built in this order, whatever the constructor's list says, and destroyed in
  // reverse. Keep each part below those it refers to, so that none outlives what it uses.
  ScsiManager manager_;
  HandleTable table_;
  DriveCommands commands_;
  AudioReads reads_;
};

// The process's one layer, over the system's platform.
DiscLayer& ProcessDiscLayer();

}  // namespace disc
