#include "cddb/cddb_exchange.h"

#include <cstring>

#include "cddb/cddb_protocol.h"

namespace cddb {

ExchangeTimeouts TimeoutsOf(int32_t timeOutMs) {
  // A setting of 10000 gives 3333 for sending and 6666 for receiving; zero and negative settings
  // give 0 for both.
  const uint32_t third = timeOutMs > 0 ? static_cast<uint32_t>(timeOutMs) / 3 : 0;
  return {third, 2 * third};
}

size_t CddbExchange(platform::Sockets& sockets, platform::Clock& clock,
                    const CddbSettings& settings, const std::string& cgiPath,
                    const std::string& body, char* response, size_t capacity) {
  if (capacity == 0) return 0;
  std::memset(response, 0, capacity);
  const uint32_t start = clock.TickCount();
  const platform::SocketHandle socket = sockets.OpenTcp();
  if (socket == platform::kNoSocket) return 0;
  const ExchangeTimeouts timeouts = TimeoutsOf(settings.timeOut);
  sockets.SetTimeouts(socket, timeouts.sendMs, timeouts.receiveMs);
  // A setting without time-outs sets no deadline either.
  const bool bounded = timeouts.receiveMs != 0;
  const auto timeLeft = [&]() -> uint32_t {
    const uint32_t spent = clock.TickCount() - start;
    const auto limit = static_cast<uint32_t>(settings.timeOut);
    return spent < limit ? limit - spent : 0;
  };

  uint32_t address = 0;
  if (!sockets.Resolve(settings.serverHost, &address)) {
    sockets.Close(socket);
    return 0;
  }
  // A refused connection shows as an answer that never comes.
  const uint16_t port = static_cast<uint16_t>(settings.httpPort & 0xFFFF);
  if (bounded) {
    sockets.ConnectWithin(socket, address, port, timeLeft());
  } else {
    sockets.Connect(socket, address, port);
  }
  uint32_t sendMs = timeouts.sendMs;
  if (bounded) {
    // A connection that took the whole time (a server that never completes it) ends here.
    const uint32_t left = timeLeft();
    if (left == 0) {
      sockets.Close(socket);
      return 0;
    }
    if (left < sendMs) {
      sendMs = left;
      sockets.SetTimeouts(socket, sendMs, timeouts.receiveMs);
    }
  }

  const std::string request = HttpRequest(settings, cgiPath, body);
  sockets.Send(socket, request.data(), request.size());

  size_t received = 0;
  const size_t usable = capacity - 1;  // the zero at the end stays
  uint32_t receiveMs = timeouts.receiveMs;
  while (usable - received >= kReceivePiece) {
    if (bounded) {
      const uint32_t left = timeLeft();
      if (left == 0) break;
      // The last wait ends with the exchange's time.
      if (left < receiveMs) {
        receiveMs = left;
        sockets.SetTimeouts(socket, sendMs, receiveMs);
      }
    }
    const int got = sockets.Receive(socket, response + received, kReceivePiece);
    if (got <= 0) break;
    received += static_cast<size_t>(got) < kReceivePiece ? static_cast<size_t>(got) : kReceivePiece;
  }
  sockets.Close(socket);
  return received;
}

}  // namespace cddb
