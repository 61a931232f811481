/*
 * Carries one request to the server and its answer back over a socket that lives only for the
 * call. Both exits after the socket is opened close it, and the time-outs are set before
 * connecting and sending.
 */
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

size_t CddbExchange(platform::Sockets& sockets, const CddbSettings& settings,
                    const std::string& cgiPath, const std::string& body, char* response,
                    size_t capacity) {
  if (capacity == 0) return 0;
  std::memset(response, 0, capacity);
  const platform::SocketHandle socket = sockets.OpenTcp();
  if (socket == platform::kNoSocket) return 0;
  const ExchangeTimeouts timeouts = TimeoutsOf(settings.timeOut);
  sockets.SetTimeouts(socket, timeouts.sendMs, timeouts.receiveMs);

  uint32_t address = 0;
  if (!sockets.Resolve(settings.serverHost, &address)) {
    sockets.Close(socket);
    return 0;
  }
  // A refused connection shows as an answer that never comes.
  sockets.Connect(socket, address, static_cast<uint16_t>(settings.httpPort & 0xFFFF));

  const std::string request = HttpRequest(settings, cgiPath, body);
  sockets.Send(socket, request.data(), request.size());

  size_t received = 0;
  const size_t usable = capacity - 1;  // the zero at the end stays
  // Only whole pieces are asked for. With 2048 bytes, 2047 are usable, and after 15 full pieces
  // (1920 bytes) the 127 left are too few for another.
  while (usable - received >= kReceivePiece) {
    const int got = sockets.Receive(socket, response + received, kReceivePiece);
    if (got <= 0) break;
    received += static_cast<size_t>(got) < kReceivePiece ? static_cast<size_t>(got) : kReceivePiece;
  }
  sockets.Close(socket);
  return received;
}

}  // namespace cddb
