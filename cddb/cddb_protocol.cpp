/*
 * Converts between the wire text of the protocol and the client's records. For requests, a body is
 * built from an identity or a match, the hello words are appended, and HttpRequest wraps the
 * result. For answers, SkipHttpHeader finds the text, ReadResponseLine cuts it into lines by
 * moving the caller's cursor, and ParseMatchLine splits a line into fields.
 */
#include "cddb/cddb_protocol.h"

#include <cstdio>
#include <cstring>

namespace cddb {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The hello field may carry no "@" and no blank.
std::string Hello(const CddbSettings& settings) {
  // The replacement below runs over the whole string, so it also catches a first character that
  // the settings left alone. The fixed parts hold neither "@" nor blank and pass unchanged.
  std::string hello = "&hello=" + settings.userEMail + "+" + settings.agentName + "&proto=3";
  for (char& c : hello) {
    if (c == '@' || c == ' ') c = '+';
  }
  return hello;
}

// Copies at most `most` characters of [begin, end) and a terminating zero.
void CopyField(char* to, size_t most, const char* begin, const char* end) {
  // `to` needs room for `most` + 1 characters, which is why callers pass the field's size less
  // one.
  const size_t available = static_cast<size_t>(end - begin);
  const size_t length = available < most ? available : most;
  std::memcpy(to, begin, length);
  to[length] = '\0';
}

}  // namespace

const char* SkipHttpHeader(const char* text) {
  if (std::strncmp(text, "HTTP", 4) != 0) return text;
  const char* blank = std::strstr(text, "\r\n\r\n");
  return blank == nullptr ? text : blank + 4;
}

void ReadResponseLine(const char*& cursor, char* line, size_t size) {
  if (size > 0) std::memset(line, 0, size);
  const char* end = std::strstr(cursor, "\r\n");
  if (end == nullptr) {
    cursor += std::strlen(cursor);
    return;
  }
  // Without room the line is dropped, but the cursor still moves past it.
  const size_t room = size >= 2 ? size - 2 : 0;
  const size_t length = static_cast<size_t>(end - cursor);
  // The zero fill above supplies the terminator, since at most size - 2 characters are copied: an
  // 81-byte buffer keeps 79.
  if (room > 0) std::memcpy(line, cursor, length < room ? length : room);
  cursor = end + 2;
}

bool ParseMatchLine(const char* text, CddbMatch& match) {
  // Parsing goes into a local record so that a line rejected halfway leaves the caller's match as
  // it was.
  CddbMatch parsed;
  const char* p = text;

  const char* start = p;
  while (*p != '\0' && *p != ' ' && p - start < 11) ++p;
  // The scan stops after 11 characters, so a category of 12 or more has no blank here and is
  // rejected, not cut.
  if (*p != ' ') return false;
  CopyField(parsed.category, sizeof parsed.category - 1, start, p);
  while (*p == ' ') ++p;

  start = p;
  while (IsHexDigit(*p) && p - start < 8) ++p;
  // Nine hexadecimal digits fail here, and so does a missing identifier, because the blanks before
  // it were already skipped.
  if (*p != ' ') return false;
  CopyField(parsed.discId, sizeof parsed.discId - 1, start, p);
  while (*p == ' ') ++p;

  start = p;
  while (*p != '\0' && *p != '/' && p - start < 80) ++p;
  // The first "/" ends the artist: "A/B / C" gives artist "A" and title "B / C".
  if (*p != '/') return false;
  const char* artistEnd = p;
  // The comparison with `start` keeps an empty artist from looking at the character before it.
  if (artistEnd > start && artistEnd[-1] == ' ') --artistEnd;
  CopyField(parsed.artist, sizeof parsed.artist - 1, start, artistEnd);
  ++p;
  while (*p == ' ') ++p;

  CopyField(parsed.title, sizeof parsed.title - 1, p, p + std::strlen(p));
  const size_t titleLength = std::strlen(parsed.title);
  if (titleLength > 0 &&
      (parsed.title[titleLength - 1] == '\r' || parsed.title[titleLength - 1] == '\n')) {
    parsed.title[titleLength - 1] = '\0';
  }
  match = parsed;
  return true;
}

std::string QueryBody(const DiscIdentity& identity, const CddbSettings& settings) {
  const int32_t n = TrackCountOf(identity);
  char head[40];
  // The longest result takes 15 + 8 + 1 + 11 + 1 = 36 characters, which fits with its zero.
  std::snprintf(head, sizeof head, "cmd=cddb+query+%08x+%d+",
                static_cast<unsigned>(IdentifierOf(identity)), static_cast<int>(n));
  std::string body = head;
  for (int32_t k = 0; k < n; ++k) {
    body += std::to_string(identity[static_cast<size_t>(2 + k)]) + "+";
  }
  // The last number is the playing time in seconds, not a frame offset, and takes no "+" because
  // the hello part opens with "&".
  body += std::to_string(identity[static_cast<size_t>(2 + n)]);
  return body + Hello(settings);
}

std::string ReadBody(const CddbMatch& match, const CddbSettings& settings) {
  return std::string("cmd=cddb+read+") + match.category + "+" + match.discId + Hello(settings);
}

std::string HttpRequest(const CddbSettings& settings, const std::string& cgiPath,
                        const std::string& body) {
  // An absolute URL and no Host header: the gateway scripts take the request as it stands,
  // also behind a proxy. The length counts the CR LF that ends the body.
  return "POST http://" + settings.serverHost + cgiPath + " HTTP/1.0\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\n" +
         "User-Agent: KestrinRipvane 1.06\r\n" +
         "Content-Length: " + std::to_string(body.size() + 2) + "\r\n" + "\r\n" + body + "\r\n";
}

}  // namespace cddb
