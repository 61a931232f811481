#pragma once
// A CDDB server of our own for tests and the demo: it listens on 127.0.0.1, answers the
// queries and reads of CDDB protocol level 3 over HTTP from a table of entries, records every
// request as it came, and can be told to answer badly in the ways a real server or network
// does.
//
// The table file holds one section per entry; the lines after a section's header are the entry
// as a read sends it, after its 210 line and before the closing "." (so "#" lines there are
// the entry's own comments; before the first section they are the file's):
//   # comment
//   [rock 940aac0d]
//   DTITLE=Artist / Title
//   TTITLE0=First
// A query for an identifier answers 200 with the one entry of that identifier, 211 with all of
// them when there are several, 202 when there is none; the match line's "artist / title" is the
// entry's DTITLE.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cddb/testing/loopback.h"

namespace cddb::testing {

struct ServerEntry {
  std::string category;
  std::string discId;  // lower-case hexadecimal
  std::vector<std::string> lines;
  std::string ArtistAndTitle() const;  // the DTITLE line's value
};

// The table; on a malformed file, nothing and the reason (with the line number) in `error`.
std::vector<ServerEntry> ParseEntries(const std::string& text, std::string* error);
bool LoadEntries(const std::string& path, std::vector<ServerEntry>* entries, std::string* error);

enum class AnswerMode {
  Normal,
  Inexact,         // a query answers 211 with every entry of the table
  NoMatch,         // a query answers 202
  HttpError,       // an HTTP 404 page instead of CDDB text
  NoHttpHeader,    // the CDDB text without the HTTP header before it
  BareLineFeeds,   // lines end in LF alone
  ReadWithout210,  // a read of a known entry answers 403
  Silent,          // the request is read and nothing is answered until the client gives up
  Drip,            // the answer goes out one byte at a time, SetDripMs apart
};

// The name used on the command line ("normal", "inexact", "no-match", "http-error",
// "no-header", "bare-lf", "read-without-210", "silent", "drip"); false for an unknown one.
bool ParseAnswerMode(const std::string& name, AnswerMode* mode);

class CddbTestServer {
 public:
  explicit CddbTestServer(std::vector<ServerEntry> entries);
  ~CddbTestServer();
  CddbTestServer(const CddbTestServer&) = delete;
  CddbTestServer& operator=(const CddbTestServer&) = delete;

  // Starts answering on a thread of its own; port 0 takes a free port.
  bool Start(uint16_t port = 0);
  uint16_t Port() const { return listener_.Port(); }
  // Stops accepting and waits for the thread. A silent answer is abandoned.
  void Stop();

  void SetMode(AnswerMode mode) { mode_ = mode; }
  // The pause before each byte of a dripping answer.
  void SetDripMs(int ms) { dripMs_ = ms; }
  // Answers longer than this are cut there (0: no cut).
  void SetTruncation(size_t bytes) { truncateAt_ = bytes; }

  // Every request so far, as received (request line, headers and body).
  std::vector<std::string> Requests() const;
  // The body of each request.
  std::vector<std::string> Bodies() const;
  // Called with each request's text as it is recorded (from the server's thread).
  void OnRequest(std::function<void(const std::string&)> observer);
  // True once a request asked the server to quit ("GET /quit", which is not recorded).
  bool QuitRequested() const { return quit_; }
  // Waits until the server has answered `count` requests or `waitMs` passed.
  bool WaitForRequests(size_t count, int waitMs) const;

  // The whole answer to one request in the current mode, HTTP header included and cut as set.
  std::string Answer(const std::string& request) const;

 private:
  void Serve();
  void Handle(Connection connection);

  std::vector<ServerEntry> entries_;
  LoopbackListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> quit_{false};
  std::atomic<AnswerMode> mode_{AnswerMode::Normal};
  std::atomic<size_t> truncateAt_{0};
  std::atomic<int> dripMs_{500};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::function<void(const std::string&)> observer_;
};

}  // namespace cddb::testing
