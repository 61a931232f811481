/*
 * Words one track's result from the lookup outcome and the track's agreement. One matching sum, v1
 * or v2, is enough to be accurate, and confidences count only when the disc was found.
 */
#include "tools/ripvane/accuraterip_verdict.h"

namespace ripvane {

bool IsAccurate(LookupOutcome lookup, const TrackAgreement& track) {
  return lookup == LookupOutcome::kFound && (track.confidenceV1 > 0 || track.confidenceV2 > 0);
}

std::string AccurateRipLine(LookupOutcome lookup, const std::string& failure,
                            const TrackAgreement& track) {
  switch (lookup) {
    case LookupOutcome::kNotAsked:
      return {};
    case LookupOutcome::kNotInDatabase:
      return "not in the database";
    case LookupOutcome::kFailed:
      return "AccurateRip lookup failed (" + failure + ")";
    case LookupOutcome::kFound:
      break;
  }
  if (IsAccurate(lookup, track)) {
    // Both sums may match (entries of both kinds); the newer one is named on a tie.
    const bool v2 = track.confidenceV2 >= track.confidenceV1;
    // Confidences of 12 for v1 and 3 for v2 give "confidence 12, v1"; 5 and 5 give "confidence 5,
    // v2".
    return "accurately ripped (confidence " +
           std::to_string(v2 ? track.confidenceV2 : track.confidenceV1) + (v2 ? ", v2)" : ", v1)");
  }
  // A negative count means unknown, so no number is printed.
  if (track.entries < 0) return "not accurate";
  return "not accurate (database has " + std::to_string(track.entries) +
         (track.entries == 1 ? " entry)" : " entries)");
}

}  // namespace ripvane
