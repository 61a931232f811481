// The disc identity and CDDB members of the control: cdType, cdID, GetCDDBInfo with its sources,
// events and results, and the settings that reach the CDDB client. Lookups online go to the
// loopback test server; cdplayer.ini is the fixture's profile in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cddb/player_ini.h"
#include "cddb/testing/cddb_test_server.h"
#include "cddb/tests/cddb_test_support.h"
#include "control/tests/control_fixture.h"

namespace control {
namespace {

using cddb::testing::AnswerMode;
using cddb::testing::CddbTestServer;
using cddb::testing::MsfToc;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Return;

// The number carries no meaning; it only ties GiveHandle to the expectations on SetCdParameter and
// ReadToc, which match this handle alone.
constexpr disc::CdHandle kHandle = 5;

// A two-track disc: CDDB id 0b012a02, cdplayer.ini section 30200.
const disc::CdToc kTwoTrackToc = MsfToc({{150}, {13500}}, 22500);

// TTITLE keys count from 0 while the texts count from 1, so track n of the control is expected to
// read prefix + n: Entry(header, 2) yields TTITLE0=Song 1 and TTITLE1=Song 2. `header` is the
// bracketed category and disc id the test server files the entry under.
std::string Entry(const char* header, int titles, const std::string& prefix = "Song ") {
  std::string text = std::string(header) + "\n# xmcd\nDTITLE=Entry Artist / Entry Album\n";
  for (int i = 0; i < titles; ++i) {
    text += "TTITLE" + std::to_string(i) + "=" + prefix + std::to_string(i + 1) + "\n";
  }
  return text + "EXTD=\n";
}

// Fixture for lookups: a test calls CreateWithDisc first, then Serve, which writes its settings
// into the existing control, then Lookup, and reads the outcome through QueryEvents, Results and
// Title.
class CddbMembersTest : public ControlTest {
 protected:
  // Tests that start no server leave the pointer null. Some tests stop the server themselves at
  // their end, so Stop must tolerate a second call.
  ~CddbMembersTest() override {
    if (server) server->Stop();
  }
  // A control with a handle on a disc of `tracks` audio tracks whose TOC the drive gives in
  // MSF form as often as asked.
  void CreateWithDisc(const disc::CdToc& toc = kTwoTrackToc, int tracks = 2) {
    // The control has to exist before a handle and a track table can be put into its state record.
    // `tracks` is independent of `toc`: the table decides which tracks the control knows, the TOC
    // bytes decide the disc identifiers.
    CreateWithTwoDrives();
    GiveHandle(kHandle);
    Access::SetAudioTracks(c(), std::vector<int32_t>(static_cast<size_t>(tracks), 1000));
    // AnyNumber on both drive calls lets the same set-up serve members that read the TOC, repeat
    // the read, or are answered without it.
    EXPECT_CALL(disc, SetCdParameter(kHandle, disc::kParamTocMsf, 1))
        .Times(AnyNumber())
        .WillRepeatedly(Return(1));
    // `toc` is captured by value because the action runs long after this function returns, and a
    // caller may pass a temporary, as the thirteen-track test does. The buffer the control hands
    // over must hold a whole CdToc.
    EXPECT_CALL(disc, ReadToc(kHandle, _))
        .Times(AnyNumber())
        .WillRepeatedly([toc](disc::CdHandle, uint8_t* b) {
          std::copy(toc.begin(), toc.end(), b);
          return 1;
        });
  }
  // The mode is set before Start so that the first request already meets it, and the port is asked
  // for only once the server runs. A failed ASSERT leaves just this helper, not the calling test.
  void Serve(const std::string& entries, AnswerMode mode = AnswerMode::Normal) {
    std::string error;
    server = std::make_unique<CddbTestServer>(cddb::testing::ParseEntries(entries, &error));
    ASSERT_TRUE(error.empty()) << error;
    server->SetMode(mode);
    ASSERT_TRUE(server->Start());
    c().put_cddbServerAddress("127.0.0.1");
    c().put_cddbServerHTTPPort(server->Port());
  }
  // Events are cleared first, so QueryEvents covers this lookup alone. 0x1234 is neither -1 nor 0,
  // so a GetCDDBInfo that left its result unwritten would match neither VARIANT_BOOL value.
  int16_t Lookup(int32_t source) {
    sinks.fired.clear();
    int16_t found = 0x1234;
    c().GetCDDBInfo(source, &found);
    return found;
  }
  // The CDDBQueryStatus values fired since the last lookup began.
  std::vector<int32_t> QueryEvents() const {
    std::vector<int32_t> out;
    for (const auto& f : sinks.fired) {
      if (f.id == EventId::CDDBQueryStatus) out.push_back(f.argument.value);
    }
    return out;
  }
  std::vector<std::string> Results() {
    return {ReadText(c(), &RipvaneControl::get_cddbInfoArtist),
            ReadText(c(), &RipvaneControl::get_cddbInfoAlbum),
            ReadText(c(), &RipvaneControl::get_cddbInfoGenre)};
  }
  // The title member reports the selected track, so this moves trackNum and leaves it moved.
  std::string Title(int32_t trackNum) {
    c().put_trackNum(trackNum);
    return ReadText(c(), &RipvaneControl::get_cddbInfoTitle);
  }

