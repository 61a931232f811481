/*
 * Parses a small line-based script into RegistryStatement records and plays them against a
 * registry root. RegisterFromResource loads the script text, has ParseRegistrationScript check and
 * translate all of it, and only then lets RunRegistrationScript touch the registry. Installing
 * runs the statements first to last through Install; removal runs them last to first through
 * Remove. Both stop at the first failure and undo nothing already done.
 */
#include "control/com/registrar.h"

#include <cwctype>

#include "control/com/text_conversion.h"
#include "platform/win32/registry_key.h"

namespace control::com {
namespace {

constexpr int kScriptResource = 102;

HRESULT InvalidScript(int line, int* errorLine) {
  if (errorLine != nullptr) *errorLine = line;
  return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

// A cursor over one script line. It keeps a reference, so the line must outlive the reader.
class LineReader {
 public:
  explicit LineReader(const std::wstring& line) : line_(line) {}
  void SkipBlanks() {
    while (at_ < line_.size() && std::iswspace(line_[at_])) ++at_;
  }
  bool AtEnd() {
    SkipBlanks();
    return at_ >= line_.size();
  }
  // Stops at a blank, = or a quote, leaving that character unread. With nothing before it the word
  // is empty, which the parser rejects for a verb, path or name.
  std::wstring Word() {
    SkipBlanks();
    size_t start = at_;
    while (at_ < line_.size() && !std::iswspace(line_[at_]) && line_[at_] != L'=' &&
           line_[at_] != L'"')
      ++at_;
    return line_.substr(start, at_ - start);
  }
  bool Take(wchar_t c) {
    SkipBlanks();
    if (at_ < line_.size() && line_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // A quoted value; %MODULE% and %% are the only substitutions.
  bool Quoted(const std::wstring& modulePath, std::wstring* value) {
    if (!Take(L'"')) return false;
    value->clear();
    while (at_ < line_.size()) {
      wchar_t c = line_[at_++];
      if (c == L'"') return true;
      if (c != L'%') {
        value->push_back(c);
        continue;
      }
      // With the module at C:\a.dll, "%MODULE%,1" gives C:\a.dll,1 and "100%%" gives 100%. A %
      // without a partner or an unknown name fails the line.
      size_t close = line_.find(L'%', at_);
      if (close == std::wstring::npos) return false;
      std::wstring variable = line_.substr(at_, close - at_);
      at_ = close + 1;
      if (variable.empty()) {
        value->push_back(L'%');
      } else if (variable == L"MODULE") {
        value->append(modulePath);
      } else {
        return false;
      }
    }
    return false;  // no closing quote
  }

 private:
  const std::wstring& line_;
  size_t at_ = 0;
};

bool ValidPath(const std::wstring& path) {
  return !path.empty() && path.front() != L'\\' && path.back() != L'\\' &&
         path.find(L"\\\\") == std::wstring::npos;
}

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

LONG CreateKey(HKEY root, const std::wstring& path, platform::win32::RegistryKey* key) {
  return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_WRITE, nullptr, key->Receive(), nullptr);
}

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and includes the terminator: "abc" is stored as 8 bytes.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Deletes a key with everything below it; a key that is not there is already gone.
LONG DeleteTree(HKEY root, const std::wstring& path) {
  platform::win32::RegistryKey key;
  LONG error = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, key.Receive());
  if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) return error;
  for (;;) {
    wchar_t child[256];
    // The enumeration overwrites length with the name's length, so it is reset each round. 256
    // holds the longest key name, 255 characters, and the terminator.
    DWORD length = 256;
    // The index stays 0 because each round deletes the first child and the next one moves up;
    // counting up would skip keys.
    error = RegEnumKeyExW(key.get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    if (error != ERROR_SUCCESS) return error;
    error = DeleteTree(key.get(), child);
    if (error != ERROR_SUCCESS) return error;
  }
  // The handle is closed first, since a deleted key lingers until its last open handle is gone.
  key.Reset();
  error = RegDeleteKeyW(root, path.c_str());
  return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

HRESULT Install(HKEY root, const RegistryStatement& statement) {
  platform::win32::RegistryKey key;
  // Fresh starts from an empty key; the other kinds keep what an existing key holds, as
  // RegCreateKeyExW opens it unchanged.
  if (statement.kind == RegistryStatement::Kind::Fresh) {
    LONG error = DeleteTree(root, statement.path);
    if (error != ERROR_SUCCESS) return FromWin32(error);
  }
  LONG error = CreateKey(root, statement.path, &key);
  if (error != ERROR_SUCCESS) return FromWin32(error);
  if (!statement.hasValue) return S_OK;
  // A null name addresses the key's default value, which is what Key and Fresh set.
  const wchar_t* name =
      statement.kind == RegistryStatement::Kind::Value ? statement.name.c_str() : nullptr;
  return FromWin32(SetString(key.get(), name, statement.value));
}

HRESULT Remove(HKEY root, const RegistryStatement& statement) {
  switch (statement.kind) {
    case RegistryStatement::Kind::Key:
    case RegistryStatement::Kind::Fresh:
      return FromWin32(DeleteTree(root, statement.path));
    // Neither is removed by itself: a value goes when a Key or Fresh statement deletes its key,
    // and a Keep path stays unless such a statement covers it.
    case RegistryStatement::Kind::Value:
    case RegistryStatement::Kind::Keep:
      break;
  }
  return S_OK;
}

}  // namespace

// On failure the statements before the bad line stay in *statements, so a caller must check the
// result before using them.
HRESULT ParseRegistrationScript(const std::wstring& script, const std::wstring& modulePath,
                                std::vector<RegistryStatement>* statements, int* errorLine) {
  statements->clear();
  size_t start = 0;
  int lineNumber = 0;
  while (start <= script.size()) {
    size_t end = script.find(L'\n', start);
    if (end == std::wstring::npos) end = script.size();
    std::wstring line = script.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == L'\r') line.pop_back();

    LineReader reader(line);
    // A # opens a comment only as the first non-blank character; after a statement it counts as
    // trailing text and fails the line.
    if (reader.AtEnd() || reader.Take(L'#')) continue;

    RegistryStatement statement;
    statement.line = lineNumber;
    std::wstring verb = reader.Word();
    if (verb == L"key") {
      statement.kind = RegistryStatement::Kind::Key;
    } else if (verb == L"fresh") {
      statement.kind = RegistryStatement::Kind::Fresh;
    } else if (verb == L"value") {
      statement.kind = RegistryStatement::Kind::Value;
    } else if (verb == L"keep") {
      statement.kind = RegistryStatement::Kind::Keep;
    } else {
      return InvalidScript(lineNumber, errorLine);
    }
    statement.path = reader.Word();
    if (!ValidPath(statement.path)) return InvalidScript(lineNumber, errorLine);
    if (statement.kind == RegistryStatement::Kind::Value) {
      statement.name = reader.Word();
      if (statement.name.empty()) return InvalidScript(lineNumber, errorLine);
    }
    if (reader.Take(L'=')) {
      if (statement.kind == RegistryStatement::Kind::Keep)
        return InvalidScript(lineNumber, errorLine);
      if (!reader.Quoted(modulePath, &statement.value)) return InvalidScript(lineNumber, errorLine);
      statement.hasValue = true;
    } else if (statement.kind == RegistryStatement::Kind::Value) {
      return InvalidScript(lineNumber, errorLine);
    }
    if (!reader.AtEnd()) return InvalidScript(lineNumber, errorLine);
    statements->push_back(std::move(statement));
  }
  return S_OK;
}

HRESULT RunRegistrationScript(HKEY root, const std::vector<RegistryStatement>& statements,
                              bool install) {
  if (install) {
    for (const RegistryStatement& statement : statements) {
      HRESULT result = Install(root, statement);
      if (FAILED(result)) return result;
    }
    return S_OK;
  }
  // Backwards, so that keys named later in the script, such as children, go before those named
  // earlier.
  for (auto it = statements.rbegin(); it != statements.rend(); ++it) {
    HRESULT result = Remove(root, *it);
    if (FAILED(result)) return result;
  }
  return S_OK;
}

HRESULT RegisterFromResource(HMODULE module, const std::wstring& modulePath, bool install) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kScriptResource), L"REGISTRY");
  if (resource == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  HGLOBAL loaded = LoadResource(module, resource);
  DWORD size = SizeofResource(module, resource);
  const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (bytes == nullptr) return HRESULT_FROM_WIN32(GetLastError());

  std::vector<RegistryStatement> statements;
  HRESULT result =
      ParseRegistrationScript(WideFromAnsi(std::string(bytes, size)), modulePath, &statements);
  if (FAILED(result)) return result;
  return RunRegistrationScript(HKEY_CLASSES_ROOT, statements, install);
}

}  // namespace control::com
