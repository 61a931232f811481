/*
 * Parses a disc id text into AccurateRip ids, fetches the disc's database entry with them and
 * weighs one track's sums against the reply. The lookup result carries outcome, failure text and
 * reply together. AgreementOf reads the reply only when the outcome is kFound, so the result of a
 * disabled or failed lookup can be passed to it as it is.
 */
#include "tools/ripvane/accuraterip_lookup.h"

#include <cstdio>
#include <cstdlib>

namespace ripvane {

bool ParseAccurateRipIdText(const std::string& text, cddb::AccurateRipIds* ids) {
  unsigned count = 0;
  unsigned id1 = 0, id2 = 0, id3 = 0;
  char tail = 0;
  // Three digits, three groups of eight and three hyphens make 30 characters. Exactly four
  // conversions must succeed: a fifth would mean a character left over. On false, ids is
  // untouched.
  if (text.size() != 30 ||
      std::sscanf(text.c_str(), "%3u-%8x-%8x-%8x%c", &count, &id1, &id2, &id3, &tail) != 4 ||
      count == 0) {
    return false;
  }
  ids->trackCount = static_cast<int>(count);
  ids->id1 = id1;
  ids->id2 = id2;
  ids->id3 = id3;
  return true;
}

DiscLookup LookUpDisc(platform::Sockets& sockets, platform::Clock& clock,
                      const AccurateRipOptions& options, const cddb::AccurateRipIds& ids) {
  DiscLookup lookup;
  if (!options.enabled) return lookup;
  cddb::AccurateRipServerSettings settings;
  if (options.server) settings.server = *options.server;
  if (options.port) settings.port = static_cast<uint16_t>(*options.port);
  if (options.timeOut) settings.timeOutMs = *options.timeOut;
  std::string detail;
  const cddb::AccurateRipFetchResult result =
      cddb::FetchAccurateRip(sockets, clock, settings, ids, &lookup.reply, &detail);
  switch (result) {
    case cddb::AccurateRipFetchResult::kFound:
      lookup.outcome = LookupOutcome::kFound;
      break;
    case cddb::AccurateRipFetchResult::kNotInDatabase:
      lookup.outcome = LookupOutcome::kNotInDatabase;
      break;
    // Any other result is a failure, told by its name and, when there is one, the detail after a
    // colon.
    default:
      lookup.outcome = LookupOutcome::kFailed;
      lookup.failure = cddb::AccurateRipFetchResultName(result);
      if (!detail.empty()) lookup.failure += ": " + detail;
      break;
  }
  return lookup;
}

TrackAgreement AgreementOf(const DiscLookup& lookup, int arTrack, uint32_t v1, uint32_t v2) {
  TrackAgreement agreement;
  if (lookup.outcome != LookupOutcome::kFound) return agreement;
  agreement.confidenceV1 = cddb::AccurateRipConfidence(lookup.reply, arTrack, v1);
  agreement.confidenceV2 = cddb::AccurateRipConfidence(lookup.reply, arTrack, v2);
  agreement.entries = cddb::AccurateRipEntryCount(lookup.reply, arTrack);
  return agreement;
}

}  // namespace ripvane
