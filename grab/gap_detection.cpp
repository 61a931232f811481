/*
 * Turns the track numbers in Q frames into pregap lengths, and looks at the samples before the
 * first track. DetectGaps walks the TOC entries in order and puts its questions to QReader, which
 * repeats reads until it can answer, and to AllSilent. A question without an answer comes back as
 * nullopt; for a gap or the silence check this clears the report's complete flag and the walk goes
 * on. A pregap of 0 can therefore also stand for a search that failed.
 */
#include "grab/gap_detection.h"

#include <algorithm>
#include <array>

namespace grab {
namespace {

constexpr uint32_t kSilenceBlockSectors = 25;

std::optional<disc::QFrame> ReadQ(disc::DiscAccess& disc, disc::CdHandle handle, uint32_t lba) {
  std::array<uint8_t, disc::kSubchannelQBytes> reply{};
  if (disc.ReadSubchannelQ(handle, lba, reply.data()) != disc::kCommandComplete)
    return std::nullopt;
  return disc::ParseQFrame(reply.data(), reply.size());
}

}  // namespace

std::optional<disc::QFrame> QReader::Position(uint32_t lba) {
  std::optional<disc::QFrame> first;
  for (int i = 0; i < kQReadsPerVote; ++i) {
    const auto q = ReadQ(disc_, handle_, lba);
    if (!q) continue;
    // A frame of another mode is what the sector holds: asking again gives it again.
    if (q->mode != disc::QFrame::Mode::Position) return std::nullopt;
    // Absolute disc time runs 150 sectors ahead of the LBA: the frame of LBA 0 says 150.
    if (q->absolute != lba + 150) continue;  // the drive's Q of another sector
    // Two agreeing frames end the vote early; a lone good one is returned only after all six
    // tries.
    if (first && first->track == q->track && first->index == q->index) return first;
    if (!first) first = q;
  }
  return first;
}

std::optional<disc::QFrame> QReader::PositionNear(uint32_t lba) {
  if (auto q = Position(lba)) return q;
  // Without this check, lba - 1 would wrap around at sector 0.
  if (lba > 0)
    if (auto q = Position(lba - 1)) return q;
  return Position(lba + 1);
}

std::optional<uint8_t> QReader::Control(uint32_t lba) {
  for (int i = 0; i < kQReadsPerVote; ++i)
    if (const auto q = ReadQ(disc_, handle_, lba)) return q->control;
  return std::nullopt;
}

std::optional<bool> AllSilent(disc::DiscAccess& disc, disc::CdHandle handle, uint32_t sectors) {
  disc::TrackBuffer block = disc::TrackBuffer::WithRoomFor(kSilenceBlockSectors);
  for (uint32_t at = 0; at < sectors; at += kSilenceBlockSectors) {
    // The last block may be shorter: 60 sectors are read as 25, 25 and 10.
    const uint32_t n = std::min(kSilenceBlockSectors, sectors - at);
    // The buffer is reused, so bytes of the block before must not be judged again.
    std::fill(block.data.begin(), block.data.end(), 0);
    block.startSector = at;
    block.frameCount = n;
    block.length = 0;
    block.startOffset = 0;
    if (disc.RunReadCommand(handle, &block) != disc::kCommandComplete) return std::nullopt;
    const size_t from = std::min<size_t>(block.startOffset, block.data.size());
    const size_t to = std::min<size_t>(from + size_t{n} * disc::kSectorBytes, block.data.size());
    if (std::any_of(block.data.begin() + static_cast<std::ptrdiff_t>(from),
                    block.data.begin() + static_cast<std::ptrdiff_t>(to),
                    [](uint8_t b) { return b != 0; }))
      return false;
  }
  return true;
}

GapReport DetectGaps(disc::DiscAccess& disc, disc::CdHandle handle, const disc::CdToc& toc) {
  GapReport report;
  const int entries = disc::TocTrackEntries(toc);
  report.pregaps.assign(static_cast<size_t>(entries), 0);
  report.qControl.assign(static_cast<size_t>(entries), -1);
  QReader q(disc, handle);
  bool complete = true;
  for (int i = 0; i < entries; ++i) {
    const disc::TocEntry entry = disc::TocEntryAt(toc, i);
    if (!entry.IsAudio()) continue;
    const uint32_t start = entry.address;
    const uint32_t next = disc::TocEntryAt(toc, i + 1).address;
    // Guards the unsigned subtraction below. The probe lies 10 sectors into the track, or on its
    // last sector when it is shorter: 5 sectors give start + 4.
    if (next > start)
      if (const auto c = q.Control(start + std::min<uint32_t>(next - start - 1, 10)))
        report.qControl[static_cast<size_t>(i)] = *c;

    if (i == 0) {
      // Everything before the first track is its index 00.
      report.pregaps[0] = static_cast<int32_t>(start);
      if (start > 0) {
        const auto silent = AllSilent(disc, handle, start);
        if (!silent)
          complete = false;
        else if (!*silent)
          report.hiddenAudio = static_cast<int32_t>(start);
      }
      continue;
    }
    const disc::TocEntry previous = disc::TocEntryAt(toc, i - 1);
    // With only one sector between the two starts, start - 1 would be the previous track's own
    // start, leaving nothing to search.
    if (!previous.IsAudio() || start <= previous.address + 1) continue;
    const auto belongs = [&](uint32_t lba) -> std::optional<bool> {  // to this track's area
      const auto f = q.PositionNear(lba);
      if (!f) return std::nullopt;
      return f->track == entry.trackNumber;
    };
    const auto before = belongs(start - 1);
    if (!before) {
      complete = false;
      continue;
    }
    if (!*before) continue;
    // Out of the gap, 150 sectors at a time; the previous track's start is its own for sure.
    uint32_t inGap = start - 1, outside = previous.address;
    bool lost = false;
    for (uint32_t at = inGap; at > previous.address;) {
      // Compared by adding, since subtracting first could wrap below zero near the start of the
      // disc.
      at = at > previous.address + kGapStepSectors ? at - kGapStepSectors : previous.address;
      const auto b = belongs(at);
      if (!b) {
        lost = true;
        break;
      }
      if (!*b) {
        outside = at;
        break;
      }
      inGap = at;
    }
    // inGap is the lowest sector known to be in the gap, outside one taken to lie before it. For a
    // start of 10000 and a gap of 200, the steps leave 9849 and 9699; halving ends at 9800 and
    // 9799, and 10000 - 9800 gives 200.
    while (!lost && inGap - outside > 1) {
      const uint32_t mid = outside + (inGap - outside) / 2;
      const auto b = belongs(mid);
      if (!b)
        lost = true;
      else if (*b)
        inGap = mid;
      else
        outside = mid;
    }
    // A half-finished search would give a wrong length, so the pregap stays 0.
    if (lost) {
      complete = false;
      continue;
    }
    report.pregaps[static_cast<size_t>(i)] = static_cast<int32_t>(start - inGap);
  }
  report.complete = complete;
  return report;
}

}  // namespace grab
