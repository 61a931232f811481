// The CDDB client against the loopback test server: the requests byte for byte, each kind of
// answer, the time-outs, and the write-back read again from cdplayer.ini.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cddb/cddb_client.h"
#include "cddb/player_ini.h"
#include "cddb/testing/cddb_test_server.h"
#include "cddb/testing/loopback.h"
#include "cddb/tests/cddb_test_support.h"
#include "platform/clock.h"

namespace cddb {
namespace {

using ::cddb::testing::AnswerMode;
using ::cddb::testing::CddbTestServer;
using ::cddb::testing::ParseEntries;
using ::cddb::testing::ServerEntry;
using ::testing::ElementsAre;
using testing::FakeTocDisc;
using ::testing::IsEmpty;
using testing::MsfToc;
using testing::RecordingSockets;

// A two-track disc: CDDB id 0b012a02, cdplayer.ini section 30200.
const char kEntries[] =
    "[rock 0b012a02]\n"
    "# xmcd\n"
    "DISCID=0b012a02\n"
    "DTITLE=Some Artist / Some Title\n"
    "TTITLE0=First\n"
    "TTITLE1=Second\n"
    "[jazz 0b012a03]\n"
    "DTITLE=Near / Miss\n"
    "TTITLE0=Other\n";

// Checks with EXPECT, since ASSERT macros need a function that returns void. A text that does not
// parse is reported with the parser's message, and the test goes on with an empty list.
std::vector<ServerEntry> Entries(const std::string& text = kEntries) {
  std::string error;
  auto entries = ParseEntries(text, &error);
  EXPECT_FALSE(entries.empty()) << error;
  return entries;
}

// Each test gets a client over a fake disc, recorded sockets and a cdplayer.ini in memory; real
// sockets are used only towards loopback.
class CddbClientTest : public ::testing::Test {
 protected:
  // Tracks start at seconds 2 and 180, the lead-out is at 300. The digits 2 and 1+8+0 add up to 11
  // (0b), the playing time 300-2 is 298 (012a), and there are 2 tracks: 0b012a02. Changing an
  // offset changes the ids that the tests and kEntries spell out.
  CddbClientTest() { disc.toc = MsfToc({{150}, {13500}}, 22500); }
  ~CddbClientTest() override {
    // Runs also after a failed ASSERT has left a test early. Some tests have stopped the server by
    // then, so Stop must bear a second call.
    if (server) server->Stop();
  }

  // May be called repeatedly in one test: each call replaces the server, so truncation and drip
  // settings must be made again after it. The ASSERT inside leaves only this helper, not the
  // calling test.
  void Serve(std::vector<ServerEntry> entries = Entries(), AnswerMode mode = AnswerMode::Normal) {
    server = std::make_unique<CddbTestServer>(std::move(entries));
    server->SetMode(mode);
    ASSERT_TRUE(server->Start());
    // The port is read only once the server has started, so the client is configured last.
    Configure("127.0.0.1", server->Port());
  }
  void Configure(const std::string& host, int32_t port) {
    client.SetOption(CddbOption::ServerHost, host);
    client.SetOption(CddbOption::CgiScript, "/~cddb/cddb.cgi");
    // The space and the @ are both deliberate: in the request this becomes some+user+host.example,
    // user and host being separate words of the hello field.
    client.SetOption(CddbOption::UserEMail, "some user@host.example");
    client.SetOption(CddbOption::AgentName, "KestrinRipvane 1.06");
    client.SetOption(CddbOption::HttpPort, port);
    // With write-back on, a successful online Read also stores the entry in the profile.
    client.SetOption(CddbOption::WriteBack, 1);
  }
  // Query returns true even when the server refuses, stays silent or knows nothing; a failure
  // shows only as a count of 0.
  int QueryOnline(int32_t timeOutMs = 4000) {
    EXPECT_TRUE(client.Query(FakeTocDisc::kHandle, list, CddbSource::Online, timeOutMs));
    return list.count;
  }
  bool Read(CddbMatch& match, std::string* text, size_t capacity = 2999) {
    // Eight guard bytes follow the capacity the client is told of. They are checked whether or not
    // the read succeeds, so a write past the end is noticed in each test that reads.
    std::vector<char> out(capacity + 8, '#');
    const bool ok = client.Read(match, out.data(), capacity);
    for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << "past the buffer";
    *text = ok ? std::string(out.data()) : "";
    return ok;
  }

