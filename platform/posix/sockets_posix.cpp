/*
 * Carries IPv4 TCP connections over the system's socket calls. A caller opens a socket, sets its
 * timeouts, resolves a host, connects, then sends, receives and closes. The handle is the
 * descriptor itself, and the address passes from Resolve to either connect call in network byte
 * order. The object holds no state of its own, so a socket's settings live in the system and the
 * caller must close each handle it opened.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sockets.h"

namespace platform {
namespace {

// Negative handles all become -1, which the system calls refuse with EBADF; the methods can
// therefore pass the result on unchecked.
int Descriptor(SocketHandle socket) { return socket >= 0 ? static_cast<int>(socket) : -1; }

// 2500 ms becomes 2 s and 500000 us; the split keeps tv_usec below one million, as the system
// requires. Zero means no time limit to the socket options.
timeval Duration(uint32_t ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

class PosixSockets final : public Sockets {
 public:
  SocketHandle OpenTcp() override {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kNoSocket : static_cast<SocketHandle>(fd);
  }

  void SetTimeouts(SocketHandle socket, uint32_t sendMs, uint32_t receiveMs) override {
    const timeval send = Duration(sendMs);
    const timeval receive = Duration(receiveMs);
    setsockopt(Descriptor(socket), SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    setsockopt(Descriptor(socket), SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
  }

  bool Resolve(const std::string& host, uint32_t* address) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 ||
        found == nullptr) {
      // On failure *address is left untouched.
      return false;
    }
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
  }

  bool Connect(SocketHandle socket, uint32_t address, uint16_t port) override {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    int result;
    do {
      result = ::connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (result != 0 && errno == EINTR);
    return result == 0;
  }

  bool ConnectWithin(SocketHandle socket, uint32_t address, uint16_t port,
                     uint32_t timeoutMs) override {
    // Zero means no limit of its own here, not an immediate give-up.
    if (timeoutMs == 0) return Connect(socket, address, port);
    const int fd = Descriptor(socket);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
      pollfd wait{fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&wait, 1, static_cast<int>(timeoutMs));
      } while (ready < 0 && errno == EINTR);
      // poll also reports a refused connection as ready, so only SO_ERROR tells success from
      // failure. On a timeout ready is 0 and the result is false.
      int error = 0;
      socklen_t size = sizeof error;
      connected =
          ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    // Back to the earlier mode whatever the outcome; left non-blocking, Receive would fail at once
    // when no data are waiting instead of waiting for them.
    fcntl(fd, F_SETFL, flags);
    return connected;
  }

  int Send(SocketHandle socket, const void* bytes, size_t count) override {
    ssize_t sent;
    do {
      // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and by default
      // end the process. Fewer bytes than count may go out, so the caller must look at the result.
      sent = ::send(Descriptor(socket), bytes, count, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? -1 : static_cast<int>(sent);
  }

  int Receive(SocketHandle socket, void* bytes, size_t count) override {
    ssize_t received;
    do {
      received = ::recv(Descriptor(socket), bytes, count, 0);
    } while (received < 0 && errno == EINTR);
    // 0 means the peer has closed its side; an expired receive timeout comes back as -1, like
    // other errors.
    return received < 0 ? -1 : static_cast<int>(received);
  }

  void Close(SocketHandle socket) override {
    if (Descriptor(socket) >= 0) ::close(Descriptor(socket));
  }
};

}  // namespace

Sockets& SystemSockets() {
  static PosixSockets sockets;
  return sockets;
}

}  // namespace platform