  std::unique_ptr<CddbTestServer> server;
};

// Layout code and audio track count together choose the type. The counts 50 and 51 straddle a
// limit that matters only for layout 1, which turns from REDBOOK to BLUEBOOK there; layouts 2, 3
// and 5 are BLUEBOOK from the first audio track on.
TEST_F(CddbMembersTest, CdTypeFromTheLayoutCodeAndTheAudioTrackCount) {
  CreateWithTwoDrives();
  // Indexed by the cdType value itself, hence the empty text at 4, a value no row expects.
  const char* const names[] = {"UNRECOGNIZED", "REDBOOK", "YELLOWBOOK",
                               "ORANGEBOOK",   "",        "BLUEBOOK"};
  const struct {
    int32_t layout;
    int32_t none, one, fifty, fiftyOne;  // by audio track count
  } rows[] = {
      {0, YELLOWBOOK, UNRECOGNIZED, UNRECOGNIZED, UNRECOGNIZED},
      {1, REDBOOK, REDBOOK, REDBOOK, BLUEBOOK},
      {2, YELLOWBOOK, BLUEBOOK, BLUEBOOK, BLUEBOOK},
      {3, ORANGEBOOK, BLUEBOOK, BLUEBOOK, BLUEBOOK},
      {5, ORANGEBOOK, BLUEBOOK, BLUEBOOK, BLUEBOOK},
      {4, UNRECOGNIZED, UNRECOGNIZED, UNRECOGNIZED, UNRECOGNIZED},
  };
  for (const auto& row : rows) {
    Access::SetDiscLayoutCode(c(), row.layout);
    const int32_t counts[] = {0, 1, 50, 51};
    const int32_t wanted[] = {row.none, row.one, row.fifty, row.fiftyOne};
    for (int i = 0; i < 4; ++i) {
      Access::SetAudioTracks(c(), std::vector<int32_t>(static_cast<size_t>(counts[i]), 10));
      // Marked after the state is set up, so that the comparison sees only the lines of the one
      // property read.
      MarkLog();
      EXPECT_EQ(Read(c(), &RipvaneControl::get_cdType), wanted[i])
          << "layout " << row.layout << ", " << counts[i] << " audio tracks";
      EXPECT_THAT(LogLinesSinceMark(), ElementsAre("GetCDType Property", names[wanted[i]],
                                                   "GetCDType Property end.", ""));
    }
  }
  EXPECT_THAT(sinks.fired, IsEmpty()) << "cdType asks nothing of the drive";
}

TEST_F(CddbMembersTest, CdIdReadsTheTocAgainAndLogsTheIdentifier) {
  CreateWithDisc();
  MarkLog();
  // Tracks start at 150/75 = 2 s and 13500/75 = 180 s; the digit sums 2 + 9 give 0x0b. The length
  // is 300 - 2 = 298 s = 0x012a, and the last byte is the track count, 2.
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cdID), 184625666);  // 0x0B012A02
  EXPECT_THAT(LogLinesSinceMark(),
              ElementsAre("GetCDID Property", "Alloc memory", "Disk Identifer is  184625666",
                          "Free memory", "GetCDID Property end.", ""));
  EXPECT_THAT(sinks.fired, IsEmpty());
}

