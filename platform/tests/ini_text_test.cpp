// Our own INI reader and writer: what it reads as an entry, and that a write changes one line
// and leaves every other byte of the file as it was.
#include "platform/ini_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::ini {
namespace {

TEST(IniTextTest, WhatReadsAsAnEntry) {
  const std::string text =
      "top=before any section\r\n"
      "[ 30200 ]\r\n"
      "; a comment=not a key\r\n"
      "  Artist  =  Spaced Out  \r\n"
      "quoted=\"  kept blanks  \"\r\n"
      "single='x'\r\n"
      "half=\"open\r\n"
      "no equals sign\r\n"
      "empty=\r\n"
      "dup=first\r\n"
      "dup=second\r\n"
      "[30200]\r\n"
      "late=second section of the same name\r\n"
      "[lf]\n"
      "unix=line feeds\n"
      "[last]\r\n"
      "tail=no line end";
  const struct {
    const char* section;
    const char* key;
    const char* value;  // nullptr: not found
  } cases[] = {
      {"30200", "ARTIST", "Spaced Out"},
      {"30200", "quoted", "  kept blanks  "},
      {"30200", "single", "x"},
      {"30200", "half", "\"open"},
      {"30200", "empty", ""},
      {"30200", "dup", "first"},
      {"30200", "; a comment", nullptr},
      {"30200", "no equals sign", nullptr},
      {"30200", "late", nullptr},  // the first section of a name is the one read
      {"30200", "top", nullptr},
      {"LF", "UNIX", "line feeds"},
      {"last", "tail", "no line end"},
      {"missing", "x", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = Find(text, c.section, c.key);
    if (c.value == nullptr) {
      EXPECT_FALSE(found) << c.section << "/" << c.key;
    } else {
      ASSERT_TRUE(found) << c.section << "/" << c.key;
      EXPECT_EQ(*found, c.value) << c.section << "/" << c.key;
    }
  }
}

TEST(IniTextTest, AWriteChangesOneLineAndNothingElse) {
  const struct {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"new file", "", "30200", "artist", "A", "[30200]\r\nartist=A\r\n"},
      {"replace keeps the key's spelling and the rest",
       "; head\r\n[30200]\r\n  ARTIST = old  \r\nTITLE=t\r\n", "30200", "artist", "new",
       "; head\r\n[30200]\r\nARTIST=new\r\nTITLE=t\r\n"},
      {"new key after the section's last entry, before the blank line",
       "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "A", "z", "3",
       "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
      {"new key in an empty section", "[a]\r\n[b]\r\n", "a", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
      {"new section after a last line without its end", "[a]\r\nx=1", "b", "k", "v",
       "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"new key after a last line without its end", "[a]\r\nx=1", "a", "k", "v",
       "[a]\r\nx=1\r\nk=v\r\n"},
      {"line feeds elsewhere are kept", "[a]\nx=1\n", "a", "x", "2", "[a]\nx=2\r\n"},
      // A lone CR at the end belongs to no line's content: it becomes the line's CR LF.
      {"a last line ending in a lone CR", "[a]\r\nx=1\r", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
      {"a header ending in a lone CR", "[a\r", "a", "k", "v", "[a\r\nk=v\r\n"},
      // A CR or LF would start lines of their own in the file.
      {"CR and LF become blanks", "", "s", "k", "one\r\ntwo\nthree\rfour",
       "[s]\r\nk=one  two three four\r\n"},
      {"in names too", "", "s\r\n", "k\nx", "v", "[s]\r\nk x=v\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(c.before, c.section, c.key, c.value), c.after) << c.name;
  }
}

TEST(IniTextTest, IntegersAsTheProfileCallsReadThem) {
  const struct {
    const char* value;
    int32_t result;
  } cases[] = {{"12", 12}, {" 12 tracks", 12}, {"-3", -3},         {"+4", 4}, {"0x1F", 31},
               {"abc", 0}, {"", 99},           {"4294967295", -1}, {"0x", 0}, {"7e", 7}};
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.value, 99), c.result) << c.value;
}

}  // namespace
}  // namespace platform::ini
