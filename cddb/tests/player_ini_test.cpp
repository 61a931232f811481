// The cdplayer.ini store over profile files in memory: finding a disc, reading its section as
// entry text, and writing an online entry back.
#include "cddb/player_ini.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cddb/tests/cddb_test_support.h"

namespace cddb {
namespace {

using testing::FakeTocDisc;
using testing::MsfToc;

CddbMatch PlayerIniMatch(const char* section) {
  CddbMatch match;
  std::strcpy(match.category, kPlayerIniCategory);
  std::strcpy(match.discId, section);
  return match;
}

CddbMatch OnlineMatch(const char* discId, const char* artist, const char* title) {
  CddbMatch match;
  std::strcpy(match.category, "rock");
  std::strcpy(match.discId, discId);
  std::strcpy(match.artist, artist);
  std::strcpy(match.title, title);
  return match;
}

class PlayerIniTest : public ::testing::Test {
 protected:
  std::string Read(const char* section, size_t capacity = 2999, bool* ok = nullptr) {
    match = PlayerIniMatch(section);
    std::vector<char> out(capacity + 8, '#');
    const bool read = PlayerIniRead(profile, match, out.data(), capacity);
    if (ok) *ok = read;
    for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << "past the buffer";
    return read ? std::string(out.data()) : "<failed>";
  }
  std::string Value(const std::string& section, const std::string& key) {
    return profile.GetString(kPlayerIniFile, section, key, "<missing>", 256);
  }

