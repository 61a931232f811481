#pragma once
// Text from a CDDB server, as the control passes it on: protocol level 3 says ISO-8859-1, but
// some servers send UTF-8 at any level. What is valid UTF-8 is taken as UTF-8, anything else as
// ISO-8859-1, so that both builds print and name files alike.
#include <string>
#include <string_view>

namespace ripvane {

// True for well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsUtf8(std::string_view bytes);

// The text as UTF-8: itself when it is UTF-8, else each byte as the ISO-8859-1 character.
std::string Utf8FromServerText(std::string_view bytes);

}  // namespace ripvane
