// The registrar against a scratch key of the current user: how scripts parse, what a forward
// run writes, what a backward run takes away, and what fresh and keep lines mean for keys that
// were there before.
#include "control/com/registrar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/registry_key.h"

namespace {

using control::com::ParseRegistrationScript;
using control::com::RegistryStatement;
using control::com::RunRegistrationScript;
using platform::win32::RegistryKey;

// Tests the registration scripts in two stages: parsing text into statements, then running those
// statements against a scratch key. Parse and Run wrap the two calls under test, and Put plants
// entries that a run has to cope with. Tree flattens what is left into sorted lines, so one
// assertion covers both missing and surplus entries. The fixture builds the scratch key anew for
// each test and removes it afterwards, so no test sees the keys of another.
constexpr wchar_t kScratchParent[] = L"Software\\KestrinRipvaneTest";
constexpr wchar_t kScratch[] = L"Software\\KestrinRipvaneTest\\Registrar";
constexpr wchar_t kModule[] = L"C:\\Program Files\\Kestrin\\KestrinRipvane.DLL";
const HRESULT kInvalidScript = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// RegDeleteKeyW refuses a key that still has subkeys, so the children go first, by recursion. A
// key that cannot be opened, for instance because it does not exist, is simply passed over.
void DeleteTree(HKEY root, const std::wstring& path) {
  RegistryKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, key.Receive()) != ERROR_SUCCESS)
    return;
  wchar_t child[256];
  DWORD length = 256;
  // The index stays 0 because deleting a child moves the next one into its place; counting up
  // would skip every second key.
  while (RegEnumKeyExW(key.get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS) {
    DeleteTree(key.get(), child);
    // The call replaced the buffer size with the length of the name it found, which would be too
    // short for a longer name next time.
    length = 256;
  }
  key.Reset();
  RegDeleteKeyW(root, path.c_str());
}

// Every key below `key` as "path", every value as "path name=data" (name @ for the default
// value), sorted, so that a whole tree compares in one assertion.
void Collect(HKEY key, const std::wstring& path, std::vector<std::wstring>* out) {
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    wchar_t data[512] = {};
    // The registry may hold a string without its terminator. Offering one character less than the
    // zeroed buffer has keeps the last one zero, so data always ends.
    DWORD dataSize = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data),
                      &dataSize) != ERROR_SUCCESS)
      break;
    // The default value of a key is the one whose name has length zero.
    const std::wstring shown = nameLength == 0 ? L"@" : name;
    out->push_back(path + L" " + shown + L"=" + (type == REG_SZ ? data : L"<not a string>"));
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    // Keys directly below the start get no leading separator, which keeps the paths as the scripts
    // write them.
    const std::wstring childPath = path.empty() ? name : path + L"\\" + name;
    out->push_back(childPath);
    RegistryKey child;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, child.Receive()) == ERROR_SUCCESS)
      Collect(child.get(), childPath, out);
  }
}

