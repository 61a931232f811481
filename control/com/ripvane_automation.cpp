// IRipvane and IRipvane2: each member converts its arguments once and hands the call to the core.
// Members return S_OK on every path the core can take (failures travel through LastErrorNum and the
// Error event); only a missing out pointer or an exception stops a call at this boundary.
//
// Every member reaches the core through Core(), which holds the object until the member is
// over: any member may fire Error, and a handler may release the host's last reference.
#include <cstring>
#include <string>
#include <vector>

#include "control/com/com_toolkit.h"
#include "control/com/ripvane_object.h"
#include "control/com/text_conversion.h"
#include "control/ripvane_control.h"

namespace control::com {
namespace {

using Control = control::RipvaneControl;

// A getter of the core leaves its out-value alone when it fails (the media-change lock, for
// one). An [out] value of a call that returns S_OK is always written, so the core starts from
// 0: a refused getter hands the caller 0, never whatever its variable held before.
template <class Out, class Core>
HRESULT GetNumber(Control& core, void (Control::*getter)(Core*), Out* out) {
  // Checked before the getter runs, so a null pointer costs no call into the core and fires no
  // event.
  if (out == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Core is the template parameter here, the value type deduced from the getter, not the member
    // function Core(). The cast gives an enum getter a zero as well as an integer one.
    Core value = static_cast<Core>(0);
    (core.*getter)(&value);
    *out = static_cast<Out>(value);
    return S_OK;
  });
}

// In comes from the host's value and Core from the setter's parameter, both deduced, so one
// template serves LONG, VARIANT_BOOL and enum properties. The cast between them checks no range.
template <class In, class Core>
HRESULT PutNumber(Control& core, void (Control::*setter)(Core), In value) {
  return Guarded([&]() -> HRESULT {
    (core.*setter)(static_cast<Core>(value));
    return S_OK;
  });
}

// Text: a refused getter leaves the core's string as it was, so the caller gets an empty
// string then. The caller's [out] BSTR is never read: it may be anything.
HRESULT GetText(Control& core, void (Control::*getter)(std::string*), BSTR* out) {
  if (out == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The caller's pointer is written last, after both the getter and the conversion, so an
    // exception in either leaves *out untouched.
    std::string value;
    (core.*getter)(&value);
    *out = BstrFromAnsi(value);
    return S_OK;
  });
}

HRESULT PutText(Control& core, void (Control::*setter)(const std::string&), BSTR value) {
  // The conversion runs inside the guard, so that an exception from it, such as a failed
  // allocation, does not cross the COM boundary. The temporary string lives only until the setter
  // returns.
  return Guarded([&]() -> HRESULT {
    (core.*setter)(AnsiFromBstr(value));
    return S_OK;
  });
}

// With no out value to fill, S_OK says only that the method returned; whether it worked is for the
// host to read from LastErrorNum or the Error event.
HRESULT CallMethod(Control& core, void (Control::*method)()) {
  return Guarded([&]() -> HRESULT {
    (core.*method)();
    return S_OK;
  });
}

// The two grabs: the file name as 8-bit text, the result starting from the caller's value.
HRESULT GrabToFile(Control& core, void (Control::*grab)(const std::string&, int32_t*),
                   BSTR fileName, LONG* out) {
  if (out == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Unlike GetNumber, which starts from 0, this reads *out first: a host that passes 7 gets 7
    // back when the grab leaves the result alone. The variable must therefore hold a value before
    // the call.
    int32_t result = static_cast<int32_t>(*out);
    (core.*grab)(AnsiFromBstr(fileName), &result);
    *out = result;
    return S_OK;
  });
}

