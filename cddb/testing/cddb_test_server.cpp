/*
 * Parses a table of disc entries and plays a CDDB server from it on a single thread. Start opens
 * the listener and launches Serve, which takes one connection at a time, passes it to Handle and
 * closes it afterwards. Handle reads the request, records it, tells the observer and sends what
 * Answer builds, or withholds or drips it as the mode says. Mode, cut and drip pause are atomics,
 * so they can change while the server runs; the request list and the observer are guarded by
 * mutex_. Waits are sliced into kPollMs so that stop_ is noticed soon.
 */
#include "cddb/testing/cddb_test_server.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace cddb::testing {
namespace {

// Bounds that keep every wait of the server short and its memory small.
constexpr int kPollMs = 20;
// Adds up the empty polls of one request and is not reset when bytes arrive: at 20 ms each, 150 of
// them end the reading.
constexpr int kRequestWaitMs = 3000;
constexpr int kSilentHoldMs = 10000;
constexpr size_t kMaxRequestBytes = 64 * 1024;

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
    --end;
  }
  return text.substr(begin, end - begin);
}

// The words of the form's cmd field: "cmd=cddb+read+rock+0b012a02&hello=..." gives
// cddb, read, rock, 0b012a02.
std::vector<std::string> CommandWords(const std::string& body) {
  // Runs of separators give no empty words, because a word is stored only when it has characters:
  // "cddb++read" gives cddb, read.
  std::vector<std::string> words;
  size_t start = body.rfind("cmd=", 0) == 0 ? 4 : body.find("&cmd=");
  // Without the field there are no words, and Answer then falls through to its 500 line.
  if (start == std::string::npos) return words;
  if (start != 4) start += 5;
  const size_t end = body.find('&', start);
  std::string command =
      body.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::string word;
  for (char c : command) {
    if (c == '+' || c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c != '\r' && c != '\n') {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A request whose header was never finished has an empty body.
std::string BodyOf(const std::string& request) {
  const size_t blank = request.find("\r\n\r\n");
  return blank == std::string::npos ? std::string() : request.substr(blank + 4);
}

}  // namespace

// The first DTITLE line decides; further ones are not joined to it. rfind with position 0 is a
// prefix test, and 7 is the length of "DTITLE=".
std::string ServerEntry::ArtistAndTitle() const {
  for (const std::string& line : lines) {
    if (line.rfind("DTITLE=", 0) == 0) return line.substr(7);
  }
  return {};
}

// Reads line by line, adding each entry line to the section opened last. The first malformed line
// discards the sections already read, so a caller gets the whole table or nothing.
std::vector<ServerEntry> ParseEntries(const std::string& text, std::string* error) {
  std::vector<ServerEntry> entries;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = Trimmed(raw);
    // Blank lines are dropped everywhere, "#" lines only until the first section opens.
    if (line.empty() || (line[0] == '#' && entries.empty())) continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // Without a closing bracket the header text is empty, and the check below rejects it through
      // the same test.
      std::istringstream header(line.substr(1, close == std::string::npos ? 0 : close - 1));
      ServerEntry entry;
      std::string extra;
      if (close == std::string::npos || !(header >> entry.category >> entry.discId) ||
          (header >> extra) || entry.discId.size() > 8 ||
          entry.discId.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        if (error) *error = "line " + std::to_string(number) + ": expected [category discid]";
        return {};
      }
      // Answer compares identifiers with the lower-cased one of the request, so the table has to
      // hold them in lower case.
      entry.discId = Lower(entry.discId);
      entries.push_back(std::move(entry));
      continue;
    }
    if (entries.empty()) {
      if (error)
        *error = "line " + std::to_string(number) + ": entry line before any [category discid]";
      return {};
    }
    // The untrimmed line is kept, without its CR, so that a read sends the entry's own spaces;
    // Answer adds the line ending of the current mode.
    entries.back().lines.push_back(raw);
  }
  if (entries.empty() && error) *error = "no entries";
  return entries;
}

// An unopened file leaves `entries` as it was; a malformed or empty one leaves it empty.
bool LoadEntries(const std::string& path, std::vector<ServerEntry>* entries, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  *entries = ParseEntries(text, error);
  // ParseEntries has set the reason whenever it returns nothing, so the path can simply be put
  // before it.
  if (entries->empty() && error) *error = path + ": " + *error;
  return !entries->empty();
}