class Registrar : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what a run that was cut short may have left behind.
    DeleteTree(HKEY_CURRENT_USER, kScratch);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              root_.Receive(), nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handle is closed before its key is deleted; a key deleted while open lingers until the
    // last handle goes.
    root_.Reset();
    DeleteTree(HKEY_CURRENT_USER, kScratch);
    // Only goes when no other test keeps keys of its own there.
    RegDeleteKeyW(HKEY_CURRENT_USER, kScratchParent);
  }

  std::vector<RegistryStatement> Parse(const std::wstring& script) {
    std::vector<RegistryStatement> statements;
    int line = 0;
    EXPECT_EQ(ParseRegistrationScript(script, kModule, &statements, &line), S_OK)
        << "line " << line;
    return statements;
  }
  // Parses the script again for each run, so a backward run starts from the same statements as the
  // forward one.
  HRESULT Run(const std::wstring& script, bool install) {
    return RunRegistrationScript(root_.get(), Parse(script), install);
  }
  // Registry writes made by hand, as another program (or an older version) left them.
  void Put(const std::wstring& path, const wchar_t* name, const std::wstring& data) {
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(root_.get(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS);
    // A null name makes only the key, while an empty name writes its default value.
    if (name == nullptr) return;
    // The size is in bytes and includes the terminator, as REG_SZ data requires.
    ASSERT_EQ(RegSetValueExW(key.get(), *name ? name : nullptr, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  std::vector<std::wstring> Tree() {
    std::vector<std::wstring> out;
    Collect(root_.get(), L"", &out);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Lets the tests list what they expect in the order of the script rather than in sorted order.
  static std::vector<std::wstring> Sorted(std::vector<std::wstring> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  RegistryKey root_;
};

TEST_F(Registrar, ParseErrorsNameTheLine) {
  struct Case {
    const char* what;
    const wchar_t* script;
    int line;
  } cases[] = {
      {"unknown verb after a blank and a comment line", L"key A\n\n# note\nadd A\n", 4},
      {"CR LF line ends count like LF", L"key A\r\nkey B\r\nkeep C = \"x\"\r\n", 3},
      {"keep takes no value", L"keep A = \"x\"", 1},
      {"value without a name", L"key A\nvalue A = \"x\"", 2},
      {"value without data", L"value A Name", 1},
      {"unquoted data", L"key A = data", 1},
      {"quote not closed", L"key A = \"data\nkey B", 1},
      {"unknown variable", L"key A = \"%MODULEPATH%\"", 1},
      {"lone percent", L"key A = \"50%\"", 1},
      {"text after the data", L"key A = \"x\" # remark", 1},
      {"a quote inside the data", L"key A = \"say \"hi\"\"", 1},
      {"equals without data", L"key A =", 1},
      {"no path", L"fresh", 1},
      {"path from the root", L"key \\A", 1},
      {"path ending in a separator", L"key A\\", 1},
      {"empty path step", L"key A\\\\B", 1},
      {"data where a value name belongs", L"value A \"x\"", 1},
  };
  for (const Case& c : cases) {
    std::vector<RegistryStatement> statements;
    // Starts at -1 so that a parser which fails without setting the line is caught.
    int line = -1;
    EXPECT_EQ(ParseRegistrationScript(c.script, kModule, &statements, &line), kInvalidScript)
        << c.what;
    EXPECT_EQ(line, c.line) << c.what;
  }
}

TEST_F(Registrar, ParsesEachKindOfLine) {
  const std::vector<RegistryStatement> s = Parse(
      L"# comment\n"
      L"  keep   Top\n"
      L"fresh Top\\Class = \"A Class\"\r\n"
      L"\n"
      L"key Top\\Class\\Bare\n"
      L"value Top\\Class\\Server Threading=\"Apartment\"\n"
      L"key Top\\Class\\Empty = \"\"");
  // Stops here on a wrong count, since the loop below indexes the table of five by the number of
  // statements.
  ASSERT_EQ(s.size(), 5u);
  using Kind = RegistryStatement::Kind;
  struct Want {
    Kind kind;
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* value;
    // Tells a key without data from one with empty data: Bare and Empty both have the value "",
    // but only Empty asks for a default value to be written.
    bool hasValue;
    int line;
  } want[] = {
      {Kind::Keep, L"Top", L"", L"", false, 2},
      {Kind::Fresh, L"Top\\Class", L"", L"A Class", true, 3},
      {Kind::Key, L"Top\\Class\\Bare", L"", L"", false, 5},
      {Kind::Value, L"Top\\Class\\Server", L"Threading", L"Apartment", true, 6},
      {Kind::Key, L"Top\\Class\\Empty", L"", L"", true, 7},
  };
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].kind, want[i].kind) << i;
    EXPECT_EQ(s[i].path, want[i].path) << i;
    EXPECT_EQ(s[i].name, want[i].name) << i;
    EXPECT_EQ(s[i].value, want[i].value) << i;
    EXPECT_EQ(s[i].hasValue, want[i].hasValue) << i;
    EXPECT_EQ(s[i].line, want[i].line) << i;
  }
}

TEST_F(Registrar, SubstitutesTheModulePathAndPercent) {
  const std::wstring module = kModule;
  // Substitution goes from left to right. In %%MODULE%% the first pair is already a plain percent
  // sign, so MODULE stays text. In %MODULE%%MODULE% the second sign closes the first variable and
  // the third opens another, so the two in the middle are no pair.
  struct Case {
    const wchar_t* written;
    std::wstring meant;
  } cases[] = {
      {L"%MODULE%", module},
      {L"%MODULE%, 203", module + L", 203"},
      {L"100%%", L"100%"},
      {L"%%MODULE%%", L"%MODULE%"},
      {L"%MODULE%%MODULE%", module + module},
      {L"a  b\tc", L"a  b\tc"},
  };
  for (const Case& c : cases) {
    std::vector<RegistryStatement> statements;
    const std::wstring script = std::wstring(L"key A = \"") + c.written + L"\"";
    // Leaves out the line argument, which callers that do not need the position may do.
    ASSERT_EQ(ParseRegistrationScript(script, kModule, &statements), S_OK)
        << std::wstring(c.written);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].value, c.meant);
  }
}

