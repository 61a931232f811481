// The AccurateRip lookup: what it makes of every kind of answer, and that one time-out bounds
// the whole exchange, over scripted sockets on a virtual clock; then the same lookups against
// the loopback AccurateRip server.
#include "cddb/accuraterip_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cddb/testing/accuraterip_test_server.h"
#include "platform/virtual_clock.h"

namespace cddb {
namespace {

// The published reply for this disc: v1 sums 284fc705, 9cc1f32e (confidence 12, 20), v2 sums
// dc77f9ab, dd97d2c3 (7 and 7).
const AccurateRipIds kIds{2, 0x0000f21c, 0x00027ef8, 0x05021002};
// The length is passed because the bytes contain zeros: built from a plain C string, the text
// would end after its first three bytes. The 62 bytes are two blocks of 31, and the literal 62 and
// the chunk size 3e in the cases below are this same length.
const std::string kPublished = std::string(
    "\x02\x1c\xf2\x00\x00\xf8\x7e\x02\x00\x02\x10\x02\x05"
    "\x0c\x05\xc7\x4f\x28\xa4\xf8\x97\x3b\x14\x2e\xf3\xc1\x9c\xde\x00\x55\xdc"
    "\x02\x1c\xf2\x00\x00\xf8\x7e\x02\x00\x02\x10\x02\x05"
    "\x07\xab\xf9\x77\xdc\x00\x00\x00\x00\x07\xc3\xd2\x97\xdd\x00\x00\x00\x00",
    62);

// Content-Length describes the body as given here. A case that cuts the finished answer by 5 bytes
// therefore promises 62 and delivers 57.
std::string Ok(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// A server that answers `answer` in pieces of `piece` bytes, each receive taking `stepMs` of
// the virtual clock; once the answer is out it closes, or with `hang` it says nothing until the
// receive's own time-out has passed.
class ScriptedSockets final : public platform::Sockets {
 public:
  // The clock is shared with the code under test, so time passes only when this class advances it.
  // It is held by reference and has to outlive the sockets.
  explicit ScriptedSockets(platform::VirtualClock& clock) : clock_(clock) {}

  std::string answer;
  // The default exceeds every scripted answer, so only the caller's buffer limits a receive.
  size_t piece = 1 << 20;
  uint32_t stepMs = 0;
  bool hang = false;
  bool resolves = true;
  bool connects = true;
  uint32_t connectTakesMs = 0;  // a connection that is not made takes its whole time-out

  std::string sent;
  std::vector<uint32_t> connectTimeouts;
  // The time-out in force at each Receive, in order, for checking that it shrinks as time is used
  // up.
  std::vector<uint32_t> receiveTimeouts;
  uint32_t receiveMs = 0;
  // Compared after a fetch, these two show whether every socket opened was closed again, on
  // failures too.
  int opened = 0, closed = 0;

  platform::SocketHandle OpenTcp() override {
    ++opened;
    return 7;
  }
  // Keeps the last argument alone, the one that Receive works with.
  void SetTimeouts(platform::SocketHandle, uint32_t, uint32_t r) override { receiveMs = r; }
  bool Resolve(const std::string&, uint32_t* address) override {
    *address = 0x0100007f;
    return resolves;
  }
  bool Connect(platform::SocketHandle, uint32_t, uint16_t) override { return connects; }
  // Records the time-out asked for, then succeeds after connectTakesMs or fails. For a failure
  // connectTakesMs is merely a switch: 0 refuses at once, anything else uses up the whole
  // time-out.
  bool ConnectWithin(platform::SocketHandle, uint32_t, uint16_t, uint32_t timeoutMs) override {
    connectTimeouts.push_back(timeoutMs);
    if (connects) {
      clock_.Advance(connectTakesMs);
      return true;
    }
    clock_.Advance(connectTakesMs > 0 ? timeoutMs : 0);
    return false;
  }
  int Send(platform::SocketHandle, const void* bytes, size_t count) override {
    // Half of what is asked, at least a byte: the request goes out in several sends.
    const size_t n = count > 1 ? count / 2 : count;
    sent.append(static_cast<const char*>(bytes), n);
    return static_cast<int>(n);
  }
  int Receive(platform::SocketHandle, void* bytes, size_t count) override {
    receiveTimeouts.push_back(receiveMs);
    // At the end of the answer, 0 stands for an orderly close; a hanging server instead lets the
    // receive's time-out pass and reports an error.
    if (at_ >= answer.size()) {
      if (!hang) return 0;
      clock_.Advance(receiveMs);
      return -1;
    }
    // Advances the full step even when less time was left, so an exchange can end up to one step
    // past its limit.
    clock_.Advance(stepMs);
    // The smallest of the caller's buffer, the scripted piece and what remains, so no receive runs
    // past either end.
    const size_t n = std::min({count, piece, answer.size() - at_});
    answer.copy(static_cast<char*>(bytes), n, at_);
    at_ += n;
    return static_cast<int>(n);
  }
  void Close(platform::SocketHandle) override { ++closed; }

 private:
  platform::VirtualClock& clock_;
  size_t at_ = 0;
};

// Three blocks, a number that the published entry does not have, so leftovers show both after a
// failure and after a success.
AccurateRipReply Prefilled() {
  AccurateRipReply reply;
  reply.blocks.resize(3);
  return reply;
}

// Runs one scripted answer per case and checks the result, the log text, the sockets and what is
// left in the reply. Where the entry is cut to 40 bytes, the first block of 31 is whole and the
// second is not, and still nothing may be kept.
TEST(AccurateRipClientTest, AnswersAndWhatTheyMean) {
  const std::string html = "<html><body>Welcome</body></html>";
  const std::string otherDisc = [] {
    std::string bytes = kPublished;
    bytes[1] = bytes[14] = 0x1d;
    return bytes;
  }();
  const struct {
    const char* name;
    std::string answer;
    // Bytes per receive. Sizes 1 and 7 split the header and its line ends across receives.
    size_t piece;
    AccurateRipFetchResult result;
  } cases[] = {
      {"the entry", Ok(kPublished), 1 << 20, AccurateRipFetchResult::kFound},
      {"the entry a byte at a time", Ok(kPublished), 1, AccurateRipFetchResult::kFound},
      {"the entry after a header ending in bare line feeds",
       "HTTP/1.0 200 OK\nContent-Length: 62\n\n" + kPublished, 1 << 20,
       AccurateRipFetchResult::kFound},
      {"the entry without a length", "HTTP/1.0 200 OK\r\n\r\n" + kPublished, 7,
       AccurateRipFetchResult::kFound},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>gone</html>", 1 << 20,
       AccurateRipFetchResult::kNotInDatabase},
      {"500", "HTTP/1.1 500 Internal Server Error\r\n\r\n", 1 << 20,
       AccurateRipFetchResult::kHttpError},
      {"301", "HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\n\r\n", 1 << 20,
       AccurateRipFetchResult::kHttpError},
      {"a status line of control characters and length",
       "HTTP/1.1 503 \x1b[2J" + std::string(5000, 'x') + "\r\n\r\n", 1 << 20,
       AccurateRipFetchResult::kHttpError},
      {"not HTTP", "dBAR garbage", 1 << 20, AccurateRipFetchResult::kHttpError},
      {"nothing at all", "", 1 << 20, AccurateRipFetchResult::kHttpError},
      {"an HTML page", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html,
       1 << 20, AccurateRipFetchResult::kBadReply},
      {"cut short of its length", Ok(kPublished).substr(0, Ok(kPublished).size() - 5), 1 << 20,
       AccurateRipFetchResult::kBadReply},
      {"cut in the middle of a block, no length",
       "HTTP/1.0 200 OK\r\n\r\n" + kPublished.substr(0, 40), 1 << 20,
       AccurateRipFetchResult::kBadReply},
      {"cut within the header", "HTTP/1.0 200 OK\r\nContent-Le", 1 << 20,
       AccurateRipFetchResult::kBadReply},
      {"another disc's entry", Ok(otherDisc), 1 << 20, AccurateRipFetchResult::kBadReply},
      {"an empty body", Ok(""), 1 << 20, AccurateRipFetchResult::kBadReply},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e\r\n" + kPublished + "\r\n0\r\n\r\n",
       1 << 20, AccurateRipFetchResult::kBadReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new clock and new sockets for each case, because the scripted sockets do not rewind their
    // answer.
    platform::VirtualClock clock;
    ScriptedSockets sockets(clock);
    sockets.answer = c.answer;
    sockets.piece = c.piece;
    AccurateRipReply reply = Prefilled();
    std::string detail;
    // The braces stand for the default server settings.
    EXPECT_EQ(FetchAccurateRip(sockets, clock, {}, kIds, &reply, &detail), c.result) << detail;
    EXPECT_FALSE(detail.empty());
    // Matters for the 503 case, whose status line runs to more than 5000 characters and must not
    // reach the log in full.
    EXPECT_LT(detail.size(), 200u) << detail;
    // The same 503 case carries an escape character, which has to be gone from the text.
    for (char ch : detail)
      ASSERT_TRUE(ch >= 0x20 && ch <= 0x7E) << "a log line of printable text: " << detail;
    EXPECT_EQ(sockets.opened, sockets.closed);
    if (c.result == AccurateRipFetchResult::kFound) {
      // Fatal, since the confidence lookup below makes sense only with the two blocks in place.
      ASSERT_EQ(reply.blocks.size(), 2u);
      EXPECT_EQ(AccurateRipConfidence(reply, 2, 0x9cc1f32e), 20);
    } else {
      EXPECT_TRUE(reply.blocks.empty()) << "nothing is kept of a reply that is not the entry";
    }
  }
}

// Collects what was sent over several partial sends and checks the request line, the Host header
// and the end. Port 80 is left out of Host, any other port is named there.
TEST(AccurateRipClientTest, RequestIsAPlainGetOfTheEntrysPath) {
  const struct {
    uint16_t port;
    const char* host;
  } cases[] = {{80, "Host: www.accuraterip.com\r\n"}, {8080, "Host: www.accuraterip.com:8080\r\n"}};
  for (const auto& c : cases) {
    platform::VirtualClock clock;
    ScriptedSockets sockets(clock);
    sockets.answer = Ok(kPublished);
    AccurateRipServerSettings settings;
    settings.port = c.port;
    AccurateRipReply reply;
    // Also covers a caller that wants no detail text and passes null.
    ASSERT_EQ(FetchAccurateRip(sockets, clock, settings, kIds, &reply, nullptr),
              AccurateRipFetchResult::kFound);
    // The folders are the last three digits of the first identifier, read backwards: 0000f21c
    // gives c, 1, 2. The file name begins with the track count in three digits, 002.
    EXPECT_EQ(sockets.sent.rfind("GET /accuraterip/c/1/2/dBAR-002-0000f21c-00027ef8-05021002.bin "
                                 "HTTP/1.0\r\n",
                                 0),
              0u)
        << sockets.sent;
    EXPECT_NE(sockets.sent.find(c.host), std::string::npos) << sockets.sent;
    // The first blank line found must be the last four bytes, so there is neither a body nor an
    // earlier blank line.
    EXPECT_EQ(sockets.sent.size() - sockets.sent.find("\r\n\r\n"), 4u)
        << "one blank line, at the end";
  }
}

// Covers an empty name, a line break that would add a header of its own, a space and a slash.
TEST(AccurateRipClientTest, ServerNamesThatAreNoHostAreRefusedBeforeAnyConnection) {
  for (const char* server : {"", "evil\r\nX-Injected: 1", "a b", "host/path"}) {
    platform::VirtualClock clock;
    ScriptedSockets sockets(clock);
    AccurateRipServerSettings settings;
    settings.server = server;
    AccurateRipReply reply;
    EXPECT_EQ(FetchAccurateRip(sockets, clock, settings, kIds, &reply, nullptr),
              AccurateRipFetchResult::kConnectFailed)
        << server;
    // The result alone is that of any failed connection; no socket having been opened shows that
    // the name was refused beforehand.
    EXPECT_EQ(sockets.opened, 0) << server;
  }
}

// One time-out for the whole exchange: the connection gets all of it, each receive only what
// is left, and a server that trickles its answer or hangs is given up on when it runs out.
TEST(AccurateRipClientTest, OneTimeOutBoundsTheWholeExchange) {
  // With a byte every 100 ms, ten receives use up the 1000 ms long before the answer is complete.
  // A connection that takes 700 ms leaves at most 300 ms to the first receive.
  const struct {
    const char* name;
    uint32_t connectTakesMs;
    bool connects;
    size_t piece;
    uint32_t stepMs;
    bool hang;
    AccurateRipFetchResult result;
  } cases[] = {
      {"a byte every 100 ms", 0, true, 1, 100, false, AccurateRipFetchResult::kTimeOut},
      {"the header, then nothing", 0, true, 40, 0, true, AccurateRipFetchResult::kTimeOut},
      {"a connection that is never made", 1, false, 1 << 20, 0, false,
       AccurateRipFetchResult::kTimeOut},
      {"a connection refused at once", 0, false, 1 << 20, 0, false,
       AccurateRipFetchResult::kConnectFailed},
      {"a slow connection, then the entry in time", 700, true, 1 << 20, 100, false,
       AccurateRipFetchResult::kFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::VirtualClock clock;
    ScriptedSockets sockets(clock);
    // For the hanging server `piece` is also the cut: 40 bytes arrive, which end within the
    // header, and then nothing more.
    sockets.answer = Ok(kPublished).substr(0, c.hang ? c.piece : std::string::npos);
    sockets.piece = c.piece;
    sockets.stepMs = c.stepMs;
    sockets.hang = c.hang;
    sockets.connects = c.connects;
    sockets.connectTakesMs = c.connectTakesMs;
    AccurateRipServerSettings settings;
    settings.timeOutMs = 1000;
    AccurateRipReply reply = Prefilled();
    const uint32_t start = clock.TickCount();
    EXPECT_EQ(FetchAccurateRip(sockets, clock, settings, kIds, &reply, nullptr), c.result);
    // One step of tolerance, because a receive begun just before the limit still takes its whole
    // step.
    EXPECT_LE(clock.TickCount() - start, 1000u + c.stepMs);
    ASSERT_EQ(sockets.connectTimeouts.size(), 1u);
    EXPECT_EQ(sockets.connectTimeouts[0], 1000u);
    // Time gone before the first receive. After a failed connection no receive is expected, so the
    // value does not matter there.
    uint32_t elapsedBefore = c.connects ? c.connectTakesMs : 0;
    for (size_t k = 0; k < sockets.receiveTimeouts.size(); ++k, elapsedBefore += c.stepMs) {
      // A time-out of 0 commonly means no limit for a socket, so the time left must not be passed
      // on once it is 0.
      ASSERT_GT(sockets.receiveTimeouts[k], 0u);
      // For the byte every 100 ms the bounds are 1000, 900, 800 and so on. The cap at 999 keeps
      // the unsigned subtraction from wrapping and the bound at 1 or more.
      ASSERT_LE(sockets.receiveTimeouts[k], 1000u - std::min(elapsedBefore, 999u))
          << "receive " << k;
    }
    if (c.result != AccurateRipFetchResult::kFound) {
      EXPECT_TRUE(reply.blocks.empty());
    }
    EXPECT_EQ(sockets.opened, sockets.closed);
  }
}

// The same lookups against the loopback server, which serves the published entry from a folder.
class AccurateRipLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the clock's count make the folder distinct, so tests running side by
    // side do not share one.
    folder_ = std::filesystem::temp_directory_path() /
              ("ripvane_accuraterip_" + std::string(info->name()) + "_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_ / "c" / "1" / "2");
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the server starts.
    std::ofstream(folder_ / "c" / "1" / "2" / kIds.FileName(), std::ios::binary) << kPublished;
    server_ = std::make_unique<testing::AccurateRipTestServer>(folder_.string());
    // When this fails the test body is skipped, but TearDown still runs, and server_ is already
    // set for it.
    ASSERT_TRUE(server_->Start());
    settings_.server = "127.0.0.1";
    // Known only after Start, which is why the settings are filled in last.
    settings_.port = server_->Port();
    settings_.timeOutMs = 3000;
  }
  void TearDown() override {
    // Stopped first, so that nothing is being served from the folder when it is removed.
    server_->Stop();
    std::filesystem::remove_all(folder_);
  }

  // Goes through the system's own sockets and clock, and requires a detail text whatever the
  // result.
  AccurateRipFetchResult Fetch(const AccurateRipIds& ids, AccurateRipReply* reply) {
    std::string detail;
    const AccurateRipFetchResult result = FetchAccurateRip(
        platform::SystemSockets(), platform::SystemClock(), settings_, ids, reply, &detail);
    EXPECT_FALSE(detail.empty());
    return result;
  }

  std::filesystem::path folder_;
  std::unique_ptr<testing::AccurateRipTestServer> server_;
  AccurateRipServerSettings settings_;
};

// Sums of both blocks are looked up, so the search has to go beyond the first one, and a sum that
// is in neither gives 0.
TEST_F(AccurateRipLoopbackTest, MatchingRipGetsItsConfidence) {
  AccurateRipReply reply;
  ASSERT_EQ(Fetch(kIds, &reply), AccurateRipFetchResult::kFound);
  EXPECT_EQ(AccurateRipConfidence(reply, 1, 0x284fc705), 12);
  EXPECT_EQ(AccurateRipConfidence(reply, 2, 0x9cc1f32e), 20);
  EXPECT_EQ(AccurateRipConfidence(reply, 1, 0xdc77f9ab), 7);
  EXPECT_EQ(AccurateRipConfidence(reply, 2, 0xdd97d2c3), 7);
  EXPECT_EQ(AccurateRipConfidence(reply, 1, 0x11111111), 0);
  const std::vector<std::string> requests = server_->Requests();
  // One lookup must cost exactly one request; fatal because the first element is read next.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("GET " + kIds.UrlPath() + " HTTP/1.0\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1:" + std::to_string(settings_.port) + "\r\n"),
            std::string::npos)
      << requests[0];
}

TEST_F(AccurateRipLoopbackTest, BadAnswersKeepNothing) {
  AccurateRipIds unknown = kIds;
  // A changed identifier gives another file name, for which the folder holds nothing.
  unknown.id3 += 1;
  const struct {
    const char* name;
    testing::AccurateRipServeMode mode;
    AccurateRipIds ids;
    AccurateRipFetchResult result;
  } cases[] = {
      {"a disc not in the database", testing::AccurateRipServeMode::Normal, unknown,
       AccurateRipFetchResult::kNotInDatabase},
      {"a truncated entry", testing::AccurateRipServeMode::Truncated, kIds,
       AccurateRipFetchResult::kBadReply},
      {"an HTML page", testing::AccurateRipServeMode::Html, kIds,
       AccurateRipFetchResult::kBadReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the same running server, so the mode is set anew for each.
    server_->SetMode(c.mode);
    AccurateRipReply reply = Prefilled();
    EXPECT_EQ(Fetch(c.ids, &reply), c.result);
    EXPECT_TRUE(reply.blocks.empty());
  }
}

TEST_F(AccurateRipLoopbackTest, SilentServerTimesOut) {
  server_->SetMode(testing::AccurateRipServeMode::Silent);
  // Shortened from the 3000 ms of SetUp, since this test waits out the whole time.
  settings_.timeOutMs = 300;
  AccurateRipReply reply = Prefilled();
  EXPECT_EQ(Fetch(kIds, &reply), AccurateRipFetchResult::kTimeOut);
  EXPECT_TRUE(reply.blocks.empty());
}

// A listener that never accepts: once its queue is full the system drops further connection
// requests, and a connect waits for an answer that never comes, as with a host that is down.
TEST(AccurateRipConnectTest, ConnectionThatIsNeverMadeTimesOut) {
  testing::LoopbackListener listener;
  ASSERT_TRUE(listener.Listen(0));
  platform::Sockets& sockets = platform::SystemSockets();
  uint32_t address = 0;
  ASSERT_TRUE(sockets.Resolve("127.0.0.1", &address));
  // Holds each socket until the end, the one that failed to connect included, so that all of them
  // get closed.
  std::vector<platform::SocketHandle> queued;
  bool full = false;
  // 64 attempts are well above the listener's default backlog of 16, and the loop ends at the
  // first connection not made within 200 ms.
  for (int k = 0; k < 64 && !full; ++k) {
    const platform::SocketHandle socket = sockets.OpenTcp();
    ASSERT_NE(socket, platform::kNoSocket);
    queued.push_back(socket);
    full = !sockets.ConnectWithin(socket, address, listener.Port(), 200);
  }
  // The lookup is tried only with a full queue; otherwise its connection would succeed and the
  // test would measure something else.
  if (full) {
    AccurateRipServerSettings settings;
    settings.server = "127.0.0.1";
    settings.port = listener.Port();
    settings.timeOutMs = 300;
    AccurateRipReply reply = Prefilled();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FetchAccurateRip(sockets, platform::SystemClock(), settings, kIds, &reply, nullptr),
              AccurateRipFetchResult::kTimeOut);
    // Given up on, not waited out: a connect of its own would wait for minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  // Comes before the skip below, because GTEST_SKIP returns from the test and would leave the
  // sockets open.
  for (platform::SocketHandle socket : queued) sockets.Close(socket);
  listener.Close();
  if (!full) GTEST_SKIP() << "this system queued 64 connections without dropping one";
}

// A closed loopback port refuses at once, so the result is kConnectFailed and not kTimeOut.
// TearDown calls Stop again, which the server therefore has to tolerate.
TEST_F(AccurateRipLoopbackTest, NobodyListeningIsAFailedConnection) {
  server_->Stop();  // the port is free again, and nothing answers on it
  AccurateRipReply reply = Prefilled();
  EXPECT_EQ(Fetch(kIds, &reply), AccurateRipFetchResult::kConnectFailed);
  EXPECT_TRUE(reply.blocks.empty());
}

}  // namespace
}  // namespace cddb
