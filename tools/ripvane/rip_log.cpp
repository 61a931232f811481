#include "tools/ripvane/rip_log.h"

#include <cinttypes>
#include <cstdio>

#include "tools/ripvane/text.h"

namespace ripvane {
namespace {

std::string Hex(const std::optional<uint32_t>& value) {
  if (!value) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIX32, *value);
  return text;
}

// One "name: value" line. Values may be outside text (CDDB artist and album, file names from
// titles): a line break or other control character in one would start a line of its own that
// a reader could take for the rip's, so they become blanks.
void Line(std::string* out, const std::string& name, const std::string& value) {
  std::string kept = value.empty() ? "-" : value;
  for (char& c : kept) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  *out += name + ": " + kept + "\n";
}

}  // namespace

std::string RipLogText(const RipLog& log) {
  std::string out;
  out += log.program + " " + log.version + " rip log\n\n";
  Line(&out, "drive", log.drive.vendor + " " + log.drive.product + " " + log.drive.revision);
  Line(&out, "drive address", log.drive.address);
  Line(&out, "read offset", std::to_string(log.readOffset) + " samples (" + log.offsetSource + ")");
  Line(&out, "overread", log.overread ? "yes" : "no");
  Line(&out, "whole tracks", log.wholeTracks ? "yes" : "no (whole blocks only)");
  Line(&out, "preset", log.preset);
  Line(&out, "settings", log.settings);
  Line(&out, "CDDB disc id", log.cddbId);
  Line(&out, "AccurateRip disc id", log.accurateRipId);
  Line(&out, "MusicBrainz disc id", log.musicBrainzId);
  if (!log.artist.empty() || !log.album.empty()) {
    Line(&out, "artist", log.artist);
    Line(&out, "album", log.album);
  }
  for (const RipLogTrack& t : log.tracks) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", t.number);
    out += std::string("\ntrack ") + number + "\n";
    Line(&out, "  file", t.file);
    Line(&out, "  length",
         FormatSectors(t.sectors) + " (" + std::to_string(t.sectors) + " sectors)");
    Line(&out, "  retries", std::to_string(t.retries));
    Line(&out, "  blocks given up", t.givenUp);
    if (!t.pass.empty()) Line(&out, "  pass", t.pass);
    Line(&out, "  CRC32 test", Hex(t.crcTest));
    Line(&out, "  CRC32 copy", Hex(t.crcCopy));
    Line(&out, "  AccurateRip v1", Hex(t.accurateRipV1));
    Line(&out, "  AccurateRip v2", Hex(t.accurateRipV2));
    Line(&out, "  AccurateRip", t.accurateRip);
  }
  out += "\n";
  for (const std::string& line : log.summary) out += line + "\n";
  return out;
}

}  // namespace ripvane