// A small script in the shape of the module's own, run forwards and then backwards.
constexpr wchar_t kClassScript[] =
    L"key   Prog = \"A Class\"\n"
    L"key   Prog\\CurVer = \"Prog.1\"\n"
    L"keep  Classes\n"
    L"fresh Classes\\{Class} = \"A Class\"\n"
    L"key   Classes\\{Class}\\Server = \"%MODULE%\"\n"
    L"value Classes\\{Class}\\Server Threading = \"Apartment\"\n"
    L"fresh Classes\\{Class}\\Control\n"
    L"fresh Classes\\{Class}\\Bitmap = \"%MODULE%, 203\"\n"
    L"key   Classes\\{Class}\\Status = \"0\"\n"
    L"key   Classes\\{Class}\\Status\\1 = \"131473\"\n";

// The list holds one line for each key and one for each value. Classes and Control appear without
// a value line, because keep and a bare fresh create a key but write nothing into it.
TEST_F(Registrar, ForwardRunWritesEveryKeyAndValue) {
  ASSERT_EQ(Run(kClassScript, true), S_OK);
  const std::wstring module = kModule;
  EXPECT_EQ(Tree(), Sorted({
                        L"Prog",
                        L"Prog @=A Class",
                        L"Prog\\CurVer",
                        L"Prog\\CurVer @=Prog.1",
                        L"Classes",
                        L"Classes\\{Class}",
                        L"Classes\\{Class} @=A Class",
                        L"Classes\\{Class}\\Server",
                        L"Classes\\{Class}\\Server @=" + module,
                        L"Classes\\{Class}\\Server Threading=Apartment",
                        L"Classes\\{Class}\\Control",
                        L"Classes\\{Class}\\Bitmap",
                        L"Classes\\{Class}\\Bitmap @=" + module + L", 203",
                        L"Classes\\{Class}\\Status",
                        L"Classes\\{Class}\\Status @=0",
                        L"Classes\\{Class}\\Status\\1",
                        L"Classes\\{Class}\\Status\\1 @=131473",
                    }));
}

TEST_F(Registrar, BackwardRunRemovesTheKeysAndSparesKeptOnes) {
  // Put there before the first run, so that the kept parent holds a class that the script knows
  // nothing about and must leave alone.
  Put(L"Classes\\{Other}", L"", L"Another Class");
  ASSERT_EQ(Run(kClassScript, true), S_OK);
  ASSERT_EQ(Run(kClassScript, false), S_OK);
  EXPECT_EQ(Tree(), Sorted({L"Classes", L"Classes\\{Other}", L"Classes\\{Other} @=Another Class"}));
  // Nothing left to remove is no error.
  EXPECT_EQ(Run(kClassScript, false), S_OK);
}

TEST_F(Registrar, FreshKeysDropWhatWasThereAndPlainKeysKeepIt) {
  ASSERT_EQ(Run(kClassScript, true), S_OK);
  // The tree of a first registration serves as the measure for the second one, made over
  // leftovers.
  const std::vector<std::wstring> clean = Tree();
  // Leftovers of an older registration: beneath a fresh key they go, and so does everything
  // below the fresh class key; the ProgID's plain keys merge with what they find.
  Put(L"Classes\\{Class}", L"Stale", L"old");
  // Creates Old and Deeper in one call, so the fresh class key has to remove a whole branch and
  // not just a direct child.
  Put(L"Classes\\{Class}\\Old\\Deeper", L"", L"old");
  Put(L"Classes\\{Class}\\Control\\Old", nullptr, L"");
  Put(L"Prog\\Extra", L"", L"mine");
  ASSERT_EQ(Run(kClassScript, true), S_OK);
  // Stale, Old and Control\Old must be gone again. Only Extra below the plain key Prog survives,
  // as one line for the key and one for its default value.
  std::vector<std::wstring> expected = clean;
  expected.push_back(L"Prog\\Extra");
  expected.push_back(L"Prog\\Extra @=mine");
  EXPECT_EQ(Tree(), Sorted(expected));
}

TEST_F(Registrar, FirstRegistryErrorEndsTheRun) {
  // A key name longer than the registry allows (255 characters) cannot be created.
  const std::wstring tooLong(300, L'x');
  // The long name passes the parser, which Run expects to succeed; the error arises only when the
  // key is created.
  const std::wstring script = L"key First\nkey " + tooLong + L"\nkey Last\n";
  const HRESULT result = Run(script, true);
  EXPECT_TRUE(FAILED(result));
  // The registry's own error code comes back wrapped in an HRESULT, not replaced by a general
  // failure.
  EXPECT_EQ(HRESULT_FACILITY(result), FACILITY_WIN32);
  // What was written before the error stays, as nothing is rolled back, and the statement after it
  // is not run.
  EXPECT_EQ(Tree(), Sorted({L"First"}));
}

}  // namespace
