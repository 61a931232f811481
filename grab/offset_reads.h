#pragma once
// Reads corrected for the drive's read offset. A drive with offset +N hands out, for a sector it
// is asked for, the samples that begin N samples earlier on the disc; the correction asks for
// the samples N later, so that what the engine above receives is the disc's own audio, to the
// sample, in the sectors it asked for. Everything above (blocks, synchronised reads, the track
// reader, the file grabs) keeps thinking in the track's sectors.
//
// A shifted read may reach before the disc's first sector or past the end of its audio. Those
// samples are asked of the drive only with overread allowed; when it is not, or the drive
// refuses them, they are digital silence and the log says so.
#include <cstdint>

#include "disc/disc_access.h"
#include "grab/read_settings.h"

namespace grab {

// An offset in samples as whole sectors and the samples into the next one, rounded down:
// +667 is 1 sector and 79 samples, -589 is -2 sectors and 587 samples.
struct OffsetSplit {
  int64_t sectors;
  uint32_t samples;  // 0..587
};
OffsetSplit SplitOffset(int32_t offsetSamples);

class OffsetReads final : public disc::DiscAccess {
 public:
  // `audioEnd`: the sector after the disc's last audio sector; the disc begins at LBA 0.
  OffsetReads(disc::DiscAccess& disc, int32_t offsetSamples, uint32_t audioEnd, bool overread,
              const GrabLog& log);

  int ReadCDAudioLBA(disc::CdHandle handle, disc::TrackBuffer* buffer) override;
  int RunReadCommand(disc::CdHandle handle, disc::TrackBuffer* buffer) override;
  int ReadCDAudioLBAFullAddress(disc::CdHandle handle, disc::TrackBuffer* buffer) override {
    return disc_.ReadCDAudioLBAFullAddress(handle, buffer);
  }
  int RunReadCommandFullAddress(disc::CdHandle handle, disc::TrackBuffer* buffer) override {
    return disc_.RunReadCommandFullAddress(handle, buffer);
  }

  // Everything else goes to the layer as it is.
  int ManageScsiManager(int request, int useExternalAspi) override {
    return disc_.ManageScsiManager(request, useExternalAspi);
  }
  int IsScsiManagerHealthy() override { return disc_.IsScsiManagerHealthy(); }
  void SetLayerLogFile(platform::FileHandle file) override { disc_.SetLayerLogFile(file); }
  int32_t LayerLastError() const override { return disc_.LayerLastError(); }
  void SetLayerLastError(int32_t value) override { disc_.SetLayerLastError(value); }
  int EnumerateDrives(disc::DriveList& list) override { return disc_.EnumerateDrives(list); }
  disc::CdHandle OpenCdHandle(const disc::CdHandleRequest* request) override {
    return disc_.OpenCdHandle(request);
  }
  int CloseCdHandle(disc::CdHandle handle) override { return disc_.CloseCdHandle(handle); }
  int ReadToc(disc::CdHandle handle, uint8_t* buffer) override { return disc_.ReadToc(handle, buffer); }
  int SetCdParameter(disc::CdHandle handle, int code, int32_t value) override {
    return disc_.SetCdParameter(handle, code, value);
  }
  int TestUnitReady(disc::CdHandle handle) override { return disc_.TestUnitReady(handle); }
  int SetCdSpeed(disc::CdHandle handle, uint32_t kilobytesPerSecond) override {
    return disc_.SetCdSpeed(handle, kilobytesPerSecond);
  }
  int LockMedium(disc::CdHandle handle, int lock) override { return disc_.LockMedium(handle, lock); }
  int StartStopUnit(disc::CdHandle handle, int eject, int start) override {
    return disc_.StartStopUnit(handle, eject, start);
  }
  int PauseResume(disc::CdHandle handle, int pause) override {
    return disc_.PauseResume(handle, pause);
  }
  int ClassifyDisc(disc::CdHandle handle, int trackCount) override {
    return disc_.ClassifyDisc(handle, trackCount);
  }
  int ReadTrackInformation(disc::CdHandle handle, int trackNumber, uint8_t* reply) override {
    return disc_.ReadTrackInformation(handle, trackNumber, reply);
  }

 private:
  // `direct`: the handle's read command alone (the synchronised reads), else the dispatch.
  int Shifted(disc::CdHandle handle, disc::TrackBuffer* buffer, bool direct);
  // Reads the drive's sectors [from, to) into `window`; the command's result.
  int ReadInto(disc::CdHandle handle, bool direct, int64_t from, int64_t to, uint8_t* window);

  disc::DiscAccess& disc_;
  OffsetSplit split_;
  int64_t audioEnd_;
  bool overread_;
  GrabLog log_;
  disc::TrackBuffer scratch_;
};

}  // namespace grab
