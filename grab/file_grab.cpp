// The grab to file. Every block goes through the block procedure with the file grabs'
// differences; a block read is written as it came (its valid data only: a synchronised block
// brings N - K new sectors), and the loop paces itself to the selected speed. The file is never
// collected in memory: the three blocks are all a grab holds.
#include "grab/file_grab.h"

#include <algorithm>
#include <vector>

#include "platform/mul_div.h"

namespace grab {
namespace {

// The "fmt " record: PCM, 2 channels, 44100 samples/s, 176400 bytes/s, block align 4, 16 bits,
// and the 2-byte extra-size field (0).
constexpr uint8_t kFormatRecord[18] = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                       0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};

class WavFile final : public GrabFile {
 public:
  WavFile(platform::WaveFiles& waves, platform::WaveHandle file) : waves_(waves), file_(file) {}
  ~WavFile() override {
    if (file_ != platform::kNoWave) Close();
  }

  bool WriteHeader() {
    if (!waves_.CreateRiffChunk(file_, "WAVE")) return false;
    ++open_;
    if (!waves_.CreateChunk(file_, "fmt ")) return false;
    ++open_;
    if (waves_.Write(file_, kFormatRecord, sizeof kFormatRecord) !=
        static_cast<int32_t>(sizeof kFormatRecord)) {
      return false;
    }
    if (!waves_.Ascend(file_)) return false;
    --open_;
    if (!waves_.CreateChunk(file_, "data")) return false;
    ++open_;
    return true;
  }

  bool Put(const uint8_t* bytes, uint32_t count) override {
    return waves_.Write(file_, bytes, static_cast<int32_t>(count)) != -1;
  }

  int Close() override {
    if (file_ == platform::kNoWave) return 0;
    // Out of "data", then out of "RIFF": each call is made even when one before it failed.
    int failures = 0;
    for (; open_ > 0; --open_) {
      if (!waves_.Ascend(file_)) ++failures;
    }
    if (!waves_.Close(file_)) ++failures;
    file_ = platform::kNoWave;
    return failures;
  }

 private:
  platform::WaveFiles& waves_;
  platform::WaveHandle file_;
  int open_ = 0;  // chunks created and not yet ascended from
};

class RawFile final : public GrabFile {
 public:
  RawFile(platform::Files& files, platform::FileHandle file) : files_(files), file_(file) {}
  ~RawFile() override { Close(); }

  bool Put(const uint8_t* bytes, uint32_t count) override {
    if (!files_.Write(file_, bytes, count)) {
      // A write that failed half way (a full disk) leaves part of a block: the file ends with
      // the last whole block written instead.
      files_.Truncate(file_, written_);
      return false;
    }
    written_ += count;
    return true;
  }

  int Close() override {
    if (file_ != platform::kNoFile) files_.Close(file_);
    file_ = platform::kNoFile;
    return 0;  // the result of closing is not looked at
  }

 private:
  platform::Files& files_;
  platform::FileHandle file_;
  uint64_t written_ = 0;
};

}  // namespace

std::string GrabFileName(const std::string& baseName, FileKind kind) {
  return baseName + (kind == FileKind::Wav ? ".wav" : ".raw");
}

std::unique_ptr<GrabFile> CreateGrabFile(FileKind kind, const std::string& path,
                                         platform::Files& files, platform::WaveFiles& waves,
                                         FileOpen* result) {
  *result = FileOpen::CannotCreate;
  if (kind == FileKind::Raw) {
    const platform::FileHandle file = files.CreateExclusive(path);
    if (file == platform::kInvalidFile || file == platform::kNoFile) return nullptr;
    *result = FileOpen::Ok;
    return std::make_unique<RawFile>(files, file);
  }
  const platform::WaveHandle file = waves.Create(path);
  if (file == platform::kNoWave) return nullptr;
  auto wav = std::make_unique<WavFile>(waves, file);
  if (!wav->WriteHeader()) {
    // What the header got of its chunks is closed as well as it can be.
    wav->Close();
    *result = FileOpen::HeaderFailed;
    return nullptr;
  }
  *result = FileOpen::Ok;
  return wav;
}

