/*
 * Serves a folder's files over HTTP from one background thread, one connection at a time. Start
 * opens the listener and runs Serve, which passes each accepted connection to Handle; that
 * collects the request, records it and sends what Answer builds. The caller's thread and the
 * server thread share the request list under a mutex, and the stop, quit and mode values as
 * atomics. Waits are cut into short polls so that the thread soon notices stop_.
 */
#include "cddb/testing/accuraterip_test_server.h"

#include <fstream>
#include <iterator>

namespace cddb::testing {
namespace {

// Bounds that keep every wait of the server short and its memory small.
constexpr int kPollMs = 20;
constexpr int kRequestWaitMs = 3000;
constexpr int kSilentHoldMs = 10000;
constexpr size_t kMaxRequestBytes = 16 * 1024;
// A truncated answer stops this many bytes short, in the middle of the last track's entry.
constexpr size_t kTruncatedBytes = 5;
constexpr const char kPathPrefix[] = "/accuraterip/";

// The claimed length is separate from the body so that a truncated answer can promise more bytes
// than it carries.
std::string HttpAnswer(const std::string& status, const std::string& type, const std::string& body,
                       size_t claimedLength) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(claimedLength) + "\r\nConnection: close\r\n\r\n" +
         body;
}

std::string Page(const std::string& status, const std::string& text) {
  const std::string body =
      "<html><head><title>" + text + "</title></head><body><h1>" + text + "</h1></body></html>\n";
  return HttpAnswer(status, "text/html", body, body.size());
}

// The request's path, when the request line is a GET.
bool PathOf(const std::string& request, std::string* path) {
  if (request.rfind("GET ", 0) != 0) return false;
  const size_t end = request.find(' ', 4);
  if (end == std::string::npos) return false;
  *path = request.substr(4, end - 4);
  return true;
}

// Only the characters of a dBAR path, and no way up out of the folder.
bool IsSafePath(const std::string& path) {
  if (path.find("..") != std::string::npos) return false;
  for (unsigned char c : path) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
          c == '.' || c == '-' || c == '_')) {
      return false;
    }
  }
  return true;
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void PutLittleEndian32(std::string* bytes, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes->push_back(static_cast<char>(value >> (8 * k)));
}

}  // namespace

std::string AccurateRipBlockBytes(const AccurateRipIds& ids,
                                  const std::vector<AccurateRipTrackEntry>& tracks) {
  // The count takes one byte, so a block describes at most 255 tracks. Its size is 13 bytes plus 9
  // per track: 22 for a single track.
  std::string bytes(1, static_cast<char>(tracks.size()));
  PutLittleEndian32(&bytes, ids.id1);
  PutLittleEndian32(&bytes, ids.id2);
  PutLittleEndian32(&bytes, ids.id3);
  for (const AccurateRipTrackEntry& track : tracks) {
    bytes.push_back(static_cast<char>(track.confidence));
    PutLittleEndian32(&bytes, track.crc);
    PutLittleEndian32(&bytes, track.crc450);
  }
  return bytes;
}

bool ParseAccurateRipServeMode(const std::string& name, AccurateRipServeMode* mode) {
  const struct {
    const char* name;
    AccurateRipServeMode mode;
  } kModes[] = {{"normal", AccurateRipServeMode::Normal},
                {"truncated", AccurateRipServeMode::Truncated},
                {"html", AccurateRipServeMode::Html},
                {"silent", AccurateRipServeMode::Silent}};
  for (const auto& m : kModes) {
    if (name == m.name) {
      *mode = m.mode;
      return true;
    }
  }
  return false;
}

AccurateRipTestServer::AccurateRipTestServer(std::string folder) : folder_(std::move(folder)) {}

AccurateRipTestServer::~AccurateRipTestServer() { Stop(); }

