#pragma once
// The line a user reads for each track after the AccurateRip lookup, from what the lookup and the
// comparison of the track's checksums gave. The same words for `rip` and `verify`.
#include <string>

namespace ripvane {

enum class LookupOutcome {
  kNotAsked,       // --no-accuraterip
  kFound,          // the database has the disc
  kNotInDatabase,  // the server knows no such disc
  kFailed,         // no answer that could be used: the reason is in `failure`
};

struct TrackAgreement {
  int confidenceV1 = 0;  // highest confidence of an entry equal to the track's v1 sum; 0: none
  int confidenceV2 = 0;
  int entries = -1;  // entries the database has for the track; -1: not known
};

bool IsAccurate(LookupOutcome lookup, const TrackAgreement& track);
// "accurately ripped (confidence 12, v2)", "not accurate (database has 3 entries)", "not in the
// database", "AccurateRip lookup failed (why)"; empty when not asked.
std::string AccurateRipLine(LookupOutcome lookup, const std::string& failure,
                            const TrackAgreement& track);

}  // namespace ripvane