// The digit sums of the thirteen start seconds add up to 148 = 0x94, the length is 2734 - 2 = 2732
// = 0xaac, and 13 tracks give 0x0d. The top bit is then set, so the int32_t property is negative
// while its bits are still the identifier.
TEST_F(CddbMembersTest, CdIdWithATopByteOf0x80OrMoreIsNegative) {
  CreateWithDisc(MsfToc({{150},
                         {15239},
                         {29625},
                         {45763},
                         {61420},
                         {75862},
                         {91642},
                         {108918},
                         {123698},
                         {139895},
                         {153589},
                         {169239},
                         {188495}},
                        2734 * 75),
                 13);
  EXPECT_EQ(static_cast<uint32_t>(Read(c(), &RipvaneControl::get_cdID)), 0x940aac0du);
  EXPECT_LT(Read(c(), &RipvaneControl::get_cdID), 0);
}

TEST_F(CddbMembersTest, CdIdWithoutAudioTracksReadsNothing) {
  CreateWithTwoDrives();
  GiveHandle(kHandle);
  MarkLog();
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cdID), 0);  // the strict layer takes no TOC read
  // The member returns 0 before the "Alloc memory" step and writes no end line either.
  EXPECT_THAT(LogLinesSinceMark(), ElementsAre("GetCDID Property"));
  // The lock guard differs from the empty table: it reports INVALIDOPERATION and leaves the
  // caller's value alone, whereas a disc without audio tracks yields 0 and no error.
  Access::SetMediaChangeLock(c(), 1);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cdID), 0x5A5A) << "left untouched under the lock";
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(INVALIDOPERATION));
  Access::SetMediaChangeLock(c(), 0);
}

TEST_F(CddbMembersTest, ConstructionHandsTheDefaultsToTheClient) {
  CreateWithTwoDrives();
  // A reference into the state handed to this control, so the changes made further down show
  // through it without fetching the settings again.
  const cddb::CddbSettings& s = cddbState.settings;
  EXPECT_EQ(s.serverHost, ReadText(c(), &RipvaneControl::get_cddbServerAddress));
  EXPECT_FALSE(s.serverHost.empty());
  EXPECT_EQ(s.cgiScript, "/~cddb/cddb.cgi");
  EXPECT_EQ(s.agentName, "KestrinRipvane+1.06");
  // The default address reaches the client already converted: the client's copy has its '@'
  // replaced.
  EXPECT_EQ(s.userEMail.find('@'), std::string::npos);
  EXPECT_EQ(s.httpPort, 80);
  EXPECT_EQ(s.writeBack, 1);

  c().put_cddbUserEMail("some user@host.example");
  // 70 characters lie between the two limits: the control keeps up to 80 and returns the text
  // whole, while the client's copy is cut to 59.
  c().put_cddbAgentName(std::string(70, 'a'));
  c().put_cddbCGIScript("/cgi/lookup");
  // 65616 is 65536 + 80, so a port narrowed to 16 bits on the way would show up as 80.
  c().put_cddbServerHTTPPort(65616);
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_cddbUserEMail), "some user@host.example");
  EXPECT_EQ(ReadText(c(), &RipvaneControl::get_cddbAgentName), std::string(70, 'a'));
  EXPECT_EQ(s.userEMail, "some+user+host.example");
  EXPECT_EQ(s.agentName, std::string(59, 'a'));
  EXPECT_EQ(s.cgiScript, "/cgi/lookup");
  EXPECT_EQ(s.httpPort, 65616);
}

