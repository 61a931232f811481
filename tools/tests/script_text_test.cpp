// Which engine a file gets, and how its bytes become the text the engine parses.
#include "tools/scripthost/script_text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace scripthost {
namespace {

TEST(EngineForFile, ByExtensionInAnyCase) {
  struct Case {
    const wchar_t* path;
    const wchar_t* engine;
  };
  const Case cases[] = {
      {L"a.vbs", L"VBScript"},      {L"Z:\\dir\\LIST-DRIVES.VBS", L"VBScript"},
      {L"contract.js", L"JScript"}, {L"C:/scripts/x.Js", L"JScript"},
      {L"notes.txt", L""},          {L"a.vbs.txt", L""},
      {L"folder.vbs\\script", L""},  // the dot belongs to a folder, not to the file
      {L"noextension", L""},        {L"", L""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(EngineForFile(cases[i].path), cases[i].engine) << "case " << i;
  }
}

TEST(DecodeScriptBytes, ByteOrderMarksAndPlainText) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {"WScript.Echo 1\r\n", L"WScript.Echo 1\r\n"},
      {"", L""},
      {"\xEF\xBB\xBF"
       "Echo \xC3\xA9",
       L"Echo \u00E9"},
      {"\xEF\xBB\xBF", L""},
      {std::string("\xFF\xFE"
                   "A\0B\0",
                   6),
       L"AB"},
      {std::string("\xFF\xFE"
                   "A\0\xAC\x20",
                   6),
       L"A\u20AC"},
      // An odd byte at the end of a UTF-16 file is no character: it is dropped.
      {std::string("\xFF\xFE"
                   "A\0B",
                   5),
       L"A"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(DecodeScriptBytes(cases[i].bytes), cases[i].text) << "case " << i;
  }
}

}  // namespace
}  // namespace scripthost
