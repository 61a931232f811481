#pragma once
// The CLI's own look at the database entry of a disc: whether the disc is there, how many
// entries each track has, and the entries' 450-frame sums that `offset` searches for. `rip`
// takes the confidences of its grabs from the control; `verify`, which has no control, and
// `offset` compare against this reply themselves.
#include <cstdint>
#include <optional>
#include <string>

#include "cddb/accuraterip_client.h"
#include "cddb/accuraterip_ids.h"
#include "cddb/accuraterip_reply.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "tools/ripvane/accuraterip_verdict.h"

namespace ripvane {

struct AccurateRipOptions {
  bool enabled = true;   // --no-accuraterip turns it off
  bool require = false;  // --require-accurate: a track not accurate fails the rip
  std::optional<std::string> server;
  std::optional<int32_t> port;
  std::optional<int32_t> timeOut;  // milliseconds
};

// "NNN-xxxxxxxx-xxxxxxxx-xxxxxxxx" as the control's accurateRipDiscId gives it.
bool ParseAccurateRipIdText(const std::string& text, cddb::AccurateRipIds* ids);

struct DiscLookup {
  LookupOutcome outcome = LookupOutcome::kNotAsked;
  std::string failure;  // why, for kFailed
  cddb::AccurateRipReply reply;
};

DiscLookup LookUpDisc(platform::Sockets& sockets, platform::Clock& clock,
                      const AccurateRipOptions& options, const cddb::AccurateRipIds& ids);

// The agreement of one track's sums with the reply (arTrack 1-based among the counted tracks).
TrackAgreement AgreementOf(const DiscLookup& lookup, int arTrack, uint32_t v1, uint32_t v2);

}  // namespace ripvane
