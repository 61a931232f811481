#pragma once
// Which engine runs a file, and the file's text as the engine wants it (UTF-16).
#include <string>

namespace scripthost {

// "VBScript" for .vbs, "JScript" for .js (any case); empty for anything else.
std::wstring EngineForFile(const std::wstring& path);

// Decodes a script file: UTF-16 LE and UTF-8 by their byte-order marks, otherwise the ANSI
// code page, as script files of this platform are usually written. False with `error` set
// when the file cannot be read.
bool ReadScriptFile(const std::wstring& path, std::wstring* text, std::wstring* error);

// The decoding alone, for bytes already in memory.
std::wstring DecodeScriptBytes(const std::string& bytes);

}  // namespace scripthost