// Leaves `mode` untouched for an unknown name. A new AnswerMode needs a row here to be reachable
// by name.
bool ParseAnswerMode(const std::string& name, AnswerMode* mode) {
  static const struct {
    const char* name;
    AnswerMode mode;
  } names[] = {{"normal", AnswerMode::Normal},
               {"inexact", AnswerMode::Inexact},
               {"no-match", AnswerMode::NoMatch},
               {"http-error", AnswerMode::HttpError},
               {"no-header", AnswerMode::NoHttpHeader},
               {"bare-lf", AnswerMode::BareLineFeeds},
               {"read-without-210", AnswerMode::ReadWithout210},
               {"silent", AnswerMode::Silent},
               {"drip", AnswerMode::Drip}};
  for (const auto& n : names) {
    if (name == n.name) {
      *mode = n.mode;
      return true;
    }
  }
  return false;
}

// The table is not changed after this, which lets Answer read it from the server's thread without
// the mutex.
CddbTestServer::CddbTestServer(std::vector<ServerEntry> entries) : entries_(std::move(entries)) {}

// Destroying a std::thread that is still joinable would terminate the process, so the thread is
// joined first.
CddbTestServer::~CddbTestServer() { Stop(); }

bool CddbTestServer::Start(uint16_t port) {
  // A thread that ended by itself after "GET /quit" is still joinable, so Stop has to come before
  // another Start.
  if (thread_.joinable()) return false;
  if (!listener_.Listen(port)) return false;
  // Cleared before the thread exists, or Serve could see the flag of an earlier Stop and return at
  // once.
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// The flag goes first so that Serve ends, and the listener is closed only after the join because
// the thread polls it until then. A second call does nothing more. The observer must not call
// this: it runs on the very thread being joined.
void CddbTestServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.Close();
}

std::vector<std::string> CddbTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> CddbTestServer::Bodies() const {
  std::vector<std::string> bodies;
  for (const std::string& request : Requests()) bodies.push_back(BodyOf(request));
  return bodies;
}

