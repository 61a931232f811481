// Winsock is started for each socket and cleaned up when it closes, so that a module that makes
// no lookup never holds the library, and one that ends holds nothing.
#include "platform/win32/windows_lean.h"

#include <winsock2.h>

#include <cstring>

#include "platform/sockets.h"

namespace platform {
namespace {

// The handle type of the interface is the SOCKET value itself, so the conversion is a plain cast
// both ways.
SOCKET AsSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

class Win32Sockets final : public Sockets {
 public:
  SocketHandle OpenTcp() override {
    WSADATA data;
    // A successful WSAStartup must be matched by one WSACleanup: just below if no socket can be
    // made, otherwise in Close.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return kNoSocket;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
      WSACleanup();
      return kNoSocket;
    }
    return static_cast<SocketHandle>(s);
  }

  void SetTimeouts(SocketHandle socket, uint32_t sendMs, uint32_t receiveMs) override {
    // Winsock takes these two options as a DWORD of milliseconds, not as a timeval, and 0 means no
    // time limit.
    const DWORD send = sendMs;
    const DWORD receive = receiveMs;
    setsockopt(AsSocket(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&send),
               sizeof send);
    setsockopt(AsSocket(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive),
               sizeof receive);
  }

  bool Resolve(const std::string& host, uint32_t* address) override {
    // Called with a socket open, so Winsock is started.
    if (host.empty()) return false;
    // The hostent belongs to Winsock and a later call may overwrite it, so the address is copied
    // out before returning.
    const hostent* found = gethostbyname(host.c_str());
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_addr_list[0] == nullptr) {
      return false;
    }
    // The four bytes stay in network order, which is why the connect methods store the address as
    // it is but pass the port through htons.
    u_long first;
    std::memcpy(&first, found->h_addr_list[0], sizeof first);
    *address = first;
    return true;
  }

  bool Connect(SocketHandle socket, uint32_t address, uint16_t port) override {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    return ::connect(AsSocket(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  }

  bool ConnectWithin(SocketHandle socket, uint32_t address, uint16_t port,
                     uint32_t timeoutMs) override {
    // Zero means an ordinary blocking connect here; given to select it would mean not waiting at
    // all.
    if (timeoutMs == 0) return Connect(socket, address, port);
    u_long nonBlocking = 1;
    if (ioctlsocket(AsSocket(socket), FIONBIO, &nonBlocking) != 0) return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    bool connected =
        ::connect(AsSocket(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
      // Winsock reports a finished connection as writable and a failed one as an exception.
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(AsSocket(socket), &writable);
      FD_SET(AsSocket(socket), &failed);
      // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000.
      timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000 * 1000)};
      // select gives 0 on a timeout and a negative value on an error, so both count as not
      // connected. Windows ignores its first argument.
      connected = ::select(0, nullptr, &writable, &failed, &wait) > 0 &&
                  FD_ISSET(AsSocket(socket), &writable) && !FD_ISSET(AsSocket(socket), &failed);
    }
    // Blocking mode comes back whether or not the connect succeeded, since the timeouts set by
    // SetTimeouts apply to blocking calls.
    nonBlocking = 0;
    ioctlsocket(AsSocket(socket), FIONBIO, &nonBlocking);
    return connected;
  }

  int Send(SocketHandle socket, const void* bytes, size_t count) override {
    const int sent =
        ::send(AsSocket(socket), static_cast<const char*>(bytes), static_cast<int>(count), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
  }

  int Receive(SocketHandle socket, void* bytes, size_t count) override {
    const int received =
        ::recv(AsSocket(socket), static_cast<char*>(bytes), static_cast<int>(count), 0);
    // Zero is passed on as it is: on a TCP socket it means the peer has finished sending.
    return received == SOCKET_ERROR ? -1 : received;
  }

  void Close(SocketHandle socket) override {
    // A handle that was never opened holds no Winsock start, so a cleanup for it would take away
    // another socket's.
    if (socket == kNoSocket) return;
    closesocket(AsSocket(socket));
    WSACleanup();
  }
};

}  // namespace

Sockets& SystemSockets() {
  static Win32Sockets sockets;
  return sockets;
}

}  // namespace platform