// A new VT_I2 vector, lower bound 0, which the host owns from here on.
SAFEARRAY* ArrayFromSamples(const std::vector<int16_t>& samples) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(samples.size()));
  if (array == nullptr) throw std::bad_alloc();
  // An empty vector has nothing to copy and its data pointer may be null, so the array stays as
  // created, with zero elements.
  if (!samples.empty()) {
    SafeArrayAccess access(array);
    if (!access.ok()) {
      // The host has not received the array yet, so it must be destroyed here or it would leak.
      SafeArrayDestroy(array);
      throw std::bad_alloc();
    }
    // The size is in bytes: 1000 samples copy 2000 bytes, matching the two bytes of a VT_I2
    // element.
    std::memcpy(access.data<int16_t>(), samples.data(), samples.size() * sizeof(int16_t));
  }
  return array;
}

}  // namespace

HRESULT RipvaneObject::get_driveNum(LONG* pVal) {
  // The holder that Core() returns is a temporary, and it lives until the whole return statement
  // is done. That keeps the object alive through the helper, including its write to *pVal, here
  // and in the other one-line members below.
  return GetNumber(Core(), &Control::get_driveNum, pVal);
}
HRESULT RipvaneObject::put_driveNum(LONG newVal) {
  return PutNumber(Core(), &Control::put_driveNum, newVal);
}
HRESULT RipvaneObject::get_driveCount(LONG* pVal) {
  return GetNumber(Core(), &Control::get_driveCount, pVal);
}
HRESULT RipvaneObject::get_driveName(BSTR* pVal) {
  return GetText(Core(), &Control::get_driveName, pVal);
}
HRESULT RipvaneObject::get_driveLetter(BSTR* pVal) {
  return GetText(Core(), &Control::get_driveLetter, pVal);
}
HRESULT RipvaneObject::get_driveReadType(::ReadTypeConstants* pVal) {
  // The :: picks the global enum the interface is declared with. GetNumber casts the core's value
  // to it by number, so a constant must have the same number on both sides.
  return GetNumber(Core(), &Control::get_driveReadType, pVal);
}
HRESULT RipvaneObject::put_driveReadType(::ReadTypeConstants newVal) {
  return PutNumber(Core(), &Control::put_driveReadType, newVal);
}
HRESULT RipvaneObject::get_driveSpeed(LONG* pVal) {
  return GetNumber(Core(), &Control::get_driveSpeed, pVal);
}
HRESULT RipvaneObject::put_driveSpeed(LONG newVal) {
  return PutNumber(Core(), &Control::put_driveSpeed, newVal);
}
HRESULT RipvaneObject::get_driveSpinUpTime(LONG* pVal) {
  return GetNumber(Core(), &Control::get_driveSpinUpTime, pVal);
}
HRESULT RipvaneObject::put_driveSpinUpTime(LONG newVal) {
  return PutNumber(Core(), &Control::put_driveSpinUpTime, newVal);
}
HRESULT RipvaneObject::get_driveLockCDTrayDuringGrab(VARIANT_BOOL* pVal) {
  return GetNumber(Core(), &Control::get_driveLockCDTrayDuringGrab, pVal);
}
HRESULT RipvaneObject::put_driveLockCDTrayDuringGrab(VARIANT_BOOL newVal) {
  // A host's True is VARIANT_TRUE, which is -1 and not 1. Nothing here normalises it: the number
  // is cast to the setter's parameter type as it comes.
  return PutNumber(Core(), &Control::put_driveLockCDTrayDuringGrab, newVal);
}
HRESULT RipvaneObject::get_cdType(::CDDiskType* pVal) {
  return GetNumber(Core(), &Control::get_cdType, pVal);
}
HRESULT RipvaneObject::get_cdID(LONG* pVal) { return GetNumber(Core(), &Control::get_cdID, pVal); }
HRESULT RipvaneObject::get_grabModePreset(::GrabModePreset* pVal) {
  return GetNumber(Core(), &Control::get_grabModePreset, pVal);
}
HRESULT RipvaneObject::put_grabModePreset(::GrabModePreset newVal) {
  return PutNumber(Core(), &Control::put_grabModePreset, newVal);
}
HRESULT RipvaneObject::get_grabOnErrorAction(::GrabActionOnError* pVal) {
  return GetNumber(Core(), &Control::get_grabOnErrorAction, pVal);
}
HRESULT RipvaneObject::put_grabOnErrorAction(::GrabActionOnError newVal) {
  return PutNumber(Core(), &Control::put_grabOnErrorAction, newVal);
}
HRESULT RipvaneObject::get_grabOnErrorRetries(LONG* pVal) {
  return GetNumber(Core(), &Control::get_grabOnErrorRetries, pVal);
}
HRESULT RipvaneObject::put_grabOnErrorRetries(LONG newVal) {
  return PutNumber(Core(), &Control::put_grabOnErrorRetries, newVal);
}
HRESULT RipvaneObject::get_grabUseExternalASPI(VARIANT_BOOL* pVal) {
  return GetNumber(Core(), &Control::get_grabUseExternalASPI, pVal);
}
HRESULT RipvaneObject::put_grabUseExternalASPI(VARIANT_BOOL newVal) {
  return PutNumber(Core(), &Control::put_grabUseExternalASPI, newVal);
}
HRESULT RipvaneObject::get_grabSafeMode(VARIANT_BOOL* pVal) {
  return GetNumber(Core(), &Control::get_grabSafeMode, pVal);
}
HRESULT RipvaneObject::put_grabSafeMode(VARIANT_BOOL newVal) {
  return PutNumber(Core(), &Control::put_grabSafeMode, newVal);
}
HRESULT RipvaneObject::get_trackNum(LONG* pVal) {
  return GetNumber(Core(), &Control::get_trackNum, pVal);
}
HRESULT RipvaneObject::put_trackNum(LONG newVal) {
  return PutNumber(Core(), &Control::put_trackNum, newVal);
}
HRESULT RipvaneObject::get_trackCount(LONG* pVal) {
  return GetNumber(Core(), &Control::get_trackCount, pVal);
}
HRESULT RipvaneObject::get_trackDuration(LONG* pVal) {
  return GetNumber(Core(), &Control::get_trackDuration, pVal);
}
HRESULT RipvaneObject::get_trackSamples(LONG* pVal) {
  return GetNumber(Core(), &Control::get_trackSamples, pVal);
}
HRESULT RipvaneObject::get_cddbTimeOut(LONG* pVal) {
  return GetNumber(Core(), &Control::get_cddbTimeOut, pVal);
}
HRESULT RipvaneObject::put_cddbTimeOut(LONG newVal) {
  return PutNumber(Core(), &Control::put_cddbTimeOut, newVal);
}
HRESULT RipvaneObject::get_cddbServerAddress(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbServerAddress, pVal);
}
HRESULT RipvaneObject::put_cddbServerAddress(BSTR newVal) {
  return PutText(Core(), &Control::put_cddbServerAddress, newVal);
}
HRESULT RipvaneObject::get_cddbAgentName(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbAgentName, pVal);
}
HRESULT RipvaneObject::put_cddbAgentName(BSTR newVal) {
  return PutText(Core(), &Control::put_cddbAgentName, newVal);
}
HRESULT RipvaneObject::get_cddbServerHTTPPort(LONG* pVal) {
  return GetNumber(Core(), &Control::get_cddbServerHTTPPort, pVal);
}
HRESULT RipvaneObject::put_cddbServerHTTPPort(LONG newVal) {
  return PutNumber(Core(), &Control::put_cddbServerHTTPPort, newVal);
}
HRESULT RipvaneObject::get_cddbUserEMail(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbUserEMail, pVal);
}
HRESULT RipvaneObject::put_cddbUserEMail(BSTR newVal) {
  return PutText(Core(), &Control::put_cddbUserEMail, newVal);
}
HRESULT RipvaneObject::get_cddbCGIScript(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbCGIScript, pVal);
}
HRESULT RipvaneObject::put_cddbCGIScript(BSTR newVal) {
  return PutText(Core(), &Control::put_cddbCGIScript, newVal);
}
HRESULT RipvaneObject::get_cddbInfoArtist(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbInfoArtist, pVal);
}
HRESULT RipvaneObject::get_cddbInfoAlbum(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbInfoAlbum, pVal);
}
HRESULT RipvaneObject::get_cddbInfoGenre(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbInfoGenre, pVal);
}
HRESULT RipvaneObject::get_cddbInfoTitle(BSTR* pVal) {
  return GetText(Core(), &Control::get_cddbInfoTitle, pVal);
}
HRESULT RipvaneObject::get_sfmdGrabTime(LONG* pVal) {
  return GetNumber(Core(), &Control::get_sfmdGrabTime, pVal);
}
HRESULT RipvaneObject::get_sfmdCoolDownTime(LONG* pVal) {
  return GetNumber(Core(), &Control::get_sfmdCoolDownTime, pVal);
}
HRESULT RipvaneObject::RefreshCD() { return CallMethod(Core(), &Control::RefreshCD); }
HRESULT RipvaneObject::OpenTrack(LONG trackNum) {
  // A method that takes one number has the same shape as a setter, so PutNumber carries it too.
  return PutNumber(Core(), &Control::OpenTrack, trackNum);
}