void CddbTestServer::OnRequest(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

// A request counts once Handle has recorded it, which is before its answer goes out. The count is
// checked before the clock, so a wait of 0 still succeeds if enough requests are there.
bool CddbTestServer::WaitForRequests(size_t count, int waitMs) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (Requests().size() < count) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string CddbTestServer::Answer(const std::string& request) const {
  // Read once, so that a SetMode during the call cannot mix two modes in one answer.
  const AnswerMode mode = mode_;
  if (request.rfind("GET /quit", 0) == 0) return "HTTP/1.0 200 OK\r\n\r\nbye\r\n";
  if (mode == AnswerMode::HttpError) {
    return "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"
           "<html><head><title>404 Not Found</title></head>\r\n"
           "<body><h1>Not Found</h1></body></html>\r\n";
  }
  std::vector<std::string> lines;
  const std::vector<std::string> words = CommandWords(BodyOf(request));
  // A query needs its identifier as third word, a read its category and identifier as third and
  // fourth: "cddb read rock 940aac0d" has just enough.
  const bool isQuery = words.size() >= 3 && words[0] == "cddb" && words[1] == "query";
  const bool isRead = words.size() >= 4 && words[0] == "cddb" && words[1] == "read";
  if (isQuery) {
    const std::string id = Lower(words[2]);
    std::vector<const ServerEntry*> found;
    for (const ServerEntry& e : entries_) {
      // Inexact takes the whole table, whatever identifier was asked for.
      if (mode == AnswerMode::Inexact || e.discId == id) found.push_back(&e);
    }
    if (mode == AnswerMode::NoMatch) found.clear();
    if (found.empty()) {
      lines.push_back("202 No match for disc ID " + id + ".");
    } else if (found.size() == 1 && mode != AnswerMode::Inexact) {
      lines.push_back("200 " + found[0]->category + " " + found[0]->discId + " " +
                      found[0]->ArtistAndTitle());
    } else {
      lines.push_back("211 Found inexact matches, list follows (until terminating `.')");
      for (const ServerEntry* e : found) {
        lines.push_back(e->category + " " + e->discId + " " + e->ArtistAndTitle());
      }
      lines.push_back(".");
    }
  } else if (isRead) {
    const std::string category = words[2];
    const std::string id = Lower(words[3]);
    const ServerEntry* entry = nullptr;
    for (const ServerEntry& e : entries_) {
      // The category must match in case as well. With duplicate sections the last one is read,
      // since the loop does not stop at a match.
      if (e.category == category && e.discId == id) entry = &e;
    }
    if (entry == nullptr) {
      lines.push_back("401 " + category + " " + id + " No such CD entry in database.");
    } else if (mode == AnswerMode::ReadWithout210) {
      lines.push_back("403 Database entry is corrupt.");
    } else {
      lines.push_back("210 " + category + " " + id +
                      " CD database entry follows (until terminating `.')");
      lines.insert(lines.end(), entry->lines.begin(), entry->lines.end());
      lines.push_back(".");
    }
  } else {
    lines.push_back("500 Unrecognized command.");
  }

  const std::string end = mode == AnswerMode::BareLineFeeds ? "\n" : "\r\n";
  std::string text;
  for (const std::string& line : lines) text += line + end;
  std::string answer =
      mode == AnswerMode::NoHttpHeader
          ? text
          : "HTTP/1.0 200 OK" + end + "Content-Type: text/plain" + end + end + text;
  // The limit counts the HTTP header's bytes too, so a small one cuts within the header.
  const size_t cut = truncateAt_;
  if (cut != 0 && answer.size() > cut) answer.resize(cut);
  return answer;
}

// Closing here covers each way out of Handle. Accept gives up after kPollMs, which is how an idle
// server comes to see stop_.
void CddbTestServer::Serve() {
  while (!stop_) {
    const Connection connection = listener_.Accept(kPollMs);
    if (connection == kNoConnection) continue;
    Handle(connection);
    CloseConnection(connection);
  }
}

void CddbTestServer::Handle(Connection connection) {
  // The request: its header up to the blank line, then as much body as Content-Length says.
  std::string request;
  char piece[512];
  // The full length of the request, unknown until the blank line has arrived.
  size_t wanted = std::string::npos;
  int waited = 0;
  while (!stop_ && request.size() < kMaxRequestBytes && waited < kRequestWaitMs) {
    if (wanted != std::string::npos && request.size() >= wanted) break;
    const int got = ReceiveSome(connection, piece, sizeof piece, kPollMs);
    if (got == -2) {
      waited += kPollMs;
      continue;
    }
    // The peer closed or failed; what has arrived by then is still recorded and answered.
    if (got <= 0) break;
    request.append(piece, static_cast<size_t>(got));
    const size_t blank = request.find("\r\n\r\n");
    if (wanted == std::string::npos && blank != std::string::npos) {
      const std::string header = Lower(request.substr(0, blank));
      const size_t at = header.find("content-length:");
      size_t length = 0;
      if (at != std::string::npos) {
        size_t p = at + 15;
        while (p < header.size() && header[p] == ' ') ++p;
        for (; p < header.size() && header[p] >= '0' && header[p] <= '9'; ++p) {
          length = length * 10 + static_cast<size_t>(header[p] - '0');
          // Stops before the number can overflow. The size limit of the outer loop then ends the
          // reading.
          if (length > kMaxRequestBytes) break;
        }
      }
      // With the blank line at 100 and "Content-Length: 25" this is 100 + 4 + 25 = 129; without a
      // length the request ends with its header.
      wanted = blank + 4 + length;
    }
  }
  if (request.rfind("GET /quit", 0) == 0) {
    // Not a request of the protocol: it is neither recorded nor observed.
    SendAll(connection, Answer(request));
    quit_ = true;
    stop_ = true;
    return;
  }
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    observer = observer_;
  }
  // Called on a copy and outside the lock, so the observer may itself call Requests or OnRequest
  // without a deadlock.
  if (observer) observer(request);
  if (mode_ == AnswerMode::Silent) {
    // Holds the connection without a word until the client closes it.
    for (int held = 0; !stop_ && held < kSilentHoldMs; held += kPollMs) {
      // A time-out (-2) keeps holding, and bytes the client still sends are discarded.
      const int got = ReceiveSome(connection, piece, sizeof piece, kPollMs);
      if (got == 0 || got == -1) break;
    }
    return;
  }
  if (mode_ == AnswerMode::Drip) {
    // The answer of the normal mode, a byte at a time, until it is out or the client is gone.
    const std::string answer = Answer(request);
    for (char byte : answer) {
      // Sleeps in slices to notice stop_, so the pause is rounded up to whole slices: 30 ms
      // becomes two of 20.
      for (int waited = 0; !stop_ && waited < dripMs_; waited += kPollMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      }
      if (stop_ || !SendAll(connection, std::string(1, byte))) return;
    }
    return;
  }
  SendAll(connection, Answer(request));
}

}  // namespace cddb::testing
