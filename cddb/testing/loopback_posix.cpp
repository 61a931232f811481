/*
 * Implements the loopback calls with POSIX sockets. Accept and ReceiveSome first wait in
 * WaitReadable, which applies the caller's time limit, and then take what is there. The listener
 * owns its descriptor until Close; an accepted one belongs to the caller, who ends it with
 * CloseConnection.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "cddb/testing/loopback.h"

namespace cddb::testing {
namespace {

// A closed or failed peer also counts as readable, so the recv that follows can report it. An
// interrupted wait starts again with the full time.
bool WaitReadable(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace

LoopbackListener::LoopbackListener() : socket_(-1) {}
LoopbackListener::~LoopbackListener() { Close(); }

bool LoopbackListener::Listen(uint16_t port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int yes = 1;
  // Lets a port be bound again while old connections on it are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return false;
  }
  // Stored only once everything succeeded; getsockname has by then replaced a port of 0 by the one
  // the system chose.
  socket_ = fd;
  port_ = ntohs(address.sin_port);
  return true;
}

Connection LoopbackListener::Accept(int waitMs) {
  if (socket_ < 0 || !WaitReadable(static_cast<int>(socket_), waitMs)) return kNoConnection;
  const int fd = ::accept4(static_cast<int>(socket_), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoConnection : static_cast<Connection>(fd);
}

void LoopbackListener::Close() {
  if (socket_ >= 0) ::close(static_cast<int>(socket_));
  // Makes a repeated Close harmless, such as the destructor's after an explicit one.
  socket_ = -1;
}

int ReceiveSome(Connection connection, char* bytes, size_t count, int waitMs) {
  const int fd = static_cast<int>(connection);
  if (!WaitReadable(fd, waitMs)) return -2;
  ssize_t got;
  do {
    got = ::recv(fd, bytes, count, 0);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int>(got);
}

bool SendAll(Connection connection, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would by
    // default end the process.
    const ssize_t n = ::send(static_cast<int>(connection), bytes.data() + sent, bytes.size() - sent,
                             MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void CloseConnection(Connection connection) {
  if (connection >= 0) ::close(static_cast<int>(connection));
}

}  // namespace cddb::testing
