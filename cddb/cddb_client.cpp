#include "cddb/cddb_client.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cddb/cddb_exchange.h"
#include "cddb/cddb_protocol.h"
#include "cddb/disc_identity.h"
#include "cddb/player_ini.h"

namespace cddb {

bool CddbClient::Query(disc::CdHandle handle, CddbMatchList& list, CddbSource source,
                       int32_t timeOutMs) {
  list = CddbMatchList{};
  state_.settings.timeOut = timeOutMs;

  std::unique_ptr<DiscIdentity> identity;
  std::vector<char> response;
  try {
    identity = std::make_unique<DiscIdentity>();
    response.assign(kQueryResponseBytes, '\0');
  } catch (const std::bad_alloc&) {
    return false;
  }

  if (!ComputeDiscIdentity(disc_, handle, *identity)) return true;
  const int32_t n = TrackCountOf(*identity);
  const uint32_t key = ComputePlayerKey(disc_, handle);
  state_.discIds.Remember(key, IdentifierOf(*identity), n);

  if (source == CddbSource::Local) {
    list.count = PlayerIniFind(disc_, profile_, handle, list);
    return true;
  }

  const std::string body = QueryBody(*identity, state_.settings);
  CddbExchange(sockets_, clock_, state_.settings, state_.settings.cgiScript, body, response.data(),
               response.size());
  list.count = ParseQueryAnswer(response.data(), list);

  if (list.count > 0) {
    // An inexact match has an identifier of its own: tie it to the disc in the drive, so that
    // its entry is written back under this disc's section.
    for (int i = 0; i < list.count; ++i) {
      const CddbMatch& match = list.matches[static_cast<size_t>(i)];
      state_.discIds.Remember(key, static_cast<uint32_t>(std::strtoul(match.discId, nullptr, 16)),
                              n);
    }
  }
  return true;
}

int CddbClient::ParseQueryAnswer(const char* response, CddbMatchList& list) {
  const char* cursor = SkipHttpHeader(response);
  char line[kQueryLineRoom];
  ReadResponseLine(cursor, line, sizeof line);
  int status = 0;
  for (int i = 0; i < 3 && line[i] >= '0' && line[i] <= '9'; ++i)
    status = status * 10 + (line[i] - '0');

  if (status == 200) {
    const char* rest = std::strlen(line) >= 4 ? line + 4 : "";
    return ParseMatchLine(rest, list.matches[0]) ? 1 : 0;
  }
  if (status != 211) return 0;
  int count = 0;
  for (int read = 0; read < kMaxInexactLines && count < kMaxMatches; ++read) {
    ReadResponseLine(cursor, line, sizeof line);
    if (std::strcmp(line, ".") == 0) break;
    if (ParseMatchLine(line, list.matches[static_cast<size_t>(count)])) ++count;
  }
  return count;
}

bool CddbClient::Read(CddbMatch& match, char* out, size_t capacity) {
  if (std::strcmp(match.category, kPlayerIniCategory) == 0) {
    return PlayerIniRead(profile_, match, out, capacity);
  }
  if (capacity == 0) return false;
  std::vector<char> response;
  try {
    response.assign(capacity, '\0');
  } catch (const std::bad_alloc&) {
    return false;
  }
  CddbExchange(sockets_, clock_, state_.settings, state_.settings.cgiScript,
               ReadBody(match, state_.settings), response.data(), response.size());

  const char* text = SkipHttpHeader(response.data());
  if (std::strncmp(text, "210", 3) != 0) return false;
  const char* lineFeed = std::strchr(text, '\n');
  if (lineFeed == nullptr) return false;
  const char* entry = lineFeed + 1;
  const size_t length = std::strlen(entry);
  if (length >= capacity) return false;
  std::memcpy(out, entry, length + 1);

  if (state_.settings.writeBack != 0 && length > 0) {
    PlayerIniWrite(profile_, state_.discIds, match, out);
  }
  return true;
}

}  // namespace cddb
