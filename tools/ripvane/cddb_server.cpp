/*
 * Talks to a CDDB server directly, beside the control, with the settings the caller read from it.
 * One path opens and closes a bare TCP connection to find out why a lookup failed; the other sends
 * a read request for one entry and picks the genre line out of the reply. Nothing is kept between
 * calls, and failures come back as a text or an empty result.
 */
#include "tools/ripvane/cddb_server.h"

#include <cstring>
#include <vector>

#include "cddb/cddb_exchange.h"
#include "cddb/cddb_protocol.h"
#include "cddb/cddb_types.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace ripvane {
namespace {

cddb::CddbSettings SettingsOf(const CddbServer& server) {
  cddb::CddbSettings settings;
  cddb::CddbSetOption(settings, cddb::CddbOption::ServerHost, server.host);
  cddb::CddbSetOption(settings, cddb::CddbOption::CgiScript, server.cgi);
  cddb::CddbSetOption(settings, cddb::CddbOption::AgentName, server.agent);
  cddb::CddbSetOption(settings, cddb::CddbOption::UserEMail, server.email);
  cddb::CddbSetOption(settings, cddb::CddbOption::HttpPort, server.port);
  cddb::CddbSetOption(settings, cddb::CddbOption::TimeOut, server.timeOutMs);
  return settings;
}

std::string Where(const CddbServer& server) {
  // Keeps the low 16 bits, the same part that the cast to uint16_t leaves for the connection, so
  // the message names the port really tried: 65616 shows as 80.
  return server.host + ":" + std::to_string(server.port & 0xFFFF);
}

}  // namespace

uint32_t CddbAnswerWaitMs(int32_t timeOutMs) { return cddb::TimeoutsOf(timeOutMs).receiveMs; }

std::optional<std::string> CddbServerUnreachable(const CddbServer& server) {
  platform::Sockets& sockets = platform::SystemSockets();
  // The socket first: on Windows it holds the network library that resolving needs.
  const platform::SocketHandle socket = sockets.OpenTcp();
  if (socket == platform::kNoSocket) return "no network socket can be opened";
  uint32_t address = 0;
  if (!sockets.Resolve(server.host, &address)) {
    sockets.Close(socket);
    return "the CDDB server name " + server.host + " cannot be resolved";
  }
  // Bounded like the lookup itself, so that a server that never takes the connection cannot
  // hold the CLI past the time-out it was given.
  const bool connected =
      sockets.ConnectWithin(socket, address, static_cast<uint16_t>(server.port),
                            server.timeOutMs > 0 ? static_cast<uint32_t>(server.timeOutMs) : 0);
  sockets.Close(socket);
  if (!connected) return "the CDDB server " + Where(server) + " takes no connection";
  return std::nullopt;
}

std::string CddbEntryGenre(const CddbServer& server, const std::string& category,
                           const std::string& discId) {
  const cddb::CddbSettings settings = SettingsOf(server);
  cddb::CddbMatch match;
  std::strncpy(match.category, category.c_str(), sizeof match.category - 1);
  std::strncpy(match.discId, discId.c_str(), sizeof match.discId - 1);
  // Filled with zeros, so that a reply shorter than the buffer reads as a terminated text and no
  // reply at all reads as an empty one.
  std::vector<char> response(64 * 1024, '\0');
  cddb::CddbExchange(platform::SystemSockets(), platform::SystemClock(), settings,
                     settings.cgiScript, cddb::ReadBody(match, settings), response.data(),
                     response.size());
  const char* cursor = cddb::SkipHttpHeader(response.data());
  // 210 is the CDDB code for an entry that follows; with another code there are no entry lines to
  // search.
  if (std::strncmp(cursor, "210", 3) != 0) return {};
  std::vector<char> line(1024);
  while (*cursor != '\0') {
    cddb::ReadResponseLine(cursor, line.data(), line.size());
    // The 7 skips "DGENRE=", so "DGENRE=Shoegaze" gives "Shoegaze", and a line with nothing after
    // the sign gives the same "" as an entry without one.
    if (std::strncmp(line.data(), "DGENRE=", 7) == 0) return line.data() + 7;
    // A line with a single dot ends the entry in this protocol; whatever follows is not part of
    // it.
    if (std::strcmp(line.data(), ".") == 0) break;
  }
  return {};
}

}  // namespace ripvane
