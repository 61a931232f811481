// The track reader (OpenTrack, ReadTrack, SeekTrack, CloseTrack) and the grabs to file.
#include "control/control_constants.h"
#include "control/ripvane_control.h"

namespace control {
namespace {

const std::string kSeparator(64, '_');

}  // namespace

// ---- track reader ----

void RipvaneControl::OpenTrack(int32_t trackNum) {
  Member([&] {
    LogLine(kSeparator);
    LogLine("\tMethod OpenTrack:");
    LogLine("");
    lastErrorNum = NOERRORS;
    LogLine("Media State");
    if (!PassGuards(GrabGuard::None)) return;
    LogLine("Status");
    if (grabActive != 0) {
      ReportError(INVALIDOPERATION);
      return;
    }
    LogLine("SCSI Manager");
    LogLine("trackNum");
    if (trackNum < 1 || trackNum > trackCount) {
      ReportError(INVALIDPARAM);
      return;
    }
    // Opening the track comes with the track reader.
  });
}

void RipvaneControl::ReadTrack(int32_t nSamples, std::vector<int16_t>* wavArray) {
  Member([&] {
    LogLine(kSeparator);
    LogLine("\tMethod ReadTrack:");
    LogLine("");
    // Every early exit hands out a new empty array.
    wavArray->clear();
    if (cancelRequested != 0) {
      lastErrorNum = NOERRORS;
      return;
    }
    if (!PassGuards(GrabGuard::None)) return;
    if (!trackOpen || nSamples < 1) {
      lastErrorNum = NOERRORS;
      return;
    }
    // The copy loop comes with the track reader.
  });
}

void RipvaneControl::SeekTrack(int32_t nSamples, int32_t /*origin*/, int32_t* /*currentSamples*/) {
  Member([&] {
    LogLine(kSeparator);
    LogLineNum("\tMethod SeekTrack. Parameter nSamples = ", nSamples);
    LogLine("");
    if (mediaChangeLock != 0 || !trackOpen) {
      ReportError(INVALIDOPERATION);
      return;
    }
    // The seek comes with the track reader.
  });
}

void RipvaneControl::CloseTrack() {
  Member([&] {
    LogLine(kSeparator);
    LogLine("\tMethod CloseTrack:");
    LogLine("");
    if (!trackOpen || mediaChangeLock != 0) {
      ReportError(INVALIDOPERATION);
      return;
    }
    // Closing the track comes with the track reader.
  });
}

// ---- grabs to file ----

void RipvaneControl::GrabTrackToWav(const std::string& /*fileName*/, int32_t* /*pVal*/) {
  Member([&] {
    LogLine("Grab Track To Wav");
    if (!PassGuards(GrabGuard::Refuse)) return;
    // The grab comes with the grab to file.
  });
}

void RipvaneControl::GrabTrackToRaw(const std::string& /*fileName*/, int32_t* /*pVal*/) {
  Member([&] {
    LogLine("Grab Track To Raw");
    if (!PassGuards(GrabGuard::Refuse)) return;
    // The grab comes with the grab to file.
  });
}

void RipvaneControl::CancelGrab() {
  Member([&] {
    LogLine("Cancel Grab!");
    // Accepted only while something reads, and then seen by the loops at their next check.
    if (grabActive != 1 || mediaChangeLock != 0) {
      ReportError(INVALIDOPERATION);
      return;
    }
    cancelRequested = 1;
  });
}

}  // namespace control