HRESULT RipvaneObject::ReadTrack(LONG nSamples, SAFEARRAY** WavArray) {
  if (WavArray == nullptr) return E_POINTER;
  // A named holder, since the work spans several statements. It is declared outside the guarded
  // lambda, so it outlasts it, also when an exception is thrown there, and lets go only as the
  // member returns. A handler that drops the host's last reference during the read thus cannot
  // destroy the core under it.
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    // Starts empty, so a read that adds no samples becomes a zero-length array. If building the
    // array throws, *WavArray is not written.
    std::vector<int16_t> samples;
    core->ReadTrack(static_cast<int32_t>(nSamples), &samples);
    // Every path of ReadTrack hands the host an array, empty when nothing was read.
    *WavArray = ArrayFromSamples(samples);
    return S_OK;
  });
}

HRESULT RipvaneObject::SeekTrack(LONG nSamples, ::FileSeekConstants Origin, LONG* CurrentSamples) {
  if (CurrentSamples == nullptr) return E_POINTER;
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    // Seeded from the host's variable: when the core leaves the position alone, the host gets its
    // own number back, not 0. The members below that fill an [out] number through a local of their
    // own do the same.
    int32_t current = static_cast<int32_t>(*CurrentSamples);
    core->SeekTrack(static_cast<int32_t>(nSamples), static_cast<int32_t>(Origin), &current);
    *CurrentSamples = current;
    return S_OK;
  });
}

