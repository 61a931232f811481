#pragma once
// The few socket calls the test server needs, on 127.0.0.1 only, with waits bounded in time so
// that the server can always stop. One implementation per operating system.
#include <cstddef>
#include <cstdint>
#include <string>

namespace cddb::testing {

using Connection = intptr_t;
constexpr Connection kNoConnection = -1;

class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Listens on 127.0.0.1:`port`; port 0 takes a free one. With a backlog of 0 and a connection
  // that is never accepted, the queue is full and further connections never complete.
  bool Listen(uint16_t port, int backlog = 16);
  uint16_t Port() const { return port_; }
  // A connection that arrived within `waitMs`, or kNoConnection.
  Connection Accept(int waitMs);
  void Close();

 private:
  intptr_t socket_;
  uint16_t port_ = 0;
  bool started_ = false;
};

// Bytes received within `waitMs`: more than 0, 0 when the peer closed, -1 on an error, -2 when
// nothing came in time.
int ReceiveSome(Connection connection, char* bytes, size_t count, int waitMs);
bool SendAll(Connection connection, const std::string& bytes);
void CloseConnection(Connection connection);

}  // namespace cddb::testing
