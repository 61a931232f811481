#pragma once
// The network of the platform seam: just what one exchange over HTTP needs (a CDDB query, an
// AccurateRip lookup), an IPv4 stream socket that is opened, given its time-outs, connected,
// written, read in pieces and closed. Windows speaks Winsock (each open socket holds its own
// WSAStartup, released by Close), POSIX the BSD sockets.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = intptr_t;
constexpr SocketHandle kNoSocket = -1;

class Sockets {
 public:
  virtual ~Sockets() = default;
  // A TCP socket over IPv4, or kNoSocket.
  virtual SocketHandle OpenTcp() = 0;
  // Send and receive time-outs in milliseconds; 0 means none.
  virtual void SetTimeouts(SocketHandle socket, uint32_t sendMs, uint32_t receiveMs) = 0;
  // The first IPv4 address of `host` (a name or a dotted address) in network byte order, or
  // false when it cannot be resolved.
  virtual bool Resolve(const std::string& host, uint32_t* address) = 0;
  // Connects without a time-out of its own; false when the connection failed.
  virtual bool Connect(SocketHandle socket, uint32_t address, uint16_t port) = 0;
  // Connects, giving up after `timeoutMs` (0: as long as Connect waits); false when the
  // connection failed or was not made in time. The system's sockets wait on a non-blocking
  // connect; a seam whose connections are made at once may keep this default.
  virtual bool ConnectWithin(SocketHandle socket, uint32_t address, uint16_t port,
                             uint32_t timeoutMs) {
    (void)timeoutMs;
    return Connect(socket, address, port);
  }
  // One send call: the bytes sent, or -1.
  virtual int Send(SocketHandle socket, const void* bytes, size_t count) = 0;
  // One receive call: the bytes received, 0 when the peer closed, -1 on an error or time-out.
  virtual int Receive(SocketHandle socket, void* bytes, size_t count) = 0;
  virtual void Close(SocketHandle socket) = 0;
};

Sockets& SystemSockets();

}  // namespace platform