  FakeTocDisc disc;
  RecordingSockets sockets;
  platform::MemoryProfile profile;
  CddbState state;
  // Declared after the four objects it is built on, because members are initialised in order of
  // declaration. Tests look into those same objects afterwards to see what the client did.
  CddbClient client{state, disc, sockets, profile};
  CddbMatchList list;
  std::unique_ptr<CddbTestServer> server;
};

TEST_F(CddbClientTest, QueryPostsTheDiscAndTakesTheExactMatch) {
  Serve();
  ASSERT_EQ(QueryOnline(), 1);
  EXPECT_STREQ(list.matches[0].category, "rock");
  EXPECT_STREQ(list.matches[0].discId, "0b012a02");
  EXPECT_STREQ(list.matches[0].artist, "Some Artist");
  EXPECT_STREQ(list.matches[0].title, "Some Title");
  // The query carries the id, the track count, both frame offsets and the playing time in seconds:
  // 22500/75 - 150/75 = 298.
  const std::string body =
      "cmd=cddb+query+0b012a02+2+150+13500+298"
      "&hello=some+user+host.example+KestrinRipvane+1.06&proto=3";
  EXPECT_THAT(server->Requests(), ElementsAre("POST http://127.0.0.1/~cddb/cddb.cgi HTTP/1.0\r\n"
                                              "Content-Type: application/x-www-form-urlencoded\r\n"
                                              "User-Agent: KestrinRipvane 1.06\r\n"
                                              "Content-Length: " +
                                              std::to_string(body.size() + 2) +
                                              "\r\n"
                                              "\r\n" +
                                              body + "\r\n"));
  EXPECT_EQ(sockets.opened, 1);
  EXPECT_EQ(sockets.closed, 1);
  EXPECT_THAT(disc.unexpected, IsEmpty());
}

TEST_F(CddbClientTest, EachKindOfQueryAnswer) {
  std::string seven;
  for (int i = 0; i < 7; ++i) {
    seven +=
        "[rock 0b012a0" + std::to_string(i) + "]\nDTITLE=Artist " + std::to_string(i) + " / T\n";
  }
  // 100 lines a match line refuses (no slash), then one it would take.
  std::string hundred;
  for (int i = 0; i < 101; ++i) {
    hundred += "[r " + std::to_string(i) + "]\nDTITLE=" + (i < 100 ? "x" : "A / T") + "\n";
  }
  std::string ninetyNine;
  for (int i = 0; i < 100; ++i) {
    ninetyNine += "[r " + std::to_string(i) + "]\nDTITLE=" + (i < 99 ? "x" : "A / T") + "\n";
  }
  // A truncateAt of 0 sends the answer whole; other values count bytes from the start of the HTTP
  // header.
  const struct {
    const char* name;
    std::string entries;
    AnswerMode mode;
    size_t truncateAt;
    int count;
    const char* firstArtist;
  } cases[] = {
      {"200", kEntries, AnswerMode::Normal, 0, 1, "Some Artist"},
      {"200 without HTTP header", kEntries, AnswerMode::NoHttpHeader, 0, 1, "Some Artist"},
      {"200 without a slash", "[rock 0b012a02]\nDTITLE=No Slash\n", AnswerMode::Normal, 0, 0, ""},
      {"211 of two", kEntries, AnswerMode::Inexact, 0, 2, "Some Artist"},
      {"211 of seven keeps five", seven, AnswerMode::Inexact, 0, 5, "Artist 0"},
      {"211 read for 100 lines at most", hundred, AnswerMode::Inexact, 0, 0, ""},
      {"211 with the match on line 100", ninetyNine, AnswerMode::Inexact, 0, 1, "A"},
      {"202", kEntries, AnswerMode::NoMatch, 0, 0, ""},
      {"HTTP error page", kEntries, AnswerMode::HttpError, 0, 0, ""},
      {"bare line feeds", kEntries, AnswerMode::BareLineFeeds, 0, 0, ""},
      {"cut inside the status line", kEntries, AnswerMode::Normal, 60, 0, ""},
      {"cut before the CDDB text", kEntries, AnswerMode::Normal, 20, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(Entries(c.entries), c.mode);
    server->SetTruncation(c.truncateAt);
    ASSERT_EQ(QueryOnline(), c.count);
    // Also checked when the count is 0: the list is shared by all cases, so an artist left from
    // the case before would show here.
    EXPECT_STREQ(list.matches[0].artist, c.firstArtist);
    server->Stop();
  }
}

TEST_F(CddbClientTest, ASilentServerEndsTheQueryAtTheReceiveTimeOut) {
  Serve(Entries(), AnswerMode::Silent);
  EXPECT_EQ(QueryOnline(/*timeOutMs=*/150), 0);
  ASSERT_EQ(sockets.timeouts.size(), 1u);
  // A third of the time-out goes to sending and two thirds to receiving: 150 gives 50 and 100.
  EXPECT_EQ(sockets.timeouts[0].sendMs, 50u);
  EXPECT_EQ(sockets.timeouts[0].receiveMs, 100u);
  EXPECT_EQ(state.settings.timeOut, 150) << "the query's time-out becomes the setting";
}

TEST_F(CddbClientTest, NoServerHoldsAQueryPastItsTimeOut) {
  // Each receive of a dripping answer comes well within the receive time-out; only a deadline
  // on the whole exchange ends it. A server whose queue is full never completes the connection.
  constexpr int32_t kTimeOutMs = 600;
  constexpr uint32_t kMarginMs = 350;  // the last call's wait, and a loaded machine
  const struct {
    const char* name;
    AnswerMode mode;
    bool connectionNeverCompletes;
  } cases[] = {
      {"a byte every 100 ms", AnswerMode::Drip, false},
      {"nothing after the connection", AnswerMode::Silent, false},
      {"a connection that never completes", AnswerMode::Normal, true},
  };
  platform::Clock& clock = platform::SystemClock();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<testing::LoopbackListener> deaf;
    std::vector<platform::SocketHandle> queued;
    if (c.connectionNeverCompletes) {
      deaf = std::make_unique<testing::LoopbackListener>();
      ASSERT_TRUE(deaf->Listen(0, 0));
      Configure("127.0.0.1", deaf->Port());
      // Connections nobody accepts fill its queue.
      platform::Sockets& system = platform::SystemSockets();
      uint32_t loopback = 0;
      ASSERT_TRUE(system.Resolve("127.0.0.1", &loopback));
      // The results are ignored, since an attempt may or may not complete. The handles stay open
      // until the query is over, so that the queue stays full.
      for (int i = 0; i < 2; ++i) {
        queued.push_back(system.OpenTcp());
        system.ConnectWithin(queued.back(), loopback, deaf->Port(), 200);
      }
    } else {
      Serve(Entries(), c.mode);
      server->SetDripMs(100);
    }
    // Taken after the set-up, so the waits of up to 200 ms above do not count.
    const uint32_t start = clock.TickCount();
    EXPECT_EQ(QueryOnline(kTimeOutMs), 0);
    // The unsigned difference stays right even if the tick count wraps during the query.
    const uint32_t spent = clock.TickCount() - start;
    EXPECT_LE(spent, kTimeOutMs + kMarginMs);
    for (platform::SocketHandle s : queued) platform::SystemSockets().Close(s);
    // In the last case this is still the server of the case before, stopped once already.
    if (server) server->Stop();
  }
}

TEST_F(CddbClientTest, TimeOutsPortAndHostAsTheSocketsSeeThem) {
  Configure("127.0.0.1", 65616);
  // The recorder notes the port and the receive size before it fails the call, so both can be
  // checked without a connection.
  sockets.refuseConnections = true;  // nothing leaves the machine
  EXPECT_EQ(QueryOnline(4000), 0);
  ASSERT_EQ(sockets.timeouts.size(), 1u);
  EXPECT_EQ(sockets.timeouts[0].sendMs, 1333u);
  // 4000*2/3 rounded down; taking 1333 from 4000 would give 2667.
  EXPECT_EQ(sockets.timeouts[0].receiveMs, 2666u);
  EXPECT_THAT(sockets.ports, ElementsAre(80)) << "the low 16 bits of 65616";
  // Receiving stops at the first failed piece; every piece asks for 128 bytes.
  EXPECT_THAT(sockets.receiveSizes, ElementsAre(128u));

  // A host that does not resolve is never connected to, and the socket is closed.
  Configure("", 80);
  EXPECT_EQ(QueryOnline(0), 0);
  EXPECT_THAT(sockets.ports, ElementsAre(80));
  EXPECT_EQ(sockets.timeouts.back().receiveMs, 0u) << "0 means no time-out";
  // Totals of both queries. The second opened a socket and set its time-outs before the host
  // failed to resolve, so that path has to close it too.
  EXPECT_EQ(sockets.opened, 2);
  EXPECT_EQ(sockets.closed, 2);
}

TEST_F(CddbClientTest, LocalQueriesAndClosedHandlesNeverConnect) {
  profile.SetContents(kPlayerIniFile, "[30200]\r\nNUMTRACKS=2\r\n");
  ASSERT_TRUE(client.Query(FakeTocDisc::kHandle, list, CddbSource::Local, 4000));
  EXPECT_EQ(list.count, 1);
  EXPECT_STREQ(list.matches[0].category, "cdplayerini");
  EXPECT_STREQ(list.matches[0].discId, "30200");

  // A stale count, to show that Query resets it even when the handle gives no TOC.
  list.count = 3;
  ASSERT_TRUE(client.Query(/*handle=*/9, list, CddbSource::Online, 4000));
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(sockets.opened, 0);
}

TEST_F(CddbClientTest, ReadFetchesTheEntryAndWritesItBack) {
  Serve();
  ASSERT_EQ(QueryOnline(), 1);
  std::string text;
  ASSERT_TRUE(Read(list.matches[0], &text));
  // The status line is gone, but the closing dot stays in the text.
  EXPECT_EQ(text,
            "# xmcd\r\nDISCID=0b012a02\r\nDTITLE=Some Artist / Some Title\r\nTTITLE0=First\r\n"
            "TTITLE1=Second\r\n.\r\n");
  ASSERT_EQ(server->Bodies().size(), 2u);
  EXPECT_EQ(server->Bodies()[1],
            "cmd=cddb+read+rock+0b012a02&hello=some+user+host.example+KestrinRipvane+1.06"
            "&proto=3\r\n");

  // Read again from cdplayer.ini, the entry is the disc's.
  ASSERT_TRUE(client.Query(FakeTocDisc::kHandle, list, CddbSource::Local, 4000));
  ASSERT_EQ(list.count, 1);
  ASSERT_TRUE(Read(list.matches[0], &text));
  // Rebuilt from the stored keys, so the comment line, DISCID and the closing dot are missing.
  EXPECT_EQ(text, "DTITLE=Some Artist / Some Title\r\nTTITLE0=First\r\nTTITLE1=Second\r\n");
  EXPECT_STREQ(list.matches[0].category, "rock");
  EXPECT_EQ(server->Requests().size(), 2u) << "the local read asks no server";
}

TEST_F(CddbClientTest, AnInexactMatchIsWrittenUnderTheDiscInTheDrive) {
  Serve(Entries(), AnswerMode::Inexact);
  ASSERT_EQ(QueryOnline(), 2);
  std::string text;
  ASSERT_TRUE(Read(list.matches[1], &text));  // jazz 0b012a03
  EXPECT_EQ(profile.GetString(kPlayerIniFile, "30200", "artist", "", 256), "Near");
  EXPECT_EQ(profile.GetString(kPlayerIniFile, "30200", "0", "", 256), "Other");
  // The jazz entry has a single title; the 2 is the track count of the disc, not of the entry.
  EXPECT_EQ(profile.GetString(kPlayerIniFile, "30200", "numtracks", "", 256), "2");
}

TEST_F(CddbClientTest, ReadFailures) {
  const struct {
    const char* name;
    AnswerMode mode;
    const char* category;
    size_t truncateAt;
  } cases[] = {
      {"not 210", AnswerMode::ReadWithout210, "rock", 0},
      {"unknown entry", AnswerMode::Normal, "blues", 0},
      // The HTTP header is 45 bytes; the status line is cut before its line feed.
      {"210 without a line feed", AnswerMode::Normal, "rock", 45 + 20},
      {"HTTP error page", AnswerMode::HttpError, "rock", 0},
      // The HTTP header never ends in CR LF CR LF, so the text starts at "HTTP".
      {"bare line feeds", AnswerMode::BareLineFeeds, "rock", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(Entries(), c.mode);
    server->SetTruncation(c.truncateAt);
    // Filled by hand, as no query comes before these reads.
    CddbMatch match;
    std::strcpy(match.category, c.category);
    std::strcpy(match.discId, "0b012a02");
    std::string text;
    EXPECT_FALSE(Read(match, &text));
    server->Stop();
  }
  // Write-back is on and the profile is shared by all cases, so one failed read that stored
  // anything would show here.
  EXPECT_FALSE(profile.Exists(kPlayerIniFile)) << "nothing was known of 0b012a02";
}

TEST_F(CddbClientTest, AnswersLongerThanTheBufferAreCutAtItsEnd) {
  std::string big = "[rock 0b012a02]\n# xmcd\nDTITLE=Big / Entry\n";
  for (int i = 0; i < 99; ++i)
    big += "TTITLE" + std::to_string(i) + "=" + std::string(60, 'x') + "\n";
  Serve(Entries(big));
  ASSERT_EQ(QueryOnline(), 1);
  std::string text;
  // The first two lines take 28 bytes, titles 0 to 9 take 70 each and later ones 71. Title 12 ends
  // at byte 941 and title 13 would end at 1012, so at most 13 whole titles fit.
  ASSERT_TRUE(Read(list.matches[0], &text, 1000));
  EXPECT_LT(text.size(), 1000u);
  EXPECT_EQ(text.substr(0, 6), "# xmcd") << "what fits stays";
  // Only whole lines reach cdplayer.ini.
  const std::string order = profile.GetString(kPlayerIniFile, "30200", "order", "", 256);
  // Only the beginning is compared, as the number of titles depends on how much fits.
  EXPECT_EQ(order.substr(0, 6), "0 1 2 ");
  // The numbers are separated by single spaces: "0 1 2" has two spaces and stands for three
  // titles.
  const int written = static_cast<int>(std::count(order.begin(), order.end(), ' ')) + 1;
  // The last title stored has all its 60 characters, and the number after it has no key, so the
  // default comes back.
  EXPECT_EQ(profile.GetString(kPlayerIniFile, "30200", std::to_string(written - 1), "", 256),
            std::string(60, 'x'));
  EXPECT_EQ(profile.GetString(kPlayerIniFile, "30200", std::to_string(written), "none", 256),
            "none");
}

}  // namespace
}  // namespace cddb