HRESULT RipvaneObject::CloseTrack() { return CallMethod(Core(), &Control::CloseTrack); }

HRESULT RipvaneObject::GrabTrackToWav(BSTR fileName, LONG* pVal) {
  // GrabToFile writes *pVal only after the core's grab returns, so an event handler that runs
  // during the grab still finds the old value there.
  return GrabToFile(Core(), &Control::GrabTrackToWav, fileName, pVal);
}

HRESULT RipvaneObject::GrabTrackToRaw(BSTR fileName, LONG* pVal) {
  return GrabToFile(Core(), &Control::GrabTrackToRaw, fileName, pVal);
}

HRESULT RipvaneObject::CancelGrab() { return CallMethod(Core(), &Control::CancelGrab); }
HRESULT RipvaneObject::Eject() { return CallMethod(Core(), &Control::Eject); }

HRESULT RipvaneObject::GetCDDBInfo(::CDDBSource source, VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    // VARIANT_BOOL is a signed 16-bit integer, so int16_t carries VARIANT_TRUE (-1) and
    // VARIANT_FALSE (0) unchanged in both directions.
    int16_t found = static_cast<int16_t>(*pVal);
    core->GetCDDBInfo(static_cast<int32_t>(source), &found);
    *pVal = found;
    return S_OK;
  });
}

