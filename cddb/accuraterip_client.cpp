/*
 * Fetches a disc's AccurateRip entry over plain HTTP and sorts the outcome into one of a few
 * results, with a line of text for the log. FetchAccurateRip calls Exchange, which connects, sends
 * the request and collects the reply until the server closes; Interpret then judges status,
 * headers and body in that order. One Deadline runs through the whole exchange and gives each step
 * only the time still left. Callers get blocks in the reply only when the result is kFound.
 */
#include "cddb/accuraterip_client.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace cddb {
namespace {

constexpr size_t kPieceBytes = 4096;
// A disc's entry is a few kilobytes; anything far beyond that is not one.
constexpr size_t kMaxReplyBytes = 1 << 20;
// A receive given the time that is left returns a little before the clock says it is gone.
constexpr uint32_t kClockSlackMs = 20;

// The time-out of the whole exchange, read off the clock before every step.
class Deadline {
 public:
  // The time starts running at construction. Zero or a negative time-out means no bound, and is
  // stored as 0.
  Deadline(platform::Clock& clock, int32_t timeOutMs)
      : clock_(clock),
        start_(clock.TickCount()),
        limitMs_(timeOutMs > 0 ? static_cast<uint32_t>(timeOutMs) : 0) {}
  bool Bounded() const { return limitMs_ > 0; }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  uint32_t Elapsed() { return clock_.TickCount() - start_; }
  bool Expired() { return Bounded() && Elapsed() >= limitMs_; }
  // What a step may still take; 0 (no time-out of its own) when the exchange is not bounded.
  uint32_t LeftMs() {
    if (!Bounded()) return 0;
    const uint32_t elapsed = Elapsed();
    // Once the time is gone this gives 1, because 0 would tell the socket to wait without a limit.
    // With a limit of 5000, 4200 ms elapsed leaves 800, and 5000 elapsed gives 1.
    return elapsed >= limitMs_ ? 1 : limitMs_ - elapsed;
  }
  // Asked after a step has failed, to tell a time-out from a real fault: with a limit of 5000, a
  // failure at 4985 ms counts as a time-out, one at 3000 does not.
  bool NearlyExpired() { return Bounded() && Elapsed() + kClockSlackMs >= limitMs_; }

 private:
  platform::Clock& clock_;
  uint32_t start_;
  uint32_t limitMs_;
};

// Owns the socket from the moment it is opened, so that the many early returns of Exchange all
// close it. Copying is ruled out because two guards would close the same handle twice.
class SocketGuard {
 public:
  SocketGuard(platform::Sockets& sockets, platform::SocketHandle socket)
      : sockets_(sockets), socket_(socket) {}
  ~SocketGuard() {
    if (socket_ != platform::kNoSocket) sockets_.Close(socket_);
  }
  SocketGuard(const SocketGuard&) = delete;
  SocketGuard& operator=(const SocketGuard&) = delete;

 private:
  platform::Sockets& sockets_;
  platform::SocketHandle socket_;
};

// The server name goes into the request's Host header: only what a host name or an address can
// hold, so that no setting can add lines to the request.
bool IsHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  // The unsigned type matters: isalnum is undefined for the negative values a plain char can take.
  for (unsigned char c : host) {
    // A colon is refused too, so the setting cannot carry a port of its own; that comes from
    // settings.port.
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  }
  return true;
}

// The port is left out when it is HTTP's default: "db" with port 80 gives "db", with 8080
// "db:8080".
std::string HostHeader(const AccurateRipServerSettings& settings) {
  return settings.port == 80 ? settings.server
                             : settings.server + ":" + std::to_string(settings.port);
}