TEST_F(CddbMembersTest, AllFindsADiscOfCdplayerIniWithoutTheNetwork) {
  CreateWithDisc();
  Serve(Entry("[rock 0b012a02]", 2));
  // The section name is the sum of the two start addresses as hex minute, second and frame bytes:
  // 0x000200 + 0x030000 = 0x30200. Track keys count from 0, and the missing key 1 makes track 2
  // read "Track 2".
  profile.SetContents(cddb::kPlayerIniFile,
                      "[30200]\r\nnumtracks=2\r\nartist=Local Artist\r\ntitle=Local Album\r\n"
                      "0=One\r\n");
  MarkLog();
  // The section names no genre, yet "rock" is expected; the empty request list shows that it does
  // not come from the server's entry of the same category.
  EXPECT_EQ(Lookup(ALL), kVariantTrue);
  EXPECT_THAT(QueryEvents(), ElementsAre(QUERY, PROCESSANSWER));
  EXPECT_THAT(server->Requests(), IsEmpty());
  EXPECT_THAT(Results(), ElementsAre("Local Artist", "Local Album", "rock"));
  EXPECT_EQ(Title(1), "One");
  EXPECT_EQ(Title(2), "Track 2");
  EXPECT_THAT(LogLinesSinceMark(),
              ::testing::IsSupersetOf({"Get CDDB Info", "from any availabel"}));
}

TEST_F(CddbMembersTest, AllAsksTheServerForADiscNotInTheFileAndWritesItBack) {
  CreateWithDisc();
  // The category is jazz on purpose: the file does not bring it back, so the genre tells an answer
  // from the server (jazz) from one out of the file (rock).
  Serve(Entry("[jazz 0b012a02]", 2));
  EXPECT_EQ(Lookup(ALL), kVariantTrue);
  // One QUERY for the file, which misses, and one for the server; PROCESSANSWER follows only once
  // a source has the disc. The two requests are the query and the read.
  EXPECT_THAT(QueryEvents(), ElementsAre(QUERY, QUERY, PROCESSANSWER));
  EXPECT_EQ(server->Requests().size(), 2u);
  // Artist and album from the match line, the genre is the category.
  EXPECT_THAT(Results(), ElementsAre("Entry Artist", "Entry Album", "jazz"));
  EXPECT_EQ(Title(2), "Song 2");

  // The next lookup of the disc is answered from the file.
  EXPECT_EQ(Lookup(ALL), kVariantTrue);
  EXPECT_THAT(QueryEvents(), ElementsAre(QUERY, PROCESSANSWER));
  EXPECT_EQ(server->Requests().size(), 2u);
  EXPECT_THAT(Results(), ElementsAre("Entry Artist", "Entry Album", "rock"));
  EXPECT_EQ(Title(1), "Song 1");
  EXPECT_THAT(sinks.ErrorCodes(), IsEmpty());
}