HRESULT RipvaneObject::SetSafeModeParams(LONG timeGrab, LONG timeCoolDown) {
  // Two arguments do not fit PutNumber, so the member holds the core and sets up the guard itself.
  // There is no out pointer to check, which leaves an exception as the one way to a failure code.
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    core->SetSafeModeParams(static_cast<int32_t>(timeGrab), static_cast<int32_t>(timeCoolDown));
    return S_OK;
  });
}

HRESULT RipvaneObject::get_Status(LONG* pVal) {
  return GetNumber(Core(), &Control::get_Status, pVal);
}
HRESULT RipvaneObject::get_LastErrorNum(::ErrorConstants* pVal) {
  // Since members return S_OK even when the core refuses, this getter is where a host without an
  // Error handler learns of a failure.
  return GetNumber(Core(), &Control::get_LastErrorNum, pVal);
}

// ---- IRipvane2 ----

HRESULT RipvaneObject::get_wholeTrack(VARIANT_BOOL* pVal) {
  return GetNumber(Core(), &Control::get_wholeTrack, pVal);
}
HRESULT RipvaneObject::put_wholeTrack(VARIANT_BOOL newVal) {
  return PutNumber(Core(), &Control::put_wholeTrack, newVal);
}
HRESULT RipvaneObject::get_readOffset(LONG* pVal) {
  return GetNumber(Core(), &Control::get_readOffset, pVal);
}
HRESULT RipvaneObject::put_readOffset(LONG newVal) {
  return PutNumber(Core(), &Control::put_readOffset, newVal);
}
HRESULT RipvaneObject::get_overread(VARIANT_BOOL* pVal) {
  return GetNumber(Core(), &Control::get_overread, pVal);
}
HRESULT RipvaneObject::put_overread(VARIANT_BOOL newVal) {
  return PutNumber(Core(), &Control::put_overread, newVal);
}
HRESULT RipvaneObject::get_lastGrabCRC32(LONG* pVal) {
  // LONG is signed, so a 32-bit checksum with its top bit set reaches the host as a negative
  // number: 0xFFFFFFFF reads as -1. The bits are intact; only the sign is misleading.
  return GetNumber(Core(), &Control::get_lastGrabCRC32, pVal);
}
HRESULT RipvaneObject::get_lastGrabAccurateRipV1(LONG* pVal) {
  return GetNumber(Core(), &Control::get_lastGrabAccurateRipV1, pVal);
}
HRESULT RipvaneObject::get_lastGrabAccurateRipV2(LONG* pVal) {
  return GetNumber(Core(), &Control::get_lastGrabAccurateRipV2, pVal);
}
HRESULT RipvaneObject::get_lastGrabAccurateRip450(LONG* pVal) {
  return GetNumber(Core(), &Control::get_lastGrabAccurateRip450, pVal);
}
HRESULT RipvaneObject::get_accurateRipDiscId(BSTR* pVal) {
  return GetText(Core(), &Control::get_accurateRipDiscId, pVal);
}
HRESULT RipvaneObject::get_musicBrainzDiscId(BSTR* pVal) {
  return GetText(Core(), &Control::get_musicBrainzDiscId, pVal);
}
HRESULT RipvaneObject::get_accurateRipServer(BSTR* pVal) {
  return GetText(Core(), &Control::get_accurateRipServer, pVal);
}
HRESULT RipvaneObject::put_accurateRipServer(BSTR newVal) {
  return PutText(Core(), &Control::put_accurateRipServer, newVal);
}
HRESULT RipvaneObject::get_accurateRipPort(LONG* pVal) {
  return GetNumber(Core(), &Control::get_accurateRipPort, pVal);
}
HRESULT RipvaneObject::put_accurateRipPort(LONG newVal) {
  return PutNumber(Core(), &Control::put_accurateRipPort, newVal);
}
HRESULT RipvaneObject::get_accurateRipTimeOut(LONG* pVal) {
  return GetNumber(Core(), &Control::get_accurateRipTimeOut, pVal);
}
HRESULT RipvaneObject::put_accurateRipTimeOut(LONG newVal) {
  return PutNumber(Core(), &Control::put_accurateRipTimeOut, newVal);
}

