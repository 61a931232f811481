#pragma once
// The AccurateRip lookup: one HTTP GET of the disc's entry through the platform's sockets, the
// whole exchange bounded by one time-out on the platform's clock, and the reply parsed.
#include <cstdint>
#include <string>

#include "cddb/accuraterip_ids.h"
#include "cddb/accuraterip_reply.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace cddb {

enum class AccurateRipFetchResult {
  kFound,          // `reply` holds the parsed entry
  kNotInDatabase,  // the server answered 404
  kTimeOut,        // the time-out ran out before the reply was whole
  kConnectFailed,  // no socket, unresolvable host, or the connection failed
  kHttpError,      // any other status than 200 and 404, or a reply that is not HTTP
  kBadReply,       // 200, but a body that is not an entry for the disc (HTML, cut, ids differ)
};

constexpr int32_t kAccurateRipDefaultTimeOutMs = 4000;

struct AccurateRipServerSettings {
  std::string server = "www.accuraterip.com";
  uint16_t port = 80;
  int32_t timeOutMs = kAccurateRipDefaultTimeOutMs;  // the whole exchange; 0 means none
};

// Fetches ids.UrlPath() from the server. `reply` is cleared first and keeps nothing unless the
// result is kFound. `detail` (may be null) gets one line for the log.
AccurateRipFetchResult FetchAccurateRip(platform::Sockets& sockets, platform::Clock& clock,
                                        const AccurateRipServerSettings& settings,
                                        const AccurateRipIds& ids, AccurateRipReply* reply,
                                        std::string* detail);

// The result's name, for logs and messages.
const char* AccurateRipFetchResultName(AccurateRipFetchResult result);

}  // namespace cddb
