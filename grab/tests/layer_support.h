#pragma once
// What the tests over the real disc layer and a virtual drive share, in the grab engine's tests
// and the control's: a disc access that hands every call on to another one, for a test that
// watches or breaks a few of them; the disc's own bytes to compare grabbed audio with; and the
// start sector of a READ CD the drive was sent.
#include <cstdint>
#include <string>

#include "disc/disc_access.h"
#include "disc/disc_types.h"
#include "sim/disc.h"
#include "sim/virtual_drive.h"

namespace grab::testing {

// Every call goes to `inner`; a test overrides the ones it watches and calls these on.
class ForwardingDisc : public disc::DiscAccess {
 public:
  explicit ForwardingDisc(disc::DiscAccess& inner) : inner_(inner) {}

  int ManageScsiManager(int r, int e) override { return inner_.ManageScsiManager(r, e); }
  int IsScsiManagerHealthy() override { return inner_.IsScsiManagerHealthy(); }
  void SetLayerLogFile(platform::FileHandle f) override { inner_.SetLayerLogFile(f); }
  int32_t LayerLastError() const override { return inner_.LayerLastError(); }
  void SetLayerLastError(int32_t v) override { inner_.SetLayerLastError(v); }
  int EnumerateDrives(disc::DriveList& l) override { return inner_.EnumerateDrives(l); }
  disc::CdHandle OpenCdHandle(const disc::CdHandleRequest* r) override {
    return inner_.OpenCdHandle(r);
  }
  int CloseCdHandle(disc::CdHandle h) override { return inner_.CloseCdHandle(h); }
  int ReadToc(disc::CdHandle h, uint8_t* b) override { return inner_.ReadToc(h, b); }
  int SetCdParameter(disc::CdHandle h, int c, int32_t v) override {
    return inner_.SetCdParameter(h, c, v);
  }
  int TestUnitReady(disc::CdHandle h) override { return inner_.TestUnitReady(h); }
  int SetCdSpeed(disc::CdHandle h, uint32_t k) override { return inner_.SetCdSpeed(h, k); }
  int LockMedium(disc::CdHandle h, int l) override { return inner_.LockMedium(h, l); }
  int StartStopUnit(disc::CdHandle h, int e, int s) override {
    return inner_.StartStopUnit(h, e, s);
  }
  int PauseResume(disc::CdHandle h, int p) override { return inner_.PauseResume(h, p); }
  int ClassifyDisc(disc::CdHandle h, int n) override { return inner_.ClassifyDisc(h, n); }
  int ReadTrackInformation(disc::CdHandle h, int t, uint8_t* r) override {
    return inner_.ReadTrackInformation(h, t, r);
  }
  int ReadSubchannelQ(disc::CdHandle h, uint32_t lba, uint8_t* r) override {
    return inner_.ReadSubchannelQ(h, lba, r);
  }
  int ReadSubChannel(disc::CdHandle h, uint8_t f, uint8_t t, uint8_t* r, uint32_t n) override {
    return inner_.ReadSubChannel(h, f, t, r, n);
  }
  int ReadCdText(disc::CdHandle h, uint8_t* r, uint32_t n) override {
    return inner_.ReadCdText(h, r, n);
  }
  int ReadCDAudioLBA(disc::CdHandle h, disc::TrackBuffer* b) override {
    return inner_.ReadCDAudioLBA(h, b);
  }
  int RunReadCommand(disc::CdHandle h, disc::TrackBuffer* b) override {
    return inner_.RunReadCommand(h, b);
  }
  int ReadCDAudioLBAFullAddress(disc::CdHandle h, disc::TrackBuffer* b) override {
    return inner_.ReadCDAudioLBAFullAddress(h, b);
  }
  int RunReadCommandFullAddress(disc::CdHandle h, disc::TrackBuffer* b) override {
    return inner_.RunReadCommandFullAddress(h, b);
  }

 private:
  disc::DiscAccess& inner_;
};

// The disc's bytes of [first, first + sectors).
inline std::string DiscBytes(const sim::Disc& disc, uint32_t first, uint32_t sectors) {
  std::string bytes(size_t{sectors} * disc::kSectorBytes, '\0');
  for (uint32_t i = 0; i < sectors; ++i) {
    disc.ReadRaw(first + i, reinterpret_cast<uint8_t*>(&bytes[size_t{i} * disc::kSectorBytes]));
  }
  return bytes;
}

// The start sector of a READ CD (0xBE) command block.
inline uint32_t ReadCdStart(const sim::CommandRecord& read) {
  return (uint32_t{read.cdb[3]} << 16) | (uint32_t{read.cdb[4]} << 8) | read.cdb[5];
}

}  // namespace grab::testing
