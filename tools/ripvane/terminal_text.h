#pragma once
// Outside text (a server's titles, a drive's names) on the terminal: control characters in it
// would move the cursor, retitle the window or ring the bell, so they are shown escaped.
#include <string>
#include <string_view>

namespace ripvane {

// UTF-8 text with every C0 control, DEL and C1 control written as \xHH (C1 as \u00HH), and
// each byte that is not part of a UTF-8 sequence as \xHH.
std::string TerminalText(std::string_view text);

}  // namespace ripvane
