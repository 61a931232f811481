// Disc identity (cdType, cdID) and the CDDB members: settings, results and the lookup method.
#include <cstring>
#include <vector>

#include "cddb/cddb_protocol.h"
#include "cddb/disc_identity.h"
#include "contract/contract_constants.h"
#include "control/ripvane_control.h"

namespace control {
namespace {

// The control's copies hold at most 80 characters; longer texts are cut, not refused.
constexpr size_t kCddbTextMax = 80;

// The entry text of a lookup, and the room of each of its lines when the titles are taken.
constexpr size_t kAnswerBytes = 3000;
constexpr size_t kAnswerLineRoom = 254;

struct TypeName {
  CDDiskType type;
  const char* name;
};

// cdType from the disc layout code and the number of audio tracks: up to 50 audio tracks in
// one all-audio session count as an audio disc.
TypeName ClassifyType(int32_t layoutCode, int32_t audioTracks) {
  const TypeName red{REDBOOK, "REDBOOK"};
  const TypeName blue{BLUEBOOK, "BLUEBOOK"};
  const TypeName yellow{YELLOWBOOK, "YELLOWBOOK"};
  const TypeName orange{ORANGEBOOK, "ORANGEBOOK"};
  const TypeName none{UNRECOGNIZED, "UNRECOGNIZED"};
  switch (layoutCode) {
    case 0:
      return audioTracks == 0 ? yellow : none;
    case 1:
      return audioTracks <= 50 ? red : blue;
    case 2:
      return audioTracks == 0 ? yellow : blue;
    case 3:
    case 5:
      return audioTracks == 0 ? orange : blue;
    default:
      return none;
  }
}

}  // namespace

std::string RipvaneControl::KeepCddbText(const std::string& text) {
  return text.size() > kCddbTextMax ? text.substr(0, kCddbTextMax) : text;
}

void RipvaneControl::get_cdType(int32_t* value) {
  Member([&] {
    LogLine("GetCDType Property");
    if (!PassGuards(GrabGuard::None)) return;
    if (mediaState == NoMedia) {
      *value = UNRECOGNIZED;
      LogLine("No Media! GetCDType Property end.");
      LogLine("");
      return;
    }
    const TypeName result = ClassifyType(discLayoutCode, trackCount);
    *value = result.type;
    LogLine(result.name);
    LogLine("GetCDType Property end.");
    LogLine("");
  });
}

void RipvaneControl::get_cdID(int32_t* value) {
  Member([&] {
    LogLine("GetCDID Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = 0;
    if (scsiManagerLoaded == 0) {
      LogLine("No SCSI Manager! Exit Property.");
      ReportError(ASPIDRIVER);
      return;
    }
    if (cdHandle == disc::kNoCdHandle) {
      LogLine("CD Handle is NULL!. Exit Property.");
      return;
    }
    if (trackCount == 0) return;
    LogLine("Alloc memory");
    auto identity = std::make_unique<cddb::DiscIdentity>();
    // A handle that is not open leaves the record zero-filled: the identifier is then 0.
    cddb::ComputeDiscIdentity(disc_, cdHandle, *identity);
    *value = (*identity)[0];
    LogLineNum("Disk Identifer is ", *value);
    LogLine("Free memory");
    LogLine("GetCDID Property end.");
    LogLine("");
  });
}

// ---- settings ----

void RipvaneControl::get_cddbTimeOut(int32_t* value) {
  Member([&] {
    LogLine("GetCDDBTimeOut Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = cddbTimeOut;
    LogLineNum("CDDB TimeOut is:", cddbTimeOut);
    LogLine("GetCDDBTimeOut Property end.");
    LogLine("");
  });
}

void RipvaneControl::put_cddbTimeOut(int32_t value) {
  Member([&] {
    LogLineNum("PutCDDBTimeOut Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::None)) return;
    if (value < 0) {
      // Reported by the event alone: LastErrorNum keeps its value, and so does the setting.
      FireError(INVALIDPARAM);
      return;
    }
    // The client takes the time-out with each lookup.
    cddbTimeOut = value;
    LogLine("New CDDB TimeOut is:");
    LogLine("PutCDDBTimeOut Property end.");
  });
}

void RipvaneControl::get_cddbServerAddress(std::string* value) {
  Member([&] {
    LogLine("GetCDDBServerAdress Property...");
    if (!PassGuards(GrabGuard::None)) return;
    *value = cddbServerAddress;
  });
}

void RipvaneControl::put_cddbServerAddress(const std::string& value) {
  Member([&] {
    LogLine("PutCDDBServerAddress Property...");
    if (!PassGuards(GrabGuard::None)) return;
    cddbServerAddress = KeepCddbText(value);
    LogLine(cddbServerAddress);
    cddbClient.SetOption(cddb::CddbOption::ServerHost, cddbServerAddress);
  });
}

void RipvaneControl::get_cddbAgentName(std::string* value) {
  Member([&] {
    LogLine("GetCDDBAgentName Property...");
    if (!PassGuards(GrabGuard::None)) return;
    *value = cddbAgentName;
    LogLine(cddbAgentName);
  });
}

void RipvaneControl::put_cddbAgentName(const std::string& value) {
  Member([&] {
    LogLine("PutCDDBAgentName Property...");
    if (!PassGuards(GrabGuard::None)) return;
    cddbAgentName = KeepCddbText(value);
    LogLine(cddbAgentName);
    cddbClient.SetOption(cddb::CddbOption::AgentName, cddbAgentName);
  });
}

void RipvaneControl::get_cddbServerHTTPPort(int32_t* value) {
  Member([&] {
    LogLine("GetCDDBServerHTTPPort Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = cddbServerHTTPPort;
    LogLineNum("CDDB HTTP Port is:", cddbServerHTTPPort);
  });
}

void RipvaneControl::put_cddbServerHTTPPort(int32_t value) {
  Member([&] {
    LogLine("PutCDDBServerHTTPPort Property...");
    if (!PassGuards(GrabGuard::None)) return;
    // Any port is taken; the client has it before the field does.
    cddbClient.SetOption(cddb::CddbOption::HttpPort, value);
    cddbServerHTTPPort = value;
    LogLineNum("New CDDB HTTP Port is:", cddbServerHTTPPort);
  });
}

void RipvaneControl::get_cddbUserEMail(std::string* value) {
  Member([&] {
    LogLine("GetCDDBUserEMail Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = cddbUserEMail;
    LogLine(cddbUserEMail);
  });
}

void RipvaneControl::put_cddbUserEMail(const std::string& value) {
  Member([&] {
    LogLine("PutCDDBUserEMail Property");
    if (!PassGuards(GrabGuard::None)) return;
    cddbUserEMail = KeepCddbText(value);
    LogLine(cddbUserEMail);
    cddbClient.SetOption(cddb::CddbOption::UserEMail, cddbUserEMail);
  });
}

void RipvaneControl::get_cddbCGIScript(std::string* value) {
  Member([&] {
    LogLine("GetCDDBCGIScript Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = cddbCGIScript;
    LogLine(cddbCGIScript);
  });
}

void RipvaneControl::put_cddbCGIScript(const std::string& value) {
  Member([&] {
    LogLine("PutCDDBCGIScript Property");
    if (!PassGuards(GrabGuard::None)) return;
    cddbCGIScript = KeepCddbText(value);
    LogLine(cddbCGIScript);
    cddbClient.SetOption(cddb::CddbOption::CgiScript, cddbCGIScript);
  });
}

// ---- results: empty until a lookup has succeeded ----

void RipvaneControl::get_cddbInfoArtist(std::string* value) {
  Member([&] {
    LogLine("GetCDDBInfoArtist Property");
    if (!PassGuards(GrabGuard::None)) return;
    if (cddbResultsValid == 0) {
      value->clear();
      return;
    }
    *value = cddbInfoArtist;
    LogLine(cddbInfoArtist);
  });
}

void RipvaneControl::get_cddbInfoAlbum(std::string* value) {
  Member([&] {
    LogLine("GetCDDBInfoAlbum Property");
    if (!PassGuards(GrabGuard::None)) return;
    if (cddbResultsValid == 0) {
      value->clear();
      return;
    }
    *value = cddbInfoAlbum;
    LogLine(cddbInfoAlbum);
  });
}

void RipvaneControl::get_cddbInfoGenre(std::string* value) {
  Member([&] {
    LogLine("GetCDDBInfoGenre Property");
    if (!PassGuards(GrabGuard::None)) return;
    if (cddbResultsValid == 0) {
      value->clear();
      return;
    }
    *value = cddbInfoGenre;
    LogLine(cddbInfoGenre);
  });
}

void RipvaneControl::get_cddbInfoTitle(std::string* value) {
  Member([&] {
    LogLine("GetCDDBInfoTitle Property");
    if (!PassGuards(GrabGuard::None)) return;
    const size_t slot = static_cast<size_t>(trackIndex);
    if (cddbResultsValid == 0 || slot >= cddbTrackTitles.size()) {
      value->clear();
      return;
    }
    *value = cddbTrackTitles[slot];
    LogLine(*value);
  });
}

void RipvaneControl::GetCDDBInfo(int32_t source, int16_t* pVal) {
  Member([&] {
    LogLine("Get CDDB Info");
    // Nothing is found unless a lookup succeeds.
    *pVal = kVariantFalse;
    if (mediaChangeLock != 0) {
      ReportError(INVALIDOPERATION);
      return;
    }
    if (scsiManagerLoaded == 0) {
      ReportError(ASPIDRIVER);
      return;
    }
    if (cdHandle == disc::kNoCdHandle) {
      ReportError(INVALIDOPERATION);
      return;
    }
    switch (source) {
      case ALL:
        cddbLookupOnline = 0;
        LogLine("from any availabel");
        break;
      case ONLINEDATABASE:
        cddbLookupOnline = 1;
        LogLine("from on-line database");
        break;
      case CDPLAYERINI:
        cddbLookupOnline = 0;
        LogLine("from cdplayer.ini");
        break;
      default:
        cddbLookupOnline = 0;
        LogLine("from <default>");
        break;
    }

    // ALL asks cdplayer.ini first and the server only when the disc is not there.
    cddb::CddbMatchList list;
    std::vector<char> answer(kAnswerBytes, '\0');
    for (;;) {
      list = cddb::CddbMatchList{};
      FireCDDBQueryStatus(QUERY);
      const cddb::CddbSource from =
          cddbLookupOnline != 0 ? cddb::CddbSource::Online : cddb::CddbSource::Local;
      bool read = false;
      if (cddbClient.Query(cdHandle, list, from, cddbTimeOut) && list.count > 0) {
        FireCDDBQueryStatus(PROCESSANSWER);
        read = cddbClient.Read(list.matches[0], answer.data(), kAnswerBytes - 1);
      }
      if (read) break;
      if (source == ALL && cddbLookupOnline == 0) {
        cddbLookupOnline = 1;
        continue;
      }
      cddbResultsValid = 0;
      return;
    }

    // Artist and album come from the match, never from the entry's DTITLE line. Every title
    // slot is emptied first, so that none of an earlier disc's titles shows for this one.
    cddbResultsValid = 0;
    const cddb::CddbMatch& match = list.matches[0];
    cddbInfoArtist = match.artist;
    cddbInfoAlbum = match.title;
    cddbInfoGenre = match.category;
    for (auto& title : cddbTrackTitles) title.clear();
    size_t slot = 0;
    char line[kAnswerLineRoom];
    const char* cursor = answer.data();
    while (*cursor != '\0') {
      cddb::ReadResponseLine(cursor, line, sizeof line);
      if (std::strncmp(line, "TTITLE", 6) != 0) continue;
      // Entries past the 99th title have no slot.
      if (slot >= cddbTrackTitles.size()) continue;
      // The title follows the "=" after a one- or two-digit track number.
      const size_t length = std::strlen(line);
      size_t start = 8;
      if (length > 8 && line[8] == '=') start = 9;
      cddbTrackTitles[slot++] = start < length ? std::string(line + start) : std::string();
    }
    cddbResultsValid = 1;
    *pVal = kVariantTrue;
  });
}

}  // namespace control
