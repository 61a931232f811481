#pragma once
// The CDDB client's records: a candidate entry, the process-wide settings, and the ring that
// traces a CDDB disc identifier back to the cdplayer.ini key of the disc it was asked for.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace cddb {

// One candidate entry. The texts are zero-terminated and cut to their widths.
struct CddbMatch {
  char category[12] = {};  // the server's category, or "cdplayerini"
  char discId[9] = {};     // hexadecimal, as the server wrote it or as the section is named
  char artist[81] = {};
  char title[80] = {};
};

constexpr int kMaxMatches = 5;

struct CddbMatchList {
  std::array<CddbMatch, kMaxMatches> matches{};
  int count = 0;
};

// The category of an entry found in cdplayer.ini.
constexpr const char* kPlayerIniCategory = "cdplayerini";

enum class CddbOption { ServerHost, CgiScript, UserEMail, AgentName, HttpPort, WriteBack, TimeOut };

// The longest text each field keeps.
constexpr size_t kServerHostMax = 254;
constexpr size_t kCgiScriptMax = 79;
constexpr size_t kUserEMailMax = 63;
constexpr size_t kAgentNameMax = 59;

struct CddbSettings {
  std::string serverHost;
  std::string cgiScript;
  std::string userEMail;  // with "@" and blanks after the first character as "+"
  std::string agentName;  // likewise
  int32_t httpPort = 0;   // its low 16 bits are the TCP port
  int32_t writeBack = 0;  // non-zero: online entries are copied into cdplayer.ini
  int32_t timeOut = 0;    // milliseconds; 0 means no network time-out
};

// Copies and cuts a text field (and makes the hello field's substitutions), or sets a number.
void CddbSetOption(CddbSettings& settings, CddbOption which, const std::string& text);
void CddbSetOption(CddbSettings& settings, CddbOption which, int32_t value);

// The ring of the last 20 disc identifiers asked for, with the cdplayer.ini key and track count
// of the disc in the drive at the time. The oldest slot is overwritten.
class DiscIdMap {
 public:
  static constexpr int kSlots = 20;
  struct Found {
    uint32_t playerKey = 0;
    int32_t trackCount = 0;
  };

  void Remember(uint32_t playerKey, uint32_t discId, int32_t trackCount);
  // The first slot, in slot order, that holds the identifier given as hexadecimal text.
  std::optional<Found> Lookup(const char* discIdHex) const;

 private:
  struct Slot {
    uint32_t playerKey = 0;
    uint32_t discId = 0;
    int32_t trackCount = 0;
    bool used = false;  // a slot never stored into matches nothing, not even identifier 0
  };
  std::array<Slot, kSlots> slots_{};
  int next_ = -1;
};

// What all controls of a process share.
struct CddbState {
  CddbSettings settings;
  DiscIdMap discIds;
};

CddbState& ProcessCddbState();

}  // namespace cddb
