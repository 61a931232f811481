#pragma once
// What the CDDB tests share: TOC replies written from a list of track starts, a disc layer
// that answers only the two calls the disc identity makes, and a socket layer that records the
// calls on their way to the system's sockets (or stops them there).
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "disc/disc_access.h"
#include "disc/toc.h"
#include "platform/sockets.h"

namespace cddb::testing {

struct TocTrack {
  uint32_t frameOffset;  // from the start of the disc, 150 frames of lead-in included
  bool data = false;
};

// An MSF TOC reply with tracks numbered from `first` and the lead-out at `leadOutOffset`.
inline disc::CdToc MsfToc(const std::vector<TocTrack>& tracks, uint32_t leadOutOffset,
                          uint8_t first = 1) {
  disc::CdToc toc{};
  const size_t entries = tracks.size() + 1;
  const uint32_t length = static_cast<uint32_t>(2 + entries * disc::kTocEntryBytes);
  toc[0] = static_cast<uint8_t>(length >> 8);
  toc[1] = static_cast<uint8_t>(length);
  toc[2] = first;
  toc[3] = static_cast<uint8_t>(first + tracks.size() - 1);
  auto put = [&](size_t index, uint8_t control, uint8_t number, uint32_t offset) {
    uint8_t* p = toc.data() + disc::kTocHeaderBytes + index * disc::kTocEntryBytes;
    p[1] = static_cast<uint8_t>(0x10 | control);
    p[2] = number;
    p[5] = static_cast<uint8_t>(offset / 4500);
    p[6] = static_cast<uint8_t>(offset / 75 % 60);
    p[7] = static_cast<uint8_t>(offset % 75);
  };
  for (size_t k = 0; k < tracks.size() && k < disc::kTocEntryCapacity; ++k) {
    put(k, tracks[k].data ? 0x04 : 0x00, static_cast<uint8_t>(first + k), tracks[k].frameOffset);
  }
  if (tracks.size() < static_cast<size_t>(disc::kTocEntryCapacity)) {
    put(tracks.size(), 0x00, disc::kLeadOutTrackNumber, leadOutOffset);
  }
  return toc;
}

// A disc layer with one open handle and one TOC. The TOC goes out only in the MSF form the
// disc identity asks for; any other call of the layer fails the test through `unexpected`.
class FakeTocDisc final : public disc::DiscAccess {
 public:
  static constexpr disc::CdHandle kHandle = 3;
  disc::CdToc toc{};
  bool tocReadFails = false;
  std::vector<std::string> calls;

  int ManageScsiManager(int, int) override { return Unexpected("ManageScsiManager"); }
  int IsScsiManagerHealthy() override { return Unexpected("IsScsiManagerHealthy"); }
  void SetLayerLogFile(platform::FileHandle) override { Unexpected("SetLayerLogFile"); }
  int32_t LayerLastError() const override { return 0; }
  int EnumerateDrives(disc::DriveList&) override { return Unexpected("EnumerateDrives"); }
  disc::CdHandle OpenCdHandle(const disc::CdHandleRequest*) override {
    return Unexpected("OpenCdHandle");
  }
  int CloseCdHandle(disc::CdHandle) override { return Unexpected("CloseCdHandle"); }
  int ReadToc(disc::CdHandle handle, uint8_t* buffer) override {
    calls.push_back("ReadToc " + std::to_string(handle) + (msf_ ? " msf" : " lba"));
    if (handle != kHandle || tocReadFails || !msf_) return 4;
    std::memcpy(buffer, toc.data(), toc.size());
    return 1;
  }
  int SetCdParameter(disc::CdHandle handle, int code, int32_t value) override {
    calls.push_back("SetCdParameter " + std::to_string(handle) + " " + std::to_string(code) + " " +
                    std::to_string(value));
    if (handle != kHandle) return 0;
    if (code == disc::kParamTocMsf) msf_ = value != 0;
    return 1;
  }
  int TestUnitReady(disc::CdHandle) override { return Unexpected("TestUnitReady"); }
  int SetCdSpeed(disc::CdHandle, uint32_t) override { return Unexpected("SetCdSpeed"); }
  int LockMedium(disc::CdHandle, int) override { return Unexpected("LockMedium"); }
  int StartStopUnit(disc::CdHandle, int, int) override { return Unexpected("StartStopUnit"); }
  int PauseResume(disc::CdHandle, int) override { return Unexpected("PauseResume"); }
  int ClassifyDisc(disc::CdHandle, int) override { return Unexpected("ClassifyDisc"); }
  int ReadCDAudioLBA(disc::CdHandle, disc::TrackBuffer*) override {
    return Unexpected("ReadCDAudioLBA");
  }
  int RunReadCommand(disc::CdHandle, disc::TrackBuffer*) override {
    return Unexpected("RunReadCommand");
  }
  std::vector<std::string> unexpected;

 private:
  int Unexpected(const char* what) {
    unexpected.push_back(what);
    return 0;
  }
  bool msf_ = false;
};

// The system's sockets with every call written down; a connection can be refused before it
// reaches the system, so that no test ever connects beyond the loopback server.
class RecordingSockets final : public platform::Sockets {
 public:
  struct Timeouts {
    uint32_t sendMs, receiveMs;
  };
  std::vector<Timeouts> timeouts;
  std::vector<std::string> resolved;
  std::vector<uint16_t> ports;
  std::vector<size_t> receiveSizes;
  int opened = 0, closed = 0;
  bool refuseConnections = false;

  platform::SocketHandle OpenTcp() override {
    ++opened;
    return inner_.OpenTcp();
  }
  void SetTimeouts(platform::SocketHandle s, uint32_t sendMs, uint32_t receiveMs) override {
    timeouts.push_back({sendMs, receiveMs});
    inner_.SetTimeouts(s, sendMs, receiveMs);
  }
  bool Resolve(const std::string& host, uint32_t* address) override {
    resolved.push_back(host);
    return inner_.Resolve(host, address);
  }
  bool Connect(platform::SocketHandle s, uint32_t address, uint16_t port) override {
    ports.push_back(port);
    return refuseConnections ? false : inner_.Connect(s, address, port);
  }
  bool ConnectWithin(platform::SocketHandle s, uint32_t address, uint16_t port,
                     uint32_t waitMs) override {
    ports.push_back(port);
    return refuseConnections ? false : inner_.ConnectWithin(s, address, port, waitMs);
  }
  int Send(platform::SocketHandle s, const void* bytes, size_t count) override {
    return refuseConnections ? -1 : inner_.Send(s, bytes, count);
  }
  int Receive(platform::SocketHandle s, void* bytes, size_t count) override {
    receiveSizes.push_back(count);
    return refuseConnections ? -1 : inner_.Receive(s, bytes, count);
  }
  void Close(platform::SocketHandle s) override {
    ++closed;
    inner_.Close(s);
  }

 private:
  platform::Sockets& inner_ = platform::SystemSockets();
};

}  // namespace cddb::testing