HRESULT RipvaneObject::AccurateRipLookup(VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    // If the lookup leaves found alone, the host's own flag comes back. A host should start from
    // VARIANT_FALSE, or it cannot tell a true answer from its old value.
    int16_t found = static_cast<int16_t>(*pVal);
    core->AccurateRipLookup(&found);
    *pVal = found;
    return S_OK;
  });
}

HRESULT RipvaneObject::accurateRipConfidence(LONG track, LONG version, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    // Both track and version go on unchecked, and confidence keeps the host's number unless the
    // core writes one.
    int32_t confidence = static_cast<int32_t>(*pVal);
    core->accurateRipConfidence(static_cast<int32_t>(track), static_cast<int32_t>(version),
                                &confidence);
    *pVal = confidence;
    return S_OK;
  });
}

namespace {

// A track's text or code: `utf8` for CD-Text, which may hold any character; the ISRC is plain
// 8-bit text like everything else of the control.
HRESULT TrackText(Control& core, void (Control::*method)(int32_t, std::string*), LONG track,
                  BSTR* out, bool utf8) {
  // GetText cannot serve these members: its getter takes only the string, while these take a track
  // number first.
  if (out == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Like every getter, the [out] value is always written: empty when the control refuses.
    std::string value;
    (core.*method)(static_cast<int32_t>(track), &value);
    *out = utf8 ? BstrFromUtf8(value) : BstrFromAnsi(value);
    return S_OK;
  });
}

}  // namespace

HRESULT RipvaneObject::DetectGaps(VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    int16_t complete = static_cast<int16_t>(*pVal);
    core->DetectGaps(&complete);
    *pVal = complete;
    return S_OK;
  });
}

HRESULT RipvaneObject::trackPregap(LONG track, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    // A pregap the core does not report leaves the host's number in place. A host that loops over
    // tracks must reset its variable each time, or track 3 could show the length of track 2.
    int32_t sectors = static_cast<int32_t>(*pVal);
    core->trackPregap(static_cast<int32_t>(track), &sectors);
    *pVal = sectors;
    return S_OK;
  });
}

HRESULT RipvaneObject::get_hiddenTrackAudio(LONG* pVal) {
  // A property again, read through GetNumber, so a refused read gives 0 and not the host's old
  // number.
  return GetNumber(Core(), &Control::get_hiddenTrackAudio, pVal);
}

HRESULT RipvaneObject::get_discCatalogNumber(BSTR* pVal) {
  return GetText(Core(), &Control::get_discCatalogNumber, pVal);
}

HRESULT RipvaneObject::trackISRC(LONG track, BSTR* pVal) {
  // The false selects BstrFromAnsi, the 8-bit conversion.
  return TrackText(Core(), &Control::trackISRC, track, pVal, false);
}

HRESULT RipvaneObject::trackPreEmphasis(LONG track, VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  const HeldCore core = Core();
  return Guarded([&]() -> HRESULT {
    // The flag is seeded like the number in trackPregap, so it too needs a reset before each
    // track.
    int16_t emphasis = static_cast<int16_t>(*pVal);
    core->trackPreEmphasis(static_cast<int32_t>(track), &emphasis);
    *pVal = emphasis;
    return S_OK;
  });
}

HRESULT RipvaneObject::cdTextTitle(LONG track, BSTR* pVal) {
  // The true selects the UTF-8 conversion: the bytes C3 A9 become one accented e. Read as 8-bit
  // text in code page 1252 they would come out as two characters.
  return TrackText(Core(), &Control::cdTextTitle, track, pVal, true);
}

HRESULT RipvaneObject::cdTextPerformer(LONG track, BSTR* pVal) {
  return TrackText(Core(), &Control::cdTextPerformer, track, pVal, true);
}

}  // namespace control::com
