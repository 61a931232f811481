#pragma once
// The files the virtual drive reads by name: drives files, CUE sheets and generated-disc files
// (read whole, as text) and the files they point to. Every path is UTF-8, on every system; the
// system layer (posix/, win32/) opens it by the name the system uses.
#include <cstddef>
#include <filesystem>
#include <string>

namespace sim {

// No drives file, CUE sheet or generated-disc description comes near this; a file larger than
// this is something else (a BIN file, a disk image) named by mistake.
constexpr size_t kMaxTextFileBytes = size_t{1} << 20;

enum class TextFileStatus { Ok, CannotOpen, Folder, NotARegularFile, TooLarge, ReadFailed };

// The whole of a regular file of at most `limit` bytes. Folders, devices, pipes and sockets are
// refused without reading from them (and without waiting for a pipe's writer).
TextFileStatus ReadTextFile(const std::string& path, std::string* bytes,
                            size_t limit = kMaxTextFileBytes);

// What went wrong, for a message: "cannot open drives file x.ini", "x.bin is larger than 1 MiB: not
// a drives file"... `what` names what the file was meant to be.
std::string TextFileProblem(TextFileStatus status, const std::string& path, const std::string& what,
                            size_t limit = kMaxTextFileBytes);

bool IsUtf8(const std::string& bytes);

// A file's bytes as UTF-8 text: a leading byte order mark goes; text that is not valid UTF-8 was
// written in the system's own code page (the ANSI code page on Windows) and is converted from it.
std::string DecodeText(std::string bytes);
// The conversion from the system's code page alone (no change where the system has none).
std::string SystemCodePageToUtf8(const std::string& bytes);

// Paths in and out of std::filesystem without the system's narrow code page in between. A name
// that is not valid UTF-8 is passed on as the system's narrow form.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace sim
