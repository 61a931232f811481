#pragma once
// One HTTP exchange with the CDDB server: a new connection, the request, the answer read into a
// fixed buffer, the connection closed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cddb/cddb_types.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace cddb {

// The send and receive time-outs of a setting: a third of it, and twice that (0 for none).
struct ExchangeTimeouts {
  uint32_t sendMs = 0;
  uint32_t receiveMs = 0;
};
ExchangeTimeouts TimeoutsOf(int32_t timeOutMs);

// The piece each receive call asks for.
constexpr size_t kReceivePiece = 128;

// Posts `body` to the settings' server and gathers the answer into `response`, which it zeroes
// first and which always ends in a zero byte. Receiving stops when the peer closes, on an error
// or time-out, or when fewer than 128 bytes of the buffer (less its last byte) are free: a
// longer answer is cut there. Returns the bytes received; an unresolvable host or a failed
// connection leaves the response empty.
// The setting's time-out bounds the whole exchange on `clock`, not only each call: a server that
// sends a byte now and then, each within the receive time-out, is cut off when the time is up,
// with what came so far (the connect and each receive get no more than the time left).
size_t CddbExchange(platform::Sockets& sockets, platform::Clock& clock,
                    const CddbSettings& settings, const std::string& cgiPath,
                    const std::string& body, char* response, size_t capacity);

}  // namespace cddb