// Puts the server name in unescaped, so IsHostName must have passed it first, as Exchange sees to.
std::string Request(const AccurateRipServerSettings& settings, const AccurateRipIds& ids) {
  // HTTP/1.0, so that the server sends the body as it is and closes after it.
  return "GET " + ids.UrlPath() + " HTTP/1.0\r\nHost: " + HostHeader(settings) +
         "\r\nUser-Agent: KestrinRipvane\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of header `name` (lower case, without the colon) in lower case; false when the
// header is not there.
bool HeaderValue(const std::string& headers, const std::string& name, std::string* value) {
  // Header names may come in any case, so the search runs on a lower-case copy, and the value is
  // cut from that copy.
  const std::string lower = Lower(headers);
  for (size_t at = 0; at < lower.size();) {
    // Splitting at the line feed serves both line endings; the last line has none, since the
    // caller cuts the headers off before the blank line.
    size_t end = lower.find('\n', at);
    if (end == std::string::npos) end = lower.size();
    // Compared only at the start of a line and with the colon, so "x-content-length:" does not
    // pass for "content-length:".
    if (lower.compare(at, name.size() + 1, name + ":") == 0) {
      size_t from = at + name.size() + 1;
      while (from < end && (lower[from] == ' ' || lower[from] == '\t')) ++from;
      // Trims the end, including the carriage return: "Content-Length: 1234\r" yields "1234". The
      // first matching line wins, and an empty value still counts as found.
      size_t to = end;
      while (to > from && (lower[to - 1] == '\r' || lower[to - 1] == ' ')) --to;
      *value = lower.substr(from, to - from);
      return true;
    }
    at = end + 1;
  }
  return false;
}

// Text from the server as it may go into a log line: printable, and short.
std::string Printable(std::string text) {
  constexpr size_t kMaxChars = 80;
  if (text.size() > kMaxChars) text.resize(kMaxChars);
  // Works byte by byte, so a character of two bytes in UTF-8 turns into two question marks.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  }
  return text;
}

// The length test has to come first, since the checks after it index up to raw[11]; "HTTP/1.1 200"
// is just long enough. On every path detail is set, and reply is touched only by the parser at the
// end.
AccurateRipFetchResult Interpret(const std::string& raw, const AccurateRipIds& ids,
                                 AccurateRipReply* reply, std::string* detail) {
  // "HTTP/1.x NNN reason"
  if (raw.size() < 12 || raw.compare(0, 7, "HTTP/1.") != 0 || raw[8] != ' ' ||
      !std::isdigit(static_cast<unsigned char>(raw[9])) ||
      !std::isdigit(static_cast<unsigned char>(raw[10])) ||
      !std::isdigit(static_cast<unsigned char>(raw[11]))) {
    *detail = "the server's answer is not HTTP";
    return AccurateRipFetchResult::kHttpError;
  }
  const int status = std::atoi(raw.substr(9, 3).c_str());
  // The header ends at the first blank line, with bare line feeds accepted as a fallback: a match
  // at 120 puts the body at 124, or at 122 for the short form. When neither is found bodyStart is
  // meaningless, and the return further down keeps it from being used.
  size_t headerEnd = raw.find("\r\n\r\n");
  size_t bodyStart = headerEnd + 4;
  if (headerEnd == std::string::npos) {
    headerEnd = raw.find("\n\n");
    bodyStart = headerEnd + 2;
  }
  const std::string statusLine = Printable(raw.substr(0, raw.find_first_of("\r\n")));
  // Judged before the header is known to be whole, so even a cut-off 404 means the disc is not in
  // the database.
  if (status == 404) {
    *detail = ids.FileName() + " is not in the database (" + statusLine + ")";
    return AccurateRipFetchResult::kNotInDatabase;
  }
  if (status != 200) {
    *detail = "the server answered " + statusLine;
    return AccurateRipFetchResult::kHttpError;
  }
  if (headerEnd == std::string::npos) {
    *detail = "the reply ends within its HTTP header";
    return AccurateRipFetchResult::kBadReply;
  }
  const std::string headers = raw.substr(0, headerEnd);
  const std::string body = raw.substr(bodyStart);
  std::string value;
  // A server may send an error or login page with status 200; caught here, it gets a clearer
  // message than a failed parse would give.
  if (HeaderValue(headers, "content-type", &value) && value.find("html") != std::string::npos) {
    *detail = "the server sent an HTML page instead of the disc's entry";
    return AccurateRipFetchResult::kBadReply;
  }
  // The body is not decoded, so any encoding that changes its bytes, such as chunked, has to be
  // refused.
  if (HeaderValue(headers, "transfer-encoding", &value) && value != "identity") {
    *detail = "the reply comes in a transfer encoding (" + Printable(value) + ")";
    return AccurateRipFetchResult::kBadReply;
  }
  if (HeaderValue(headers, "content-length", &value)) {
    char* end = nullptr;
    const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
    // An empty value would convert to 0 and agree with an empty body, so it is tested by itself. A
    // number too large for the type becomes its maximum, which no body here can equal. Without
    // this header the parser is the only check for a cut-off reply.
    if (value.empty() || *end != '\0' || length != body.size()) {
      *detail = "the reply holds " + std::to_string(body.size()) + " bytes where its header says " +
                Printable(value);
      return AccurateRipFetchResult::kBadReply;
    }
  }
  if (!ParseAccurateRipReply(reinterpret_cast<const uint8_t*>(body.data()), body.size(), ids,
                             reply)) {
    *detail =
        "the reply's " + std::to_string(body.size()) + " bytes are not an entry for " + ids.Text();
    return AccurateRipFetchResult::kBadReply;
  }
  *detail = std::to_string(reply->blocks.size()) + " block(s) for " + ids.Text();
  return AccurateRipFetchResult::kFound;
}

AccurateRipFetchResult Exchange(platform::Sockets& sockets, platform::Clock& clock,
                                const AccurateRipServerSettings& settings,
                                const AccurateRipIds& ids, AccurateRipReply* reply,
                                std::string* detail) {
  const std::string where = settings.server + ":" + std::to_string(settings.port);
  if (!IsHostName(settings.server)) {
    *detail = "the server name is not a host name or address";
    return AccurateRipFetchResult::kConnectFailed;
  }
  // Started before the name is resolved, so that a slow lookup uses up the same allowance as the
  // rest.
  Deadline deadline(clock, settings.timeOutMs);
  // Made once for all the time-out returns below; with an unbounded deadline none of them is
  // taken.
  const std::string timedOut =
      "no whole reply from " + where + " within " + std::to_string(settings.timeOutMs) + " ms";

  const platform::SocketHandle socket = sockets.OpenTcp();
  if (socket == platform::kNoSocket) {
    *detail = "no socket";
    return AccurateRipFetchResult::kConnectFailed;
  }
  SocketGuard guard(sockets, socket);
  uint32_t address = 0;
  if (!sockets.Resolve(settings.server, &address)) {
    *detail = "cannot resolve " + settings.server;
    return AccurateRipFetchResult::kConnectFailed;
  }
  // Resolve takes no time limit, so the time it used can only be checked afterwards.
  if (deadline.Expired()) {
    *detail = timedOut;
    return AccurateRipFetchResult::kTimeOut;
  }
  if (!sockets.ConnectWithin(socket, address, settings.port, deadline.LeftMs())) {
    if (deadline.NearlyExpired()) {
      *detail = timedOut;
      return AccurateRipFetchResult::kTimeOut;
    }
    *detail = "cannot connect to " + where;
    return AccurateRipFetchResult::kConnectFailed;
  }

  const std::string request = Request(settings, ids);
  // Send may take only part of the request: if it accepts 100 of 150 bytes, the next round offers
  // the remaining 50.
  for (size_t sent = 0; sent < request.size();) {
    if (deadline.Expired()) {
      *detail = timedOut;
      return AccurateRipFetchResult::kTimeOut;
    }
    sockets.SetTimeouts(socket, deadline.LeftMs(), deadline.LeftMs());
    const int n = sockets.Send(socket, request.data() + sent, request.size() - sent);
    // Zero counts as failure too, since repeating a send that makes no progress could loop without
    // end.
    if (n <= 0) {
      if (deadline.NearlyExpired()) {
        *detail = timedOut;
        return AccurateRipFetchResult::kTimeOut;
      }
      *detail = "the request to " + where + " could not be sent";
      return AccurateRipFetchResult::kConnectFailed;
    }
    sent += static_cast<size_t>(n);
  }

  // Each receive gets only the time that is left, so a server that trickles its reply cannot
  // stretch the exchange past the time-out.
  std::string raw;
  std::vector<char> piece(kPieceBytes);
  for (;;) {
    // Checked even while data keeps arriving, since receives that each succeed in time could still
    // add up to more than the limit.
    if (deadline.Expired()) {
      *detail = timedOut;
      return AccurateRipFetchResult::kTimeOut;
    }
    sockets.SetTimeouts(socket, deadline.LeftMs(), deadline.LeftMs());
    const int n = sockets.Receive(socket, piece.data(), piece.size());
    // The server has closed its side, which is how the end of the reply is known; whether it is
    // complete is left to Interpret.
    if (n == 0) break;
    if (n < 0) {
      if (deadline.NearlyExpired()) {
        *detail = timedOut;
        return AccurateRipFetchResult::kTimeOut;
      }
      *detail = "the connection to " + where + " broke off after " + std::to_string(raw.size()) +
                " bytes";
      return AccurateRipFetchResult::kBadReply;
    }
    // The count is capped at the buffer's size, so a larger return value cannot cause a read past
    // it.
    raw.append(piece.data(),
               static_cast<size_t>(n) < piece.size() ? static_cast<size_t>(n) : piece.size());
    // Tested after the append, so raw can exceed the limit by at most one piece before the
    // exchange is given up.
    if (raw.size() > kMaxReplyBytes) {
      *detail =
          "the reply from " + where + " runs past " + std::to_string(kMaxReplyBytes) + " bytes";
      return AccurateRipFetchResult::kBadReply;
    }
  }
  return Interpret(raw, ids, reply, detail);
}

}  // namespace

