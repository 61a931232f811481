// The disc's AccurateRip and MusicBrainz ids, and the lookup of the grabs in the AccurateRip
// database: its settings, the lookup method and the confidence of a track's last grab.
#include "control/control_constants.h"
#include "control/ripvane_control.h"

namespace control {

void RipvaneControl::get_accurateRipDiscId(std::string* value) {
  Member([&] {
    LogLine("GetAccurateRipDiscId Property");
    if (!PassGuards(GrabGuard::None)) return;
    value->clear();
  });
}

void RipvaneControl::get_musicBrainzDiscId(std::string* value) {
  Member([&] {
    LogLine("GetMusicBrainzDiscId Property");
    if (!PassGuards(GrabGuard::None)) return;
    value->clear();
  });
}

void RipvaneControl::get_accurateRipServer(std::string* value) {
  Member([&] {
    LogLine("GetAccurateRipServer Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = accurateRipServer;
  });
}

void RipvaneControl::put_accurateRipServer(const std::string& value) {
  Member([&] {
    LogLine("PutAccurateRipServer Property");
    if (!PassGuards(GrabGuard::None)) return;
    accurateRipServer = KeepCddbText(value);
    LogLine(accurateRipServer);
  });
}

void RipvaneControl::get_accurateRipPort(int32_t* value) {
  Member([&] {
    LogLine("GetAccurateRipPort Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = accurateRipPort;
  });
}

void RipvaneControl::put_accurateRipPort(int32_t value) {
  Member([&] {
    LogLineNum("PutAccurateRipPort Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::None)) return;
    if (value < 1 || value > 65535) {
      LogLine("Parameter error!");
      ReportError(INVALIDPARAM);
      return;
    }
    accurateRipPort = value;
  });
}

void RipvaneControl::get_accurateRipTimeOut(int32_t* value) {
  Member([&] {
    LogLine("GetAccurateRipTimeOut Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = accurateRipTimeOut;
  });
}

void RipvaneControl::put_accurateRipTimeOut(int32_t value) {
  Member([&] {
    LogLineNum("PutAccurateRipTimeOut Property. Parameter: ", value);
    if (!PassGuards(GrabGuard::None)) return;
    if (value < 0) {
      LogLine("Parameter error!");
      ReportError(INVALIDPARAM);
      return;
    }
    accurateRipTimeOut = value;
  });
}

void RipvaneControl::AccurateRipLookup(int16_t* pVal) {
  Member([&] {
    LogLine("Method AccurateRipLookup");
    *pVal = kVariantFalse;
    if (!PassGuards(GrabGuard::Refuse)) return;
    ReportError(INVALIDOPERATION);
  });
}

void RipvaneControl::accurateRipConfidence(int32_t track, int32_t version, int32_t* pVal) {
  Member([&] {
    LogLine("Method accurateRipConfidence");
    if (!PassGuards(GrabGuard::None)) return;
    if (track < 1 || track > trackCount || (version != 1 && version != 2)) {
      LogLine("Parameter error!");
      ReportError(INVALIDPARAM);
      return;
    }
    *pVal = -1;
  });
}

}  // namespace control
