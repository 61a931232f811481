// What the disc says about itself besides its samples: the pregaps and hidden audio found from
// the Q sub-channel, the catalogue number, the ISRCs, pre-emphasis and CD-Text.
//
// Nothing here is read at a refresh: each member reads what it needs from the drive the first
// time a host asks, and keeps it for the table of contents it was read with, so that hosts that
// never ask send no command of these. Gap detection reads Q sector by sector and is slow; it
// runs only when DetectGaps is called.
#include <algorithm>

#include "contract/contract_constants.h"
#include "control/ripvane_control.h"
#include "disc/toc.h"
#include "grab/disc_codes.h"

namespace control {

bool RipvaneControl::DiscFactsReady() {
  if (cdHandle == disc::kNoCdHandle || trackCount == 0) {
    LogLine("No audio disc: refresh the disc first.");
    ReportError(INVALIDOPERATION);
    return false;
  }
  if (factsToc != toc) {
    discFacts = DiscFacts{};
    factsToc = toc;
  }
  return true;
}

int RipvaneControl::TocIndexOfTrack(int32_t track) {
  if (track < 1 || track > trackCount || static_cast<size_t>(track) > audioTracks.size()) {
    LogLine("Parameter error!");
    ReportError(INVALIDPARAM);
    return -1;
  }
  return audioTracks[static_cast<size_t>(track - 1)].tocIndex;
}

uint32_t RipvaneControl::HiddenTrackSectors() const {
  if (wholeTrack == 0 || audioTracks.empty() || audioTracks.front().tocIndex != 0) return 0;
  return disc::TocEntryAt(toc, 0).address;
}

void RipvaneControl::DetectGaps(int16_t* pVal) {
  Member([&] {
    LogLine("Method DetectGaps");
    *pVal = kVariantFalse;
    if (!PassGuards(GrabGuard::Refuse)) return;
    lastErrorNum = NOERRORS;
    if (!DiscFactsReady()) return;
    CheckScsiManager();
    discFacts.gaps = grab::DetectGaps(disc_, cdHandle, toc);
    for (size_t i = 0; i < audioTracks.size(); ++i)
      LogLineNum("Pregap of track " + std::to_string(i + 1) + ": ",
                 discFacts.gaps->pregaps[static_cast<size_t>(audioTracks[i].tocIndex)]);
    LogLineNum("Hidden audio before track 1: ", discFacts.gaps->hiddenAudio);
    if (!discFacts.gaps->complete)
      LogLine("Not every gap was found: the drive gave no Q for some sectors.");
    *pVal = discFacts.gaps->complete ? kVariantTrue : kVariantFalse;
  });
}

void RipvaneControl::trackPregap(int32_t track, int32_t* pVal) {
  Member([&] {
    LogLineNum("Method trackPregap. Parameter track = ", track);
    if (!PassGuards(GrabGuard::None)) return;
    const int index = TocIndexOfTrack(track);
    if (index < 0) return;
    // Until DetectGaps has run for this disc no gap is known.
    *pVal =
        factsToc == toc && discFacts.gaps ? discFacts.gaps->pregaps[static_cast<size_t>(index)] : 0;
  });
}

void RipvaneControl::get_hiddenTrackAudio(int32_t* value) {
  Member([&] {
    LogLine("GetHiddenTrackAudio Property");
    if (!PassGuards(GrabGuard::None)) return;
    *value = factsToc == toc && discFacts.gaps ? discFacts.gaps->hiddenAudio : 0;
  });
}

void RipvaneControl::get_discCatalogNumber(std::string* value) {
  Member([&] {
    LogLine("GetDiscCatalogNumber Property");
    if (!PassGuards(GrabGuard::Refuse)) return;
    value->clear();
    if (!DiscFactsReady()) return;
    if (!discFacts.catalog) {
      CheckScsiManager();
      discFacts.catalog = grab::ReadCatalogNumber(disc_, cdHandle);
    }
    *value = *discFacts.catalog;
    LogLine(*value);
  });
}

void RipvaneControl::trackISRC(int32_t track, std::string* pVal) {
  Member([&] {
    LogLineNum("Method trackISRC. Parameter track = ", track);
    if (!PassGuards(GrabGuard::Refuse)) return;
    pVal->clear();
    const int index = TocIndexOfTrack(track);
    if (index < 0 || !DiscFactsReady()) return;
    if (!discFacts.isrcs) {
      CheckScsiManager();
      discFacts.isrcs = grab::ReadIsrcs(disc_, cdHandle, toc);
    }
    if (static_cast<size_t>(index) < discFacts.isrcs->size())
      *pVal = (*discFacts.isrcs)[static_cast<size_t>(index)];
    LogLine(*pVal);
  });
}

void RipvaneControl::trackPreEmphasis(int32_t track, int16_t* pVal) {
  Member([&] {
    LogLineNum("Method trackPreEmphasis. Parameter track = ", track);
    if (!PassGuards(GrabGuard::Refuse)) return;
    *pVal = kVariantFalse;
    const int index = TocIndexOfTrack(track);
    if (index < 0 || !DiscFactsReady()) return;
    constexpr uint8_t kPreEmphasis = 0x01;
    const disc::TocEntry entry = disc::TocEntryAt(toc, index);
    bool emphasis = (entry.adrControl & kPreEmphasis) != 0;
    if (!emphasis) {
      // The TOC's control is all many discs set; the track's own Q frames may say more.
      int control = discFacts.gaps ? discFacts.gaps->qControl[static_cast<size_t>(index)] : -1;
      if (control < 0) {
        const int32_t length = audioTracks[static_cast<size_t>(track - 1)].length;
        const uint32_t into = static_cast<uint32_t>(std::clamp<int32_t>(length - 1, 0, 10));
        CheckScsiManager();
        grab::QReader q(disc_, cdHandle);
        if (const auto c = q.Control(entry.address + into)) control = *c;
      }
      emphasis = control >= 0 && (control & kPreEmphasis) != 0;
    }
    *pVal = emphasis ? kVariantTrue : kVariantFalse;
  });
}

std::string RipvaneControl::CdTextOf(int32_t track, bool title) {
  const int index = track == 0 ? 0 : TocIndexOfTrack(track);
  if (index < 0 || !DiscFactsReady()) return {};
  if (!discFacts.cdText) {
    CheckScsiManager();
    discFacts.cdText = grab::ReadCdText(disc_, cdHandle);
  }
  // CD-Text counts tracks as the TOC numbers them; 0 is the disc.
  const int number = track == 0 ? 0 : disc::TocEntryAt(toc, index).trackNumber;
  return title ? discFacts.cdText->Title(number) : discFacts.cdText->Performer(number);
}

void RipvaneControl::cdTextTitle(int32_t track, std::string* pVal) {
  Member([&] {
    LogLineNum("Method cdTextTitle. Parameter track = ", track);
    if (!PassGuards(GrabGuard::Refuse)) return;
    *pVal = CdTextOf(track, true);
    LogLine(*pVal);
  });
}

void RipvaneControl::cdTextPerformer(int32_t track, std::string* pVal) {
  Member([&] {
    LogLineNum("Method cdTextPerformer. Parameter track = ", track);
    if (!PassGuards(GrabGuard::Refuse)) return;
    *pVal = CdTextOf(track, false);
    LogLine(*pVal);
  });
}

}  // namespace control