int32_t GrabPercent(uint32_t currentSector, uint32_t firstSector, uint32_t endSector) {
  return platform::MulDiv(static_cast<int32_t>(currentSector - firstSector), 100,
                          static_cast<int32_t>(endSector - firstSector));
}

GrabEnd RunFileGrab(BlockReader& blocks, SampleSink& sink, uint32_t firstSector, uint32_t endSector,
                    bool wholeTrack) {
  const GrabLog& log = blocks.Log();
  GrabHost& host = blocks.Host();
  platform::Clock& clock = blocks.Clock();
  const uint32_t n = blocks.Frames();
  int64_t current = firstSector;
  const int64_t stop = int64_t{endSector} - n;
  const int64_t step = (stop - firstSector) / 100;
  int64_t sinceProgress = 0;
  const auto percent = [&] {
    return GrabPercent(static_cast<uint32_t>(current), firstSector, endSector);
  };
  blocks.coolDownTick = [&] { host.GrabBlock(percent()); };

  // One block at `current`, from its progress event to its pacing; Done to go on.
  const auto block = [&](int64_t shownEnd, const BlockShape& shape) -> GrabEnd {
    log.Num("dwCurrent=", static_cast<int32_t>(current));
    log.Num("dwEnd=", static_cast<int32_t>(shownEnd));
    const uint32_t blockStart = clock.TickCount();
    if (!blocks.SafeModeCheck(nullptr)) return GrabEnd::Cancelled;
    if (sinceProgress >= step) {
      host.GrabBlock(percent());
      if (host.CancelRequested()) return GrabEnd::Cancelled;
      sinceProgress = 0;
    }
    if (blocks.Settings().flushBeforeEveryBlock) blocks.FlushRead();

    const BlockOutcome outcome = blocks.Attempts(static_cast<uint32_t>(current), shape);
    if (outcome == BlockOutcome::Cancelled) return GrabEnd::Cancelled;
    if (outcome == BlockOutcome::Read) {
      const disc::TrackBuffer& read = blocks.readBlock;
      if (uint64_t{read.startOffset} + read.length > read.data.size() ||
          !sink.Put(read.data.data() + read.startOffset, read.length)) {
        return GrabEnd::WriteFailed;
      }
      current += read.frameCount;
      sinceProgress += read.frameCount;
    } else {
      // What the block would have brought: N sectors, or what is left of a whole track.
      const uint32_t lost =
          wholeTrack ? std::min<uint32_t>(n, static_cast<uint32_t>(int64_t{endSector} - current))
                     : n;
      const ErrorResponse response = host.ResponseToUnreadable();
      if (response == ErrorResponse::Stop || response == ErrorResponse::Unknown) {
        return GrabEnd::Stopped;
      }
      if (response == ErrorResponse::Zeros) {
        blocks.ZeroBlock(lost);
        if (!sink.Put(blocks.readBlock.data.data(), blocks.readBlock.length)) {
          return GrabEnd::WriteFailed;
        }
      }
      current += lost;
      sinceProgress += lost;
    }
    blocks.Pace(blockStart);
    return GrabEnd::Done;
  };

  GrabEnd end = GrabEnd::Done;
  if (!wholeTrack) {
    const BlockShape full{n, blocks.Settings().overlapFrames};
    while (current < stop && (end = block(stop, full)) == GrabEnd::Done) {
    }
  } else {
    while (current < int64_t{endSector} &&
           (end = block(endSector, blocks.WholeTrackShape(static_cast<uint32_t>(current),
                                                          endSector))) == GrabEnd::Done) {
    }
  }
  blocks.coolDownTick = nullptr;
  return end;
}

}  // namespace grab
