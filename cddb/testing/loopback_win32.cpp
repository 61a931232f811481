/*
 * Implements the loopback calls with Winsock, waiting with select before each accept or recv. Each
 * listener starts Winsock for itself and releases it in its destructor, so connections should be
 * closed while a listener is alive. Sockets are carried as intptr_t and turned back by AsSocket.
 */
#include <winsock2.h>

#include "cddb/testing/loopback.h"

namespace cddb::testing {
namespace {

SOCKET AsSocket(intptr_t s) { return static_cast<SOCKET>(s); }

bool WaitReadable(SOCKET s, int waitMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. Winsock ignores
  // select's first argument.
  timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &wait) > 0;
}

}  // namespace

LoopbackListener::LoopbackListener() : socket_(static_cast<intptr_t>(INVALID_SOCKET)) {
  WSADATA data;
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

LoopbackListener::~LoopbackListener() {
  Close();
  // Winsock counts its startups, so only a successful one may be matched by a cleanup, and the
  // socket has to be closed before it.
  if (started_) WSACleanup();
}

bool LoopbackListener::Listen(uint16_t port, int backlog) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(s);
    return false;
  }
  // Reached only when bind, listen and getsockname succeeded, so a failed call leaves the listener
  // as it was.
  socket_ = static_cast<intptr_t>(s);
  port_ = ntohs(address.sin_port);
  return true;
}

Connection LoopbackListener::Accept(int waitMs) {
  if (AsSocket(socket_) == INVALID_SOCKET || !WaitReadable(AsSocket(socket_), waitMs)) {
    return kNoConnection;
  }
  const SOCKET s = ::accept(AsSocket(socket_), nullptr, nullptr);
  // INVALID_SOCKET is mapped explicitly, so callers compare with kNoConnection on both systems.
  return s == INVALID_SOCKET ? kNoConnection : static_cast<Connection>(s);
}

void LoopbackListener::Close() {
  if (AsSocket(socket_) != INVALID_SOCKET) closesocket(AsSocket(socket_));
  socket_ = static_cast<intptr_t>(INVALID_SOCKET);
}

int ReceiveSome(Connection connection, char* bytes, size_t count, int waitMs) {
  if (!WaitReadable(AsSocket(connection), waitMs)) return -2;
  const int got = ::recv(AsSocket(connection), bytes, static_cast<int>(count), 0);
  return got == SOCKET_ERROR ? -1 : got;
}

bool SendAll(Connection connection, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int n =
        ::send(AsSocket(connection), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n == SOCKET_ERROR || n == 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void CloseConnection(Connection connection) {
  if (connection != kNoConnection) closesocket(AsSocket(connection));
}

}  // namespace cddb::testing
