#pragma once
// cdplayer.ini, the local disc database: one section per disc, named by the disc's player key.
// Finding a disc, turning its section into the text an online read gives, and writing an
// online entry back.
#include <cstddef>

#include "cddb/cddb_types.h"
#include "disc/disc_access.h"
#include "platform/profile.h"

namespace cddb {

// A bare name: the profile calls place it (the Windows directory, or the profile folder).
constexpr const char* kPlayerIniFile = "cdplayer.ini";

// Count 0 or 1: match 0 names the disc's section when its NUMTRACKS is not 0.
int PlayerIniFind(disc::DiscAccess& disc, platform::Profile& profile, disc::CdHandle handle,
                  CddbMatchList& list);

// The section named by the match's disc id as DTITLE and TTITLE lines (CR LF each) in `out`,
// zero-terminated; lines that do not fit are left out. Sets the match's category to "rock" and
// its artist and title from the section. Fails when NUMTRACKS is 0 or missing.
bool PlayerIniRead(platform::Profile& profile, CddbMatch& match, char* out, size_t capacity);

// Writes an online entry (the text after its status line) into the section of the disc that
// the identifier was asked for; nothing when the ring does not know the identifier.
void PlayerIniWrite(platform::Profile& profile, const DiscIdMap& discIds, const CddbMatch& match,
                    const char* entryText);

}  // namespace cddb
