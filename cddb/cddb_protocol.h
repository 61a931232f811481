#pragma once
// Reading CDDB answers and writing CDDB requests. Answers are outside input: every reader here
// keeps to the buffer it is given, and a line or field longer than its room is cut.
#include <cstddef>
#include <string>

#include "cddb/cddb_types.h"
#include "cddb/disc_identity.h"

namespace cddb {

// Where the CDDB text of a response starts: after the first blank line when the text begins
// with "HTTP", else at the beginning (also when an HTTP header never ends).
const char* SkipHttpHeader(const char* text);

// Copies the text up to the next CR LF into `line` (at most size - 2 characters, the rest of a
// longer line is dropped) and moves `cursor` past the CR LF. Without a further CR LF the line
// is empty and the cursor moves to the end: text after the last CR LF is never a line.
void ReadResponseLine(const char*& cursor, char* line, size_t size);

// "category discid artist / title": category up to 11 characters and a blank, at most 8
// hexadecimal digits and a blank, the artist up to a "/" (at most 80 characters, one trailing
// blank dropped), the title (at most 79 characters, one trailing CR or LF dropped). `match` is
// changed only when the line is accepted.
bool ParseMatchLine(const char* text, CddbMatch& match);

// The form bodies of the two commands, without URL escaping.
std::string QueryBody(const DiscIdentity& identity, const CddbSettings& settings);
std::string ReadBody(const CddbMatch& match, const CddbSettings& settings);

// The request CddbExchange sends for `body`.
std::string HttpRequest(const CddbSettings& settings, const std::string& cgiPath,
                        const std::string& body);

}  // namespace cddb
