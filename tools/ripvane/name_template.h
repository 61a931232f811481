#pragma once
// File names of tracks from a template: "%N - %t" gives "07 - Title". The fields:
//   %N the track number in two digits, %n without padding, %t the title, %a the artist,
//   %A the album, %% a percent sign.
// Every field, and the name as a whole, goes through the safe-name rules (SafeFileComponent),
// so outside text never makes a path, a device name or a name Windows changes.
#include <optional>
#include <string>
#include <string_view>

namespace ripvane {

struct TrackNameFields {
  int number = 0;
  std::string title, artist, album;
};

// False, with the reason, for an unknown field or a lone '%' at the end.
bool CheckNameTemplate(std::string_view pattern, std::string* error);
// The name for one track (the pattern checked before); the two-digit number when the result
// would be empty.
std::string ExpandNameTemplate(std::string_view pattern, const TrackNameFields& fields);

}  // namespace ripvane
