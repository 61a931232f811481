// The disc's AccurateRip and MusicBrainz ids, and the lookup of the grabs in the AccurateRip
// database: its settings, the lookup method and the confidence of a track's last grab.
//
// The ids are worked out from the table of contents at every refresh, silently (the refresh's log
// stays as it was). A lookup keeps the disc's entry until the next refresh; a failed one keeps
// nothing of what it received.
#include "cddb/accuraterip_client.h"
#include "cddb/musicbrainz_id.h"
#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "disc/toc.h"

namespace control {
namespace {

// The error a failed lookup reports, by what went wrong.
int32_t LookupError(cddb::AccurateRipFetchResult result) {
  // The lookup method calls this only from its failure branch; the two results that are real
  // answers, found and not in the database, would give NOERRORS.
  switch (result) {
    case cddb::AccurateRipFetchResult::kTimeOut:
      return BUSY;
    case cddb::AccurateRipFetchResult::kConnectFailed:
      return OUTDRIVER;
    case cddb::AccurateRipFetchResult::kHttpError:
      return FORMATNOTSUPPORT;
    case cddb::AccurateRipFetchResult::kBadReply:
      return FORMATFILE;
    case cddb::AccurateRipFetchResult::kFound:
    case cddb::AccurateRipFetchResult::kNotInDatabase:
      break;
  }
  return NOERRORS;
}

}  // namespace

// Empties what belongs to the disc, the grab sums included, since a sum taken from an earlier disc
// must not be compared with the entry of the next one. The server, port and time-out settings stay
// as they are.
void RipvaneControl::ForgetDiscIds() {
  discToc = cddb::DiscTocInfo{};
  accurateRipIds = cddb::AccurateRipIds{};
  musicBrainzDiscId.clear();
  accurateRipState = LookupState::NotLookedUp;
  accurateRipReply = cddb::AccurateRipReply{};
  trackGrabSums.fill(TrackGrabSums{});
}

// Starts from empty values, so a table of contents that DiscTocFromToc refuses leaves no id and no
// lookup result of an earlier disc behind.
void RipvaneControl::ComputeDiscIds() {
  ForgetDiscIds();
  if (!cddb::DiscTocFromToc(toc, &discToc)) return;
  // A failure puts back the empty ids, whose track count of 0 is what the id property and
  // AccurateRipLookup test for. The MusicBrainz id is still worked out, as it needs discToc alone.
  if (!cddb::AccurateRipIdsOf(discToc, &accurateRipIds)) accurateRipIds = cddb::AccurateRipIds{};
  musicBrainzDiscId = cddb::MusicBrainzDiscIdOf(discToc);
}

// A disc without AccurateRip ids gives an empty text, not an error.
void RipvaneControl::get_accurateRipDiscId(std::string* value) {
  Member([&] {
    LogLine("GetAccurateRipDiscId Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = accurateRipIds.trackCount > 0 ? accurateRipIds.Text() : std::string();
    LogLine(*value);
  });
}

void RipvaneControl::get_musicBrainzDiscId(std::string* value) {
  Member([&] {
    LogLine("GetMusicBrainzDiscId Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = musicBrainzDiscId;
    LogLine(*value);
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
    // The text is cut to 80 characters without an error: a name of 100 characters is kept as its
    // first 80, and the log shows what was kept.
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
    // The lookup narrows the port to 16 bits, where 65536 would turn into 0, so the range is
    // enforced here. A refused value leaves the earlier port in place.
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
    // Zero is accepted. A negative value is refused and the earlier time-out stays; the lookup
    // passes the number on as milliseconds.
    if (value < 0) {
      LogLine("Parameter error!");
      ReportError(INVALIDPARAM);
      return;
    }
    accurateRipTimeOut = value;
  });
}

// Gives true only when an entry was found. False covers both a disc that is absent from the
// database, where lastErrorNum stays NOERRORS, and a failed fetch, which reports an error.
void RipvaneControl::AccurateRipLookup(int16_t* pVal) {
  Member([&] {
    LogLine("Method AccurateRipLookup");
    // Nothing is found unless the lookup finds the disc's entry.
    *pVal = kVariantFalse;
    if (!PassGuards(GrabGuard::Refuse)) return;
    lastErrorNum = NOERRORS;
    // Tested before the state is reset and before the server is contacted.
    if (accurateRipIds.trackCount == 0) {
      LogLine("No audio disc: refresh the disc first.");
      ReportError(INVALIDOPERATION);
      return;
    }
    LogLine(accurateRipIds.UrlPath());
    // The earlier answer is dropped before the fetch, so after a failure the state is NotLookedUp
    // and accurateRipConfidence gives -1, not a figure from an older reply.
    accurateRipState = LookupState::NotLookedUp;
    accurateRipReply = cddb::AccurateRipReply{};

    cddb::AccurateRipServerSettings settings;
    settings.server = accurateRipServer;
    settings.port = static_cast<uint16_t>(accurateRipPort);
    settings.timeOutMs = accurateRipTimeOut;
    // The fetch fills a local reply, and only the found case moves it into the member.
    cddb::AccurateRipReply reply;
    std::string detail;
    const cddb::AccurateRipFetchResult result = cddb::FetchAccurateRip(
        platform_.sockets, platform_.clock, settings, accurateRipIds, &reply, &detail);
    switch (result) {
      case cddb::AccurateRipFetchResult::kFound:
        accurateRipReply = std::move(reply);
        accurateRipState = LookupState::Found;
        LogLineNum("AccurateRip entry found. Blocks: ",
                   static_cast<int32_t>(accurateRipReply.blocks.size()));
        *pVal = kVariantTrue;
        return;
      case cddb::AccurateRipFetchResult::kNotInDatabase:
        accurateRipState = LookupState::NotInDatabase;
        LogLine("The disc is not in the AccurateRip database.");
        return;
      default:
        LogLine(std::string("AccurateRip lookup failed: ") +
                cddb::AccurateRipFetchResultName(result) + (detail.empty() ? "" : ": ") + detail);
        ReportError(LookupError(result));
        return;
    }
  });
}

// Gives -1 while no entry is held, whether the disc was not looked up, was not in the database or
// the lookup failed. A refused call leaves *pVal unwritten.
void RipvaneControl::accurateRipConfidence(int32_t track, int32_t version, int32_t* pVal) {
  Member([&] {
    LogLineNum("Method accurateRipConfidence. Parameter track = ", track);
    if (!PassGuards(GrabGuard::None)) return;
    // Must come before track - 1 serves as an index: track 0 would wrap to a huge size_t.
    if (track < 1 || track > trackCount || (version != 1 && version != 2)) {
      LogLine("Parameter error!");
      ReportError(INVALIDPARAM);
      return;
    }
    if (accurateRipState != LookupState::Found) {
      *pVal = -1;
      return;
    }
    const size_t index = static_cast<size_t>(track - 1);
    const TrackGrabSums& sums = trackGrabSums[index];
    // The parameter counts audio tracks, while the entry is addressed through the disc's own
    // numbering. If the first audio track is number 2 on the disc, track 1 gives index 0 and
    // tocTrack 2, which is then mapped to a position in the entry.
    const int tocTrack = disc::TocEntryAt(toc, audioTracks[index].tocIndex).trackNumber;
    const int arTrack = cddb::AccurateRipTrackIndex(discToc, tocTrack);
    // A track not grabbed whole has no sum the database could confirm.
    *pVal = sums.grabbed && arTrack > 0
                ? cddb::AccurateRipConfidence(accurateRipReply, arTrack,
                                              version == 1 ? sums.v1 : sums.v2)
                : 0;
    LogLineNum("Confidence: ", *pVal);
  });
}

}  // namespace control
