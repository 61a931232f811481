#pragma once
// The words and formats of the command-line host: error codes as names, lengths as clock
// times, track lists, and file names made from outside text (CDDB titles).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ripvane {

// The ErrorConstants name of a code ("INVALIDOPERATION"), or "error" for a value outside it.
const char* ErrorName(int32_t code);
// "INVALIDOPERATION, -19": the form every message gives a code in.
std::string ErrorWords(int32_t code);
// The CDDiskType name of a cdType value.
const char* DiscTypeName(int32_t type);

// A length in sectors as mm:ss.ff (frames of 1/75 s): 375 gives "00:05.00".
std::string FormatSectors(int64_t sectors);
// Seconds as m:ss, or "-:--" for a time not known yet.
std::string FormatClock(std::optional<double> seconds);

// "1,3-5" over tracks 1..count: the tracks in the order given, each once. Nothing, with the
// reason, for a malformed list or a track outside the disc.
std::optional<std::vector<int>> ParseTrackList(std::string_view list, int count,
                                               std::string* error);

// Outside text as one file name component that every common file system takes: no path
// separators, no characters that Windows refuses, no control characters, no "..", no trailing
// dots or blanks, no device names; cut to maxBytes without splitting a UTF-8 sequence.
std::string SafeFileComponent(std::string_view text, size_t maxBytes = 120);
// "07 - Title" (the title made safe), or "07" without a title.
std::string TrackFileBase(int track, std::string_view title);

}  // namespace ripvane