  platform::MemoryProfile profile;
  CddbMatch match;
};

TEST_F(PlayerIniTest, FindNeedsANonZeroNumtracksInTheDiscsSection) {
  FakeTocDisc disc;
  disc.toc = MsfToc({{150}, {13500}}, 22500);  // section 30200
  const struct {
    const char* file;
    int count;
  } cases[] = {
      {"", 0},
      {"[30200]\r\nartist=A\r\n", 0},
      {"[30200]\r\nNUMTRACKS=0\r\nTITLE=x\r\n0=y\r\n", 0},
      {"[30201]\r\nNUMTRACKS=2\r\n", 0},
      {"[30200]\r\nnumtracks=2\r\n", 1},
      {"[other]\r\nx=1\r\n\r\n[30200]\r\nNumTracks = 12\r\n", 1},
  };
  for (const auto& c : cases) {
    profile.SetContents(kPlayerIniFile, c.file);
    CddbMatchList list;
    EXPECT_EQ(PlayerIniFind(disc, profile, FakeTocDisc::kHandle, list), c.count) << c.file;
    if (c.count == 1) {
      EXPECT_STREQ(list.matches[0].category, "cdplayerini");
      EXPECT_STREQ(list.matches[0].discId, "30200");
    }
  }
}

TEST_F(PlayerIniTest, ReadTurnsTheSectionIntoEntryText) {
  const std::string artist100(100, 'a');
  const struct {
    const char* name;
    std::string file;
    std::string text;
    std::string artist;
    std::string title;
  } cases[] = {
      {"missing track keys read as Track n",
       "[30200]\r\nNUMTRACKS=2\r\nARTIST=A\r\nTITLE=B\r\n0=X\r\n",
       "DTITLE=A / B\r\nTTITLE0=X\r\nTTITLE1=Track 2\r\n", "A", "B"},
      {"only NUMTRACKS", "[30200]\r\nNUMTRACKS=3\r\n",
       "DTITLE= / \r\nTTITLE0=Track 1\r\nTTITLE1=Track 2\r\nTTITLE2=Track 3\r\n", "", ""},
      {"keys written in lower case", "[30200]\r\nnumtracks=1\r\nartist=x\r\ntitle=y\r\n0=z\r\n",
       "DTITLE=x / y\r\nTTITLE0=z\r\n", "x", "y"},
      {"a long artist keeps 79 characters",
       "[30200]\r\nNUMTRACKS=1\r\nARTIST=" + artist100 + "\r\n",
       "DTITLE=" + std::string(79, 'a') + " / \r\nTTITLE0=Track 1\r\n", std::string(79, 'a'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    profile.SetContents(kPlayerIniFile, c.file);
    EXPECT_EQ(Read("30200"), c.text);
    EXPECT_STREQ(match.category, "rock");
    EXPECT_EQ(match.artist, c.artist);
    EXPECT_EQ(match.title, c.title);
  }
}

TEST_F(PlayerIniTest, ReadFailsForAnAbsentDiscAndLeavesOutWhatDoesNotFit) {
  bool ok = true;
  profile.SetContents(kPlayerIniFile, "[30200]\r\nNUMTRACKS=0\r\n0=x\r\n");
  EXPECT_EQ(Read("30200", 2999, &ok), "<failed>");
  EXPECT_FALSE(ok);

  profile.SetContents(kPlayerIniFile, "[30200]\r\nNUMTRACKS=3\r\nARTIST=Artist\r\n0=one\r\n");
  // "DTITLE=Artist / \r\n" takes 18 characters and goes in only with more room than that; a
  // title goes in while its length + 12 is less than the room left, and the first title that
  // does not stops the text.
  EXPECT_EQ(Read("30200", 18, &ok), "TTITLE0=one\r\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read("30200", 33), "DTITLE=Artist / \r\n");
  EXPECT_EQ(Read("30200", 34), "DTITLE=Artist / \r\nTTITLE0=one\r\n");
  EXPECT_EQ(Read("30200", 1), "");

  // A section that claims thousands of tracks: four-digit indexes need one byte more than the
  // room rule counts on. Room that ends just after such a line is still never overrun.
  profile.SetContents(kPlayerIniFile, "[1]\r\nNUMTRACKS=5000\r\n");
  for (size_t capacity = 20810; capacity < 20830; ++capacity) {
    const std::string text = Read("1", capacity);
    ASSERT_LT(text.size(), capacity);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  }
}

TEST_F(PlayerIniTest, WriteBackGoesToTheSectionOfTheDiscInTheDrive) {
  DiscIdMap ids;
  ids.Remember(0x030200, 0x0b012a02, 12);
  // The server answered an inexact match with an identifier of its own.
  ids.Remember(0x030200, 0x77777777, 12);
  std::string entry = "# xmcd\r\nDISCID=77777777\r\nDTITLE=Not / This\r\n";
  for (int i = 0; i < 12; ++i)
    entry += "TTITLE" + std::to_string(i) + "=Song " + std::to_string(i) + "\r\n";
  entry += "EXTD=\r\nTTITLE=no key\r\nTTITLE\r\nTTITLE5x no equals\r\n.\r\n";
  PlayerIniWrite(profile, ids, OnlineMatch("77777777", "The Artist", "The Album"), entry.c_str());

  EXPECT_EQ(Value("30200", "ARTIST"), "The Artist");
  EXPECT_EQ(Value("30200", "TITLE"), "The Album");
  EXPECT_EQ(Value("30200", "NUMTRACKS"), "12");
  EXPECT_EQ(Value("30200", "11"), "Song 11");
  EXPECT_EQ(Value("30200", ""), "no key");
  EXPECT_EQ(Value("30200", "order"), "0 1 2 3 4 5 6 7 8 9 10 11") << "read back without its blanks";
  EXPECT_NE(profile.Contents(kPlayerIniFile).find("order=0 1 2 3 4 5 6 7 8 9 10 11  \r\n"),
            std::string::npos);

  // Read again, it is what a lookup from the file gives.
  EXPECT_EQ(Read("30200").substr(0, 41), "DTITLE=The Artist / The Album\r\nTTITLE0=So");
}

TEST_F(PlayerIniTest, WriteBackKeepsTheFileSound) {
  DiscIdMap ids;
  ids.Remember(0x1600, 0x1500ac04, 4);
  profile.SetContents(kPlayerIniFile, "[1600]\r\n0=old\r\n7=kept\r\n");
  // A title split over two lines with the same number; CR and LF inside values.
  std::string entry = "TTITLE0=First part\r\nTTITLE0=second part\r\nTTITLE1=a\rb\nc\r\n.\r\n";
  PlayerIniWrite(profile, ids, OnlineMatch("1500ac04", "Art\nist", "Ti\rtle"), entry.c_str());
  EXPECT_EQ(Value("1600", "0"), "second part");
  EXPECT_EQ(Value("1600", "1"), "a b c");
  EXPECT_EQ(Value("1600", "artist"), "Art ist");
  EXPECT_EQ(Value("1600", "title"), "Ti tle");
  EXPECT_EQ(Value("1600", "7"), "kept");
  EXPECT_EQ(Value("1600", "order"), "0 0 1");
  EXPECT_EQ(profile.Contents(kPlayerIniFile),
            "[1600]\r\n0=second part\r\n7=kept\r\nartist=Art ist\r\ntitle=Ti tle\r\n"
            "numtracks=4\r\n1=a b c\r\norder=0 0 1 \r\n");

  // An entry of 99 titles: its order text is longer than 255 characters and kept whole.
  std::string big;
  std::string order;
  for (int i = 0; i < 99; ++i) {
    big += "TTITLE" + std::to_string(i) + "=t\r\n";
    order += std::to_string(i) + " ";
  }
  PlayerIniWrite(profile, ids, OnlineMatch("1500ac04", "a", "b"), big.c_str());
  EXPECT_GT(order.size(), 255u);
  EXPECT_EQ(Value("1600", "order"), order.substr(0, 255)) << "the profile reads 255 of it";
  EXPECT_NE(profile.Contents(kPlayerIniFile).find("order=" + order + "\r\n"), std::string::npos);
}

TEST_F(PlayerIniTest, WriteBackOfAnUnknownIdentifierWritesNothing) {
  DiscIdMap ids;
  PlayerIniWrite(profile, ids, OnlineMatch("00000000", "a", "b"), "TTITLE0=x\r\n");
  ids.Remember(0x1600, 0x1500ac04, 4);
  PlayerIniWrite(profile, ids, OnlineMatch("0b012a02", "a", "b"), "TTITLE0=x\r\n");
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_FALSE(profile.Exists(kPlayerIniFile));
}

}  // namespace
}  // namespace cddb