TEST_F(CddbMembersTest, SourcesThatNeverTouchTheNetworkOrTheFile) {
  const struct {
    int32_t source;
    const char* logLine;
    std::vector<int32_t> events;
    // One request in the online case, not two: a query without a match leaves nothing to read.
    size_t requests;
  } cases[] = {
      {CDPLAYERINI, "from cdplayer.ini", {QUERY}, 0},
      {7, "from <default>", {QUERY}, 0},
      // Online only: the file has the disc, the server does not.
      {ONLINEDATABASE, "from on-line database", {QUERY}, 1},
  };
  CreateWithDisc();
  for (const auto& c_ : cases) {
    SCOPED_TRACE(c_.logLine);
    // The server holds the disc but answers NoMatch, so no case can succeed through it, and its
    // request count shows whether it was asked at all.
    Serve(Entry("[rock 0b012a02]", 2), AnswerMode::NoMatch);
    profile.SetContents(cddb::kPlayerIniFile,
                        c_.source == ONLINEDATABASE ? "[30200]\r\nnumtracks=2\r\n" : "");
    // Old results are planted before each lookup; without them, empty results would not prove that
    // a failure clears anything.
    Access::SetCddbResults(c(), "Old", "Old", "old", {"old"});
    MarkLog();
    EXPECT_EQ(Lookup(c_.source), kVariantFalse);
    EXPECT_EQ(QueryEvents(), c_.events);
    EXPECT_EQ(server->Requests().size(), c_.requests);
    EXPECT_THAT(Results(), ElementsAre("", "", "")) << "a failed lookup clears the results";
    EXPECT_EQ(Title(1), "");
    EXPECT_THAT(LogLinesSinceMark(), ::testing::Contains(c_.logLine));
    EXPECT_THAT(sinks.ErrorCodes(), IsEmpty());
    server->Stop();
  }
}

TEST_F(CddbMembersTest, TitlesFillTheirSlotsAndNoneOfAnEarlierDiscStays) {
  // The table gets 99 audio tracks so that every title slot can be selected, while the TOC still
  // lists two, which keeps the identifier at 0b012a02. Each round uses its own title prefix, so a
  // title left over from an earlier one is recognizable.
  CreateWithDisc(kTwoTrackToc, 99);
  Serve(Entry("[rock 0b012a02]", 12));
  EXPECT_EQ(Lookup(ONLINEDATABASE), kVariantTrue);
  EXPECT_EQ(Title(1), "Song 1");
  EXPECT_EQ(Title(12), "Song 12");
  EXPECT_EQ(Title(13), "");

  // 120 titles: the first 99 have slots, the rest are dropped.
  server->Stop();
  Serve(Entry("[rock 0b012a02]", 120, "Long "));
  EXPECT_EQ(Lookup(ONLINEDATABASE), kVariantTrue);
  EXPECT_EQ(Title(99), "Long 99");

  // A disc with fewer titles shows none of the earlier ones.
  server->Stop();
  Serve(Entry("[rock 0b012a02]", 3, "Short "));
  EXPECT_EQ(Lookup(ONLINEDATABASE), kVariantTrue);
  EXPECT_EQ(Title(3), "Short 3");
  EXPECT_EQ(Title(4), "");
  EXPECT_EQ(Title(99), "");
}

TEST_F(CddbMembersTest, TheTimeOutAndThePortReachTheExchange) {
  CreateWithDisc();
  Serve(Entry("[rock 0b012a02]", 2), AnswerMode::Silent);
  // A receive time-out of 2 x (150 / 3) ms ends the wait for a server that never answers.
  c().put_cddbTimeOut(150);
  // An exchange that times out is an ordinary "not found" to the caller.
  EXPECT_EQ(Lookup(ONLINEDATABASE), kVariantFalse);
  // Checked after the lookup because that is when the time-out is handed to the client; setting
  // the property alone does not do it.
  EXPECT_EQ(cddbState.settings.timeOut, 150);
  server->Stop();

  // Port 0 is taken, and no connection to it can be made.
  c().put_cddbServerHTTPPort(0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_cddbServerHTTPPort), 0);
  EXPECT_EQ(Lookup(ONLINEDATABASE), kVariantFalse);
  EXPECT_THAT(sinks.ErrorCodes(), IsEmpty());
}

