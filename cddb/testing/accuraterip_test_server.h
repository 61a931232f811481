#pragma once
// An AccurateRip server of our own for tests and the demo: it listens on 127.0.0.1 and answers
// HTTP GETs with the dBAR files of a folder, found by the request's path
// ("/accuraterip/a/5/d/dBAR-....bin" is the folder's "a/5/d/dBAR-....bin", or its
// "dBAR-....bin" at the top), 404 for any other path. It records every request as it came and
// can be told to answer badly in the ways a real server or network does.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cddb/accuraterip_reply.h"
#include "cddb/testing/loopback.h"

namespace cddb::testing {

// One block of a reply as the database writes it (the count, the ids little-endian, then per
// track the confidence, the CRC and the 450-frame CRC), for the files a test serves. A reply
// is one or more of them in a row.
std::string AccurateRipBlockBytes(const AccurateRipIds& ids,
                                  const std::vector<AccurateRipTrackEntry>& tracks);

enum class AccurateRipServeMode {
  Normal,
  Truncated,  // the body of a found file is cut in half (the header still claims it whole)
  Html,       // every request answers 200 with an HTML page
  Silent,     // the request is read and nothing is answered until the client gives up
};

// The name used on the command line ("normal", "truncated", "html", "silent"); false for an
// unknown one.
bool ParseAccurateRipServeMode(const std::string& name, AccurateRipServeMode* mode);

class AccurateRipTestServer {
 public:
  explicit AccurateRipTestServer(std::string folder);
  ~AccurateRipTestServer();
  AccurateRipTestServer(const AccurateRipTestServer&) = delete;
  AccurateRipTestServer& operator=(const AccurateRipTestServer&) = delete;

  // Starts answering on a thread of its own; port 0 takes a free port.
  bool Start(uint16_t port = 0);
  uint16_t Port() const { return listener_.Port(); }
  // Stops accepting and waits for the thread. A silent answer is abandoned.
  void Stop();

  void SetMode(AccurateRipServeMode mode) { mode_ = mode; }

  // Every request so far, as received (request line and headers).
  std::vector<std::string> Requests() const;
  // True once a request asked the server to quit ("GET /quit", which is not recorded).
  bool QuitRequested() const { return quit_; }

  // The whole answer to one request in the current mode, HTTP header included.
  std::string Answer(const std::string& request) const;

 private:
  void Serve();
  void Handle(Connection connection);

  std::string folder_;
  LoopbackListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> quit_{false};
  std::atomic<AccurateRipServeMode> mode_{AccurateRipServeMode::Normal};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace cddb::testing
