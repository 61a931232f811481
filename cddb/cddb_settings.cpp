/*
 * Applies option changes to the settings and keeps the ring that leads from a disc identifier back
 * to a player key. Text options are cut to their widths before they are stored, and both live in
 * one state object per process that ProcessCddbState hands out.
 */
#include <cstdlib>

#include "cddb/cddb_types.h"

namespace cddb {
namespace {

std::string Cut(const std::string& text, size_t most) {
  return text.size() > most ? text.substr(0, most) : text;
}

// The hello field joins e-mail and agent with "+" and carries no blanks: the user name and host
// of an address become two words. The first character is left as it is.
std::string HelloWords(std::string text) {
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '@' || text[i] == ' ') text[i] = '+';
  }
  return text;
}

}  // namespace

void CddbSetOption(CddbSettings& settings, CddbOption which, const std::string& text) {
  switch (which) {
    case CddbOption::ServerHost:
      settings.serverHost = Cut(text, kServerHostMax);
      break;
    case CddbOption::CgiScript:
      settings.cgiScript = Cut(text, kCgiScriptMax);
      break;
    case CddbOption::UserEMail:
      settings.userEMail = HelloWords(Cut(text, kUserEMailMax));
      break;
    case CddbOption::AgentName:
      settings.agentName = HelloWords(Cut(text, kAgentNameMax));
      break;
    // A numeric option given as text changes nothing, just as a text option given as a number is
    // ignored by the other overload.
    default:
      break;
  }
}

void CddbSetOption(CddbSettings& settings, CddbOption which, int32_t value) {
  switch (which) {
    case CddbOption::HttpPort:
      settings.httpPort = value;
      break;
    case CddbOption::WriteBack:
      settings.writeBack = value;
      break;
    case CddbOption::TimeOut:
      settings.timeOut = value;
      break;
    default:
      break;
  }
}

void DiscIdMap::Remember(uint32_t playerKey, uint32_t discId, int32_t trackCount) {
  if (next_ < 0) slots_.fill(Slot{});
  // Starting from -1, the first store goes to slot 0; after slot 19 the index returns to 0 and
  // overwrites the oldest entry.
  next_ = (next_ + 1) % kSlots;
  slots_[static_cast<size_t>(next_)] = Slot{playerKey, discId, trackCount, true};
}

std::optional<DiscIdMap::Found> DiscIdMap::Lookup(const char* discIdHex) const {
  // Comparing numbers makes letter case and leading zeros irrelevant: "0000ab12" and "AB12" find
  // the same slot.
  const uint32_t id = static_cast<uint32_t>(std::strtoul(discIdHex, nullptr, 16));
  // Once the ring has wrapped, slot order is no longer age order, so an identifier stored twice
  // may be found in its older slot.
  for (const Slot& slot : slots_) {
    if (slot.used && slot.discId == id) return Found{slot.playerKey, slot.trackCount};
  }
  return std::nullopt;
}

CddbState& ProcessCddbState() {
  static CddbState state;
  return state;
}

}  // namespace cddb