bool AccurateRipTestServer::Start(uint16_t port) {
  // A thread that ended by itself after a quit request is still joinable, so a new Start needs
  // Stop first.
  if (thread_.joinable()) return false;
  if (!listener_.Listen(port)) return false;
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void AccurateRipTestServer::Stop() {
  // The flag goes first, or join would wait on a loop that keeps running. The listener closes only
  // after the join, when Serve no longer uses it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.Close();
}

std::vector<std::string> AccurateRipTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string AccurateRipTestServer::Answer(const std::string& request) const {
  // Tested before the mode, so quitting works in Html mode too.
  if (request.rfind("GET /quit", 0) == 0) return Page("200 OK", "bye");
  // Read once, so a SetMode from another thread cannot change the mode halfway through an answer.
  // Silent has no case here and is answered like Normal; the holding back is done in Handle.
  const AccurateRipServeMode mode = mode_;
  if (mode == AccurateRipServeMode::Html) return Page("200 OK", "Welcome");
  std::string path;
  if (!PathOf(request, &path)) return Page("400 Bad Request", "Bad Request");
  std::string bytes;
  // The checks run before a file is opened. For "/accuraterip/a/5/x.bin" the folder's "a/5/x.bin"
  // is tried first, then "x.bin" at the top.
  const bool found = path.rfind(kPathPrefix, 0) == 0 && IsSafePath(path) &&
                     (ReadFile(folder_ + "/" + path.substr(sizeof kPathPrefix - 1), &bytes) ||
                      ReadFile(folder_ + "/" + path.substr(path.rfind('/') + 1), &bytes));
  if (!found) return Page("404 Not Found", "Not Found");
  if (mode == AccurateRipServeMode::Truncated) {
    // The header keeps the full size: a 22-byte file goes out as 17 bytes under a Content-Length
    // of 22.
    const size_t whole = bytes.size();
    bytes.resize(whole > kTruncatedBytes ? whole - kTruncatedBytes : 0);
    return HttpAnswer("200 OK", "application/octet-stream", bytes, whole);
  }
  return HttpAnswer("200 OK", "application/octet-stream", bytes, bytes.size());
}

void AccurateRipTestServer::Serve() {
  while (!stop_) {
    const Connection connection = listener_.Accept(kPollMs);
    if (connection == kNoConnection) continue;
    Handle(connection);
    CloseConnection(connection);
  }
}

void AccurateRipTestServer::Handle(Connection connection) {
  // A GET has no body: the request ends at the blank line.
  std::string request;
  char piece[512];
  int waited = 0;
  // Only polls that bring nothing count towards the wait, so a client that keeps sending is
  // bounded by size instead. The size is tested before each append, so a request can pass the
  // limit by up to 511 bytes.
  while (!stop_ && request.size() < kMaxRequestBytes && waited < kRequestWaitMs &&
         request.find("\r\n\r\n") == std::string::npos) {
    const int got = ReceiveSome(connection, piece, sizeof piece, kPollMs);
    if (got == -2) {
      waited += kPollMs;
      continue;
    }
    // What arrived before the connection ended is still recorded and answered below.
    if (got <= 0) break;
    request.append(piece, static_cast<size_t>(got));
  }
  if (request.rfind("GET /quit", 0) == 0) {
    // Not a lookup: it is not recorded.
    SendAll(connection, Answer(request));
    // Set after the answer is sent, so the client gets its page before the owner sees the quit and
    // stops the server.
    quit_ = true;
    stop_ = true;
    return;
  }
  {
    // Recorded before the answer goes out, so a client that has its reply already finds the
    // request in Requests(). The lock is released before the sending or holding, which may take
    // long.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  if (mode_ == AccurateRipServeMode::Silent) {
    // Holds the connection without a word until the client closes it.
    for (int held = 0; !stop_ && held < kSilentHoldMs; held += kPollMs) {
      // Bytes that still arrive are dropped; reading is how the client's close is noticed.
      const int got = ReceiveSome(connection, piece, sizeof piece, kPollMs);
      if (got == 0 || got == -1) break;
    }
    return;
  }
  SendAll(connection, Answer(request));
}

}  // namespace cddb::testing
