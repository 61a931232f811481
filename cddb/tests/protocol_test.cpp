// The pieces of the CDDB client that work on text alone: settings, the identifier ring, answer
// lines, match lines and the request bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cddb/cddb_exchange.h"
#include "cddb/cddb_protocol.h"
#include "cddb/cddb_types.h"
#include "cddb/tests/cddb_test_support.h"

namespace cddb {
namespace {

using ::testing::ElementsAre;

// Blanks become + in the mail address and the agent name, and @ does so in the address; the script
// and host are only cut. The limits differ by field: 63, 59, 79 and 254 characters.
TEST(CddbSettingsTest, TextsAreCutAndTheHelloWordsJoinedWithPlus) {
  const struct {
    CddbOption which;
    std::string given;
    std::string stored;
  } cases[] = {
      {CddbOption::UserEMail, "some user@host.example", "some+user+host.example"},
      // The first character is kept as it is; the body's hello field replaces it later.
      {CddbOption::UserEMail, "@x y", "@x+y"},
      {CddbOption::AgentName, "KestrinRipvane 1.06", "KestrinRipvane+1.06"},
      {CddbOption::UserEMail, std::string(70, 'e'), std::string(63, 'e')},
      {CddbOption::AgentName, std::string(70, 'a'), std::string(59, 'a')},
      {CddbOption::CgiScript, std::string(90, '/'), std::string(79, '/')},
      {CddbOption::CgiScript, "/~cddb/cddb.cgi", "/~cddb/cddb.cgi"},
      {CddbOption::ServerHost, std::string(300, 'h'), std::string(254, 'h')},
      {CddbOption::ServerHost, "a host@x", "a host@x"},
  };
  for (const auto& c : cases) {
    CddbSettings settings;
    CddbSetOption(settings, c.which, c.given);
    // The reference points into this iteration's settings, which are new for each case, so no text
    // carries over from the one before.
    const std::string& stored = c.which == CddbOption::UserEMail   ? settings.userEMail
                                : c.which == CddbOption::AgentName ? settings.agentName
                                : c.which == CddbOption::CgiScript ? settings.cgiScript
                                                                   : settings.serverHost;
    EXPECT_EQ(stored, c.stored) << c.given;
  }
  CddbSettings settings;
  // The port is kept as the full number given: 65616 does not fit in 16 bits and would come back
  // as 80 if it were narrowed.
  CddbSetOption(settings, CddbOption::HttpPort, 65616);
  CddbSetOption(settings, CddbOption::WriteBack, 1);
  CddbSetOption(settings, CddbOption::TimeOut, 250);
  EXPECT_EQ(settings.httpPort, 65616);
  EXPECT_EQ(settings.writeBack, 1);
  EXPECT_EQ(settings.timeOut, 250);
}

// Lookup compares the identifier as a hexadecimal number, so upper case and a missing leading zero
// find the same slot. An identifier of zero must not match the slots that were never filled.
TEST(DiscIdMapTest, TheRingOverwritesTheOldestAndTheLowestSlotWins) {
  DiscIdMap map;
  EXPECT_FALSE(map.Lookup("00000000")) << "no slot was ever stored";
  map.Remember(0x1111, 0x0b012a02, 2);
  // This has to hold before the lines below go through the result.
  ASSERT_TRUE(map.Lookup("0b012a02"));
  EXPECT_EQ(map.Lookup("0B012A02")->playerKey, 0x1111u);
  EXPECT_EQ(map.Lookup("b012a02")->trackCount, 2);
  EXPECT_FALSE(map.Lookup("00000000")) << "cleared slots hold no identifier";

  // 19 more fill the ring; the next one lands in slot 0 and the first identifier is gone.
  for (uint32_t i = 1; i < 20; ++i) map.Remember(0x2000 + i, 0x100 + i, static_cast<int32_t>(i));
  // The loop stored 0x101 to 0x113 in slots 1 to 19, so all twenty slots are taken and nothing has
  // been overwritten yet.
  EXPECT_TRUE(map.Lookup("0b012a02"));
  map.Remember(0x3000, 0x113, 30);
  EXPECT_FALSE(map.Lookup("0b012a02"));
  // 0x113 is now in slot 0 and, from before, in slot 19: slot 0 answers.
  EXPECT_EQ(map.Lookup("113")->playerKey, 0x3000u);
  // The count tells the slots apart: slot 0 holds 30, while the older entry in slot 19 holds 19.
  EXPECT_EQ(map.Lookup("113")->trackCount, 30);
}

// The call copies one line into the buffer and moves the cursor past its CR LF, even when the copy
// was cut. A size of 6 keeps four characters, and a size of 2 leaves room for none.
TEST(ResponseLineTest, LinesEndInCrLfAndAreCutToTheirRoom) {
  const struct {
    const char* text;
    size_t size;
    std::vector<std::string> lines;  // every line read until the cursor reaches the end
  } cases[] = {
      {"200 ok\r\nnext\r\n", 81, {"200 ok", "next"}},
      {"a\r\n\r\nb\r\n", 81, {"a", "", "b"}},
      // Text after the last CR LF is never a line.
      {"first\r\ntail without end", 81, {"first", ""}},
      {"bare\nline feeds\n", 81, {""}},
      // size - 2 characters: the rest of the line is dropped, the next line is whole.
      {"abcdefghij\r\nxy\r\n", 6, {"abcd", "xy"}},
      {"\r\n", 2, {""}},
      {"", 81, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The four bytes beyond the stated size are guards, checked after every line.
    std::vector<char> line(c.size + 4, '#');
    std::vector<std::string> got;
    const char* cursor = c.text;
    // The body runs before the end is tested, so an empty text still gives one empty line. Text
    // without a closing CR LF gives an empty line too and moves the cursor to the end, which is
    // what stops the loop.
    do {
      ReadResponseLine(cursor, line.data(), c.size);
      got.emplace_back(line.data());
      for (size_t i = c.size; i < line.size(); ++i) ASSERT_EQ(line[i], '#') << "past the buffer";
    } while (*cursor != '\0');
    EXPECT_EQ(got, c.lines);
  }
}

TEST(ResponseLineTest, HttpHeaderIsSkippedOnlyWhenTheTextStartsWithHttp) {
  EXPECT_STREQ(SkipHttpHeader("HTTP/1.0 200 OK\r\nX: y\r\n\r\n200 body"), "200 body");
  // Without a blank line there is no end of header to skip to, so the text comes back whole.
  EXPECT_STREQ(SkipHttpHeader("HTTP/1.0 200 OK\r\nno blank line"),
               "HTTP/1.0 200 OK\r\nno blank line");
  // A blank line inside a plain answer is left alone, because the text does not start with HTTP.
  EXPECT_STREQ(SkipHttpHeader("200 rock x\r\n\r\nmore"), "200 rock x\r\n\r\nmore");
  EXPECT_STREQ(SkipHttpHeader(""), "");
}

// The line is split at its first slash, so A/B/C gives the artist A and the title B/C. Lengths are
// not treated alike: an artist over 80 characters rejects the line, while a long title is cut to
// 79. An identifier has at most eight digits, and all of them must be hexadecimal.
TEST(MatchLineTest, CategoryIdArtistSlashTitle) {
  const std::string artist80(80, 'A');
  const std::string title90(90, 'T');
  // The defaults let the rejected lines leave out the expected fields, which are not compared for
  // them.
  const struct {
    std::string line;
    bool accepted;
    const char* category = "";
    const char* discId = "";
    std::string artist = "";
    std::string title = "";
  } cases[] = {
      {"rock 0b012a02 Some Artist / Some Title", true, "rock", "0b012a02", "Some Artist",
       "Some Title"},
      {"misc   1500ac04   Band /   Album\r", true, "misc", "1500ac04", "Band", "Album"},
      // One trailing blank of the artist and one trailing CR or LF of the title go.
      {"rock 12 Two  / T\n\n", true, "rock", "12", "Two ", "T\n"},
      {"rock 12 /", true, "rock", "12", "", ""},
      {"soundtrack 12 A/B/C", true, "soundtrack", "12", "A", "B/C"},
      {"rock 12 " + artist80 + "/x", true, "rock", "12", artist80, "x"},
      {"rock 12 a / " + title90, true, "rock", "12", "a", std::string(79, 'T')},
      {"classical11 12 a / b", true, "classical11", "12", "a", "b"},
      {"rock 0b012a02 No Slash Here", false},
      {"rock 12 " + artist80 + "A/x", false},  // 81 characters before the slash
      {"categorytoolong 12 a / b", false},
      {"rock 123456789 a / b", false},  // nine digits
      {"rock 12x a / b", false},
      {"rock", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CddbMatch match;
    // The mark shows that a rejected line leaves the artist as it was.
    std::strcpy(match.artist, "untouched");
    EXPECT_EQ(ParseMatchLine(c.line.c_str(), match), c.accepted);
    if (!c.accepted) {
      EXPECT_STREQ(match.artist, "untouched");
      continue;
    }
    EXPECT_STREQ(match.category, c.category);
    EXPECT_STREQ(match.discId, c.discId);
    EXPECT_EQ(match.artist, c.artist);
    EXPECT_EQ(match.title, c.title);
  }
}

// The texts go in through CddbSetOption, so the address and agent name are stored already joined
// with +, as the bodies below expect.
CddbSettings TestSettings() {
  CddbSettings settings;
  CddbSetOption(settings, CddbOption::ServerHost, "127.0.0.1");
  CddbSetOption(settings, CddbOption::CgiScript, "/~cddb/cddb.cgi");
  CddbSetOption(settings, CddbOption::UserEMail, "some user@host.example");
  CddbSetOption(settings, CddbOption::AgentName, "KestrinRipvane 1.06");
  return settings;
}

TEST(RequestTest, BodiesAndTheRequestAsSent) {
  DiscIdentity identity;
  // This gives the two offsets 150 and 13500 and a length of 298 s, which the query sends after
  // the identifier and the track count.
  DiscIdentityFromToc(testing::MsfToc({{150}, {13500}}, 22500), identity);
  const CddbSettings settings = TestSettings();
  const std::string query = QueryBody(identity, settings);
  EXPECT_EQ(query,
            "cmd=cddb+query+0b012a02+2+150+13500+298"
            "&hello=some+user+host.example+KestrinRipvane+1.06&proto=3");

  CddbSettings leading = settings;
  // Set directly, with the leading @ that CddbSetOption would keep. QueryBody has to replace it
  // itself.
  leading.userEMail = "@lead";
  // The first 39 characters are the command up to and including +298, the same as in the query
  // above.
  EXPECT_EQ(QueryBody(identity, leading).substr(39), "&hello=+lead+KestrinRipvane+1.06&proto=3")
      << "no @ or blank reaches the hello field";

  CddbMatch match;
  std::strcpy(match.category, "rock");
  std::strcpy(match.discId, "0b012a02");
  EXPECT_EQ(ReadBody(match, settings),
            "cmd=cddb+read+rock+0b012a02&hello=some+user+host.example+KestrinRipvane+1.06"
            "&proto=3");

  // The length counts the CR LF sent after the body: 5 characters of cmd=x and 2 more give 7. The
  // User-Agent line shows the agent name with a blank again, although it is stored with a +.
  EXPECT_EQ(HttpRequest(settings, "/~cddb/cddb.cgi", "cmd=x"),
            "POST http://127.0.0.1/~cddb/cddb.cgi HTTP/1.0\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "User-Agent: KestrinRipvane 1.06\r\n"
            "Content-Length: 7\r\n"
            "\r\n"
            "cmd=x\r\n");
}

// The receive time is twice the send time after rounding down: 4000 / 3 is 1333, and twice that is
// 2666. A setting of 2 gives 0 for both, where 2 * 2 / 3 would give 1. A negative setting gives 0
// and not a huge unsigned time.
TEST(RequestTest, TimeOutsAreAThirdAndTwoThirds) {
  const struct {
    int32_t setting;
    uint32_t sendMs, receiveMs;
  } cases[] = {{4000, 1333, 2666}, {3, 1, 2}, {2, 0, 0}, {0, 0, 0}, {-5, 0, 0}, {300, 100, 200}};
  for (const auto& c : cases) {
    const ExchangeTimeouts t = TimeoutsOf(c.setting);
    EXPECT_EQ(t.sendMs, c.sendMs) << c.setting;
    EXPECT_EQ(t.receiveMs, c.receiveMs) << c.setting;
  }
}

}  // namespace
}  // namespace cddb
