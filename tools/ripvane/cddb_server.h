#pragma once
// What the control does not tell of a CDDB lookup that found nothing or found an entry: whether
// the server could be reached at all, and the entry's own genre (DGENRE), which the control
// does not keep. Asked of the server the control was set to, through the project's CDDB client.
#include <cstdint>
#include <optional>
#include <string>

namespace ripvane {

struct CddbServer {
  std::string host;
  int32_t port = 0;
  std::string cgi;
  std::string agent;
  std::string email;
  int32_t timeOutMs = 0;
};

// How long the control waits for an answer before it takes silence as no answer; 0 for ever.
uint32_t CddbAnswerWaitMs(int32_t timeOutMs);

// Why the server cannot be talked to ("the name ... cannot be resolved", "... refuses the
// connection"), or nothing when a connection can be made.
std::optional<std::string> CddbServerUnreachable(const CddbServer& server);

// The DGENRE line of the entry (category, disc id) on the server; "" when it has none or the
// entry cannot be read.
std::string CddbEntryGenre(const CddbServer& server, const std::string& category,
                           const std::string& discId);

}  // namespace ripvane