AccurateRipFetchResult FetchAccurateRip(platform::Sockets& sockets, platform::Clock& clock,
                                        const AccurateRipServerSettings& settings,
                                        const AccurateRipIds& ids, AccurateRipReply* reply,
                                        std::string* detail) {
  // Cleared before anything can fail, so that blocks from an earlier fetch are not taken for this
  // disc's.
  reply->blocks.clear();
  std::string line;
  const AccurateRipFetchResult result = Exchange(sockets, clock, settings, ids, reply, &line);
  // Cleared again, in case a parse that failed had already added some blocks.
  if (result != AccurateRipFetchResult::kFound) reply->blocks.clear();
  // The caller may pass null for detail; the inner functions write through theirs unchecked, hence
  // the local line.
  if (detail != nullptr) *detail = line;
  return result;
}

const char* AccurateRipFetchResultName(AccurateRipFetchResult result) {
  switch (result) {
    case AccurateRipFetchResult::kFound:
      return "found";
    case AccurateRipFetchResult::kNotInDatabase:
      return "not in the database";
    case AccurateRipFetchResult::kTimeOut:
      return "time-out";
    case AccurateRipFetchResult::kConnectFailed:
      return "connection failed";
    case AccurateRipFetchResult::kHttpError:
      return "HTTP error";
    case AccurateRipFetchResult::kBadReply:
      return "bad reply";
  }
  // Reached only by a value outside the enumeration. Leaving default out of the switch lets a
  // compiler warn when a new result has no name here.
  return "unknown";
}

}  // namespace cddb