TEST_F(CddbMembersTest, TheHelloFieldCarriesTheSettingsWithPlusSigns) {
  CreateWithDisc();
  Serve(Entry("[rock 0b012a02]", 2));
  c().put_cddbUserEMail("some user@host.example");
  c().put_cddbAgentName("Test Agent 2");
  c().put_cddbCGIScript("/cgi-bin/cddb.cgi");
  EXPECT_EQ(Lookup(ONLINEDATABASE), kVariantTrue);
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  // 49 is the length of the expected request line including its CR and LF. The script path follows
  // the host directly, and the port does not appear.
  EXPECT_EQ(requests[0].substr(0, 49), "POST http://127.0.0.1/cgi-bin/cddb.cgi HTTP/1.0\r\n");
  // After the identifier come the track count, both start frames and the length in seconds, 300 -
  // 2 = 298, the same figure as 0x12a within the identifier. The '@' and the spaces of the
  // settings arrive as plus signs.
  EXPECT_NE(requests[0].find("\r\n\r\ncmd=cddb+query+0b012a02+2+150+13500+298"
                             "&hello=some+user+host.example+Test+Agent+2&proto=3\r\n"),
            std::string::npos);
  // The category "rock" in the read command is taken from the server's answer to the query.
  EXPECT_NE(requests[1].find("\r\n\r\ncmd=cddb+read+rock+0b012a02"
                             "&hello=some+user+host.example+Test+Agent+2&proto=3\r\n"),
            std::string::npos);
}

TEST_F(CddbMembersTest, SettingsMembersLogTheirLines) {
  CreateWithTwoDrives();
  using R = RipvaneControl;
  // The rows run in order on one control, and a getter's row expects what an earlier row stored:
  // 4000 is still the default time-out, 8080 and "/x" come from the setters before them.
  // Reordering the rows changes the expected lines.
  const struct {
    std::function<void(R&)> call;
    std::vector<std::string> lines;
  } cases[] = {
      {[](R& r) { Read(r, &R::get_cddbTimeOut); },
       {"GetCDDBTimeOut Property", "CDDB TimeOut is: 4000", "GetCDDBTimeOut Property end.", ""}},
      {[](R& r) { r.put_cddbTimeOut(250); },
       {"PutCDDBTimeOut Property. Parameter:  250",
        "New CDDB TimeOut is:", "PutCDDBTimeOut Property end."}},
      {[](R& r) { r.put_cddbServerAddress("127.0.0.1"); },
       {"PutCDDBServerAddress Property...", "127.0.0.1"}},
      {[](R& r) { ReadText(r, &R::get_cddbServerAddress); }, {"GetCDDBServerAdress Property..."}},
      {[](R& r) { r.put_cddbAgentName("Agent"); }, {"PutCDDBAgentName Property...", "Agent"}},
      {[](R& r) { ReadText(r, &R::get_cddbAgentName); }, {"GetCDDBAgentName Property...", "Agent"}},
      {[](R& r) { r.put_cddbServerHTTPPort(8080); },
       {"PutCDDBServerHTTPPort Property...", "New CDDB HTTP Port is: 8080"}},
      {[](R& r) { Read(r, &R::get_cddbServerHTTPPort); },
       {"GetCDDBServerHTTPPort Property", "CDDB HTTP Port is: 8080"}},
      {[](R& r) { r.put_cddbUserEMail("a@b"); }, {"PutCDDBUserEMail Property", "a@b"}},
      {[](R& r) { ReadText(r, &R::get_cddbUserEMail); }, {"GetCDDBUserEMail Property", "a@b"}},
      {[](R& r) { r.put_cddbCGIScript("/x"); }, {"PutCDDBCGIScript Property", "/x"}},
      {[](R& r) { ReadText(r, &R::get_cddbCGIScript); }, {"GetCDDBCGIScript Property", "/x"}},
      {[](R& r) { ReadText(r, &R::get_cddbInfoArtist); }, {"GetCDDBInfoArtist Property"}},
      {[](R& r) { ReadText(r, &R::get_cddbInfoTitle); }, {"GetCDDBInfoTitle Property"}},
  };
  for (const auto& c_ : cases) {
    MarkLog();
    c_.call(c());
    // Whole-list equality, so an additional line or a missing blank one fails as well.
    EXPECT_EQ(LogLinesSinceMark(), c_.lines);
  }
  EXPECT_EQ(cddbState.settings.timeOut, 0) << "the time-out reaches the client with a lookup";
}

}  // namespace
}  // namespace control
