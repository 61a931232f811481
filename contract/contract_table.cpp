/*
 * Builds the lists of members, events and enumerations that describe the automation interface, and
 * answers look-ups over them. Small helpers turn a name, a DISPID and a type into a full entry, so
 * the builders read as plain lists whose order is itself part of the data. The accessors hold the
 * results in function-local statics, built on the first call and constant afterwards.
 * ControlMembers copies the two interface lists into a third, and the member look-ups search that
 * copy. The Find functions scan from the front and return pointers into the statics, so callers
 * must not free them.
 */
#include "contract/contract_table.h"

#include <cstdio>

#include "contract/contract_constants.h"

namespace contract {

std::string Guid::ToString() const {
  // The text is 38 characters, 32 digits with 4 hyphens and 2 braces, so 40 bytes hold it and the
  // terminating null.
  char text[40];
  // Zero padding keeps leading zeros: a data1 of 0x08317DE8 prints as "08317DE8". The fourth group
  // comes from the first two bytes of data4, the last group from the other six.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                data4[5], data4[6], data4[7]);
  return text;
}

// Checking the length first lets one index serve both views and rules out a prefix match. Two
// empty names are equal.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z only, so digits, underscores and other bytes must match exactly, and the result
    // does not depend on the process locale as std::tolower would.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

ContractParam In(std::string name, TypeCode type) {
  return {std::move(name), type, "", kParamIn, {}};
}
ContractParam InEnum(std::string name, std::string enumName) {
  return {std::move(name), TypeCode::Enum, std::move(enumName), kParamIn, {}};
}
// `type` is the type of the value itself; that the parameter is a pointer to it follows from
// kParamOut. Callers put this entry last in a parameter list.
ContractParam Retval(std::string name, TypeCode type, std::string enumName = "") {
  return {std::move(name),
          type,
          std::move(enumName),
          static_cast<uint16_t>(kParamOut | kParamRetval),
          {}};
}
// Sets the optional and default flags together with the value, so a default never appears without
// its flag. For SeekTrack's Origin the flags are 0x1 | 0x10 | 0x20 = 0x31 and the value is 3.
ContractParam OptionalEnum(std::string name, std::string enumName, int32_t byDefault) {
  return {std::move(name), TypeCode::Enum, std::move(enumName),
          static_cast<uint16_t>(kParamIn | kParamOptional | kParamHasDefault), byDefault};
}

// The name is copied rather than moved because it is used three times: as stored name, as declared
// name and in the help string.
ContractMember Get(std::string name, int32_t dispid, TypeCode type, std::string enumName = "") {
  return {name,
          name,
          dispid,
          InvokeKind::Get,
          {Retval("pVal", type, std::move(enumName))},
          "property " + name};
}
// A put must repeat the DISPID, type and enumeration name of its get, since the two form one
// property; only the kind tells them apart.
ContractMember Put(std::string name, int32_t dispid, TypeCode type, std::string enumName = "") {
  ContractParam value{"", type, std::move(enumName), kParamIn, {}};
  return {name, name, dispid, InvokeKind::Put, {value}, "property " + name};
}
// The parameters stay in the order given, which is the order of the method's signature.
ContractMember Method(std::string name, int32_t dispid, std::vector<ContractParam> params = {}) {
  return {name, name, dispid, InvokeKind::Method, std::move(params), "method " + name};
}
// A property whose name the library shares with an enumeration declared before it: the
// library keeps the enumeration's spelling.
ContractMember StoredAs(ContractMember member, std::string storedName) {
  // Only the stored name changes. The declared name and the help string were set by Get or Put
  // before this call and keep their spelling, so the member stored as "GrabModePreset" still has
  // the help string "property grabModePreset".
  member.name = std::move(storedName);
  return member;
}

// The position in this list is the vtable position, and a get and its put take one slot each.
// Counting from kFirstMemberVtableIndex, get driveNum is at 7, put driveNum at 8 and get
// driveCount at 9. Inserting, removing or moving an entry shifts the slots of those after it and
// breaks hosts bound to the vtable.
std::vector<ContractMember> BuildMembers() {
  using T = TypeCode;
  return {
      Get("driveNum", 1, T::I4),
      Put("driveNum", 1, T::I4),
      Get("driveCount", 2, T::I4),
      Get("driveName", 3, T::Bstr),
      Get("driveLetter", 4, T::Bstr),
      Get("driveReadType", 5, T::Enum, "ReadTypeConstants"),
      Put("driveReadType", 5, T::Enum, "ReadTypeConstants"),
      Get("driveSpeed", 6, T::I4),
      Put("driveSpeed", 6, T::I4),
      Get("driveSpinUpTime", 7, T::I4),
      Put("driveSpinUpTime", 7, T::I4),
      Get("driveLockCDTrayDuringGrab", 9, T::Bool),
      Put("driveLockCDTrayDuringGrab", 9, T::Bool),
      Get("cdType", 20, T::Enum, "CDDiskType"),
      Get("cdID", 21, T::I4),
      StoredAs(Get("grabModePreset", 30, T::Enum, "GrabModePreset"), "GrabModePreset"),
      StoredAs(Put("grabModePreset", 30, T::Enum, "GrabModePreset"), "GrabModePreset"),
      Get("grabOnErrorAction", 31, T::Enum, "GrabActionOnError"),
      Put("grabOnErrorAction", 31, T::Enum, "GrabActionOnError"),
      Get("grabOnErrorRetries", 32, T::I4),
      Put("grabOnErrorRetries", 32, T::I4),
      Get("grabUseExternalASPI", 33, T::Bool),
      Put("grabUseExternalASPI", 33, T::Bool),
      Get("grabSafeMode", 34, T::Bool),
      Put("grabSafeMode", 34, T::Bool),
      Get("trackNum", 50, T::I4),
      Put("trackNum", 50, T::I4),
      Get("trackCount", 51, T::I4),
      Get("trackDuration", 52, T::I4),
      Get("trackSamples", 53, T::I4),
      Get("cddbTimeOut", 64, T::I4),
      Put("cddbTimeOut", 64, T::I4),
      Get("cddbServerAddress", 65, T::Bstr),
      Put("cddbServerAddress", 65, T::Bstr),
      Get("cddbAgentName", 66, T::Bstr),
      Put("cddbAgentName", 66, T::Bstr),
      Get("cddbServerHTTPPort", 67, T::I4),
      Put("cddbServerHTTPPort", 67, T::I4),
      Get("cddbUserEMail", 68, T::Bstr),
      Put("cddbUserEMail", 68, T::Bstr),
      Get("cddbCGIScript", 69, T::Bstr),
      Put("cddbCGIScript", 69, T::Bstr),
      Get("cddbInfoArtist", 70, T::Bstr),
      Get("cddbInfoAlbum", 71, T::Bstr),
      Get("cddbInfoGenre", 72, T::Bstr),
      Get("cddbInfoTitle", 73, T::Bstr),
      Get("sfmdGrabTime", 80, T::I4),
      Get("sfmdCoolDownTime", 81, T::I4),
      Method("RefreshCD", 90),
      Method("OpenTrack", 91, {In("trackNum", T::I4)}),
      Method("ReadTrack", 92, {In("nSamples", T::I4), Retval("WavArray", T::SafeArrayI2)}),
      Method("SeekTrack", 93,
             {In("nSamples", T::I4), OptionalEnum("Origin", "FileSeekConstants", 3),
              Retval("CurrentSamples", T::I4)}),
      Method("CloseTrack", 94),
      Method("GrabTrackToWav", 95, {In("fileName", T::Bstr), Retval("pVal", T::I4)}),
      Method("GrabTrackToRaw", 96, {In("fileName", T::Bstr), Retval("pVal", T::I4)}),
      Method("CancelGrab", 97),
      Method("Eject", 98),
      Method("GetCDDBInfo", 99,
             {OptionalEnum("CDDBSource", "CDDBSource", 0), Retval("pVal", T::Bool)}),
      Method("SetSafeModeParams", 100, {In("timeGrab", T::I4), In("timeCoolDown", T::I4)}),
      Get("Status", 110, T::I4),
      Get("LastErrorNum", 111, T::Enum, "ErrorConstants"),
  };
}

// What IRipvane2 adds: whole and offset-corrected grabs, their checksums, the disc's ids and the
// lookup of the grabs in the AccurateRip database.
std::vector<ContractMember> BuildMembers2() {
  using T = TypeCode;
  // These slots follow directly on IRipvane's 61 entries, so get wholeTrack is at vtable index 7 +
  // 61 = 68. That holds only while the first list keeps its length.
  return {
      Get("wholeTrack", 200, T::Bool),
      Put("wholeTrack", 200, T::Bool),
      Get("readOffset", 201, T::I4),
      Put("readOffset", 201, T::I4),
      Get("overread", 202, T::Bool),
      Put("overread", 202, T::Bool),
      Get("lastGrabCRC32", 203, T::I4),
      Get("lastGrabAccurateRipV1", 204, T::I4),
      Get("lastGrabAccurateRipV2", 205, T::I4),
      Get("lastGrabAccurateRip450", 206, T::I4),
      Get("accurateRipDiscId", 207, T::Bstr),
      Get("musicBrainzDiscId", 208, T::Bstr),
      Get("accurateRipServer", 209, T::Bstr),
      Put("accurateRipServer", 209, T::Bstr),
      Get("accurateRipPort", 210, T::I4),
      Put("accurateRipPort", 210, T::I4),
      Get("accurateRipTimeOut", 211, T::I4),
      Put("accurateRipTimeOut", 211, T::I4),
      Method("AccurateRipLookup", 212, {Retval("pVal", T::Bool)}),
      Method("accurateRipConfidence", 213,
             {In("track", T::I4), In("version", T::I4), Retval("pVal", T::I4)}),
      // What the disc says about itself besides its samples.
      Method("DetectGaps", 300, {Retval("pVal", T::Bool)}),
      Method("trackPregap", 301, {In("track", T::I4), Retval("pVal", T::I4)}),
      Get("hiddenTrackAudio", 302, T::I4),
      Get("discCatalogNumber", 303, T::Bstr),
      Method("trackISRC", 304, {In("track", T::I4), Retval("pVal", T::Bstr)}),
      Method("trackPreEmphasis", 305, {In("track", T::I4), Retval("pVal", T::Bool)}),
      Method("cdTextTitle", 306, {In("track", T::I4), Retval("pVal", T::Bstr)}),
      Method("cdTextPerformer", 307, {In("track", T::I4), Retval("pVal", T::Bstr)}),
  };
}

// Event DISPIDs are numbered separately from member DISPIDs: 1 is Error here and driveNum in the
// member list.
std::vector<ContractEvent> BuildEvents() {
  using T = TypeCode;
  // passedAs is given apart from the declared parameter because the two can differ: the Code
  // argument of Error is declared as an enumeration and fired as a 32-bit integer.
  auto event = [](std::string name, int32_t dispid, std::vector<ContractParam> params, T passedAs) {
    return ContractEvent{name, dispid, std::move(params), passedAs, "method " + name};
  };
  // EndReadTrack and CDDBQueryStatus declare their argument without a direction.
  return {
      event("Error", 1, {InEnum("Code", "ErrorConstants")}, T::I4),
      event("GrabBlock", 2, {In("Percent", T::I4)}, T::I4),
      event("EndReadTrack", 3, {{"Result", T::Bool, "", kParamNone, {}}}, T::I2),
      event("CDDBQueryStatus", 4, {{"CDDBQueryStatus", T::Enum, "CDDBQueryStatus", kParamNone, {}}},
            T::I4),
      event("GrabRetry", 5, {}, T::None),
      event("MediaChange", 6, {}, T::None),
  };
}

// Each enumerator by its name and its one definition in contract_constants.h.
#define RIPVANE_ENUMERATOR(name) \
  { #name, name }

// The lists are written out by hand, so an enumerator added to contract_constants.h reaches the
// table only when it is added here too. The order is the library's, not numeric: FileSeekConstants
// runs 1, 3, 2. The strings are library names, which can differ from the C++ type:
// CDDBQueryStatusConstants appears as "CDDBQueryStatus".
std::vector<ContractEnum> BuildEnums() {
  return {
      {"ErrorConstants",
       {RIPVANE_ENUMERATOR(NOERRORS), RIPVANE_ENUMERATOR(BUSY), RIPVANE_ENUMERATOR(MEMORY),
        RIPVANE_ENUMERATOR(FORMATFILE), RIPVANE_ENUMERATOR(FORMATNOTSUPPORT),
        RIPVANE_ENUMERATOR(OUTDRIVER), RIPVANE_ENUMERATOR(INPDRIVER),
        RIPVANE_ENUMERATOR(MIXERDRIVER), RIPVANE_ENUMERATOR(ACMDRIVER),
        RIPVANE_ENUMERATOR(FILEACCESS), RIPVANE_ENUMERATOR(INVALIDOPERATION),
        RIPVANE_ENUMERATOR(INVALIDPARAM), RIPVANE_ENUMERATOR(ASPIDRIVER)}},
      {"CDDBQueryStatus", {RIPVANE_ENUMERATOR(QUERY), RIPVANE_ENUMERATOR(PROCESSANSWER)}},
      {"ReadTypeConstants",
       {RIPVANE_ENUMERATOR(CDRT_ANY), RIPVANE_ENUMERATOR(CDRT_ATAPI1),
        RIPVANE_ENUMERATOR(CDRT_ATAPI2), RIPVANE_ENUMERATOR(CDRT_READ6),
        RIPVANE_ENUMERATOR(CDRT_READ10), RIPVANE_ENUMERATOR(CDRT_READ_D8),
        RIPVANE_ENUMERATOR(CDRT_READ_D4), RIPVANE_ENUMERATOR(CDRT_READ_D4_1),
        RIPVANE_ENUMERATOR(CDRT_READ10_2)}},
      {"CDDiskType",
       {RIPVANE_ENUMERATOR(UNRECOGNIZED), RIPVANE_ENUMERATOR(REDBOOK),
        RIPVANE_ENUMERATOR(YELLOWBOOK), RIPVANE_ENUMERATOR(ORANGEBOOK),
        RIPVANE_ENUMERATOR(GREENBOOK), RIPVANE_ENUMERATOR(BLUEBOOK)}},
      {"GrabModePreset",
       {RIPVANE_ENUMERATOR(PLAY), RIPVANE_ENUMERATOR(BURST), RIPVANE_ENUMERATOR(SYNCH),
        RIPVANE_ENUMERATOR(SECURE), RIPVANE_ENUMERATOR(PARANOID)}},
      {"GrabActionOnError",
       {RIPVANE_ENUMERATOR(STOPGRAB), RIPVANE_ENUMERATOR(SILENCE), RIPVANE_ENUMERATOR(CUT),
        RIPVANE_ENUMERATOR(CORRECT)}},
      {"FileSeekConstants",
       {RIPVANE_ENUMERATOR(CURRENT_POS), RIPVANE_ENUMERATOR(BEGIN_POS),
        RIPVANE_ENUMERATOR(END_POS)}},
      {"CDDBSource",
       {RIPVANE_ENUMERATOR(ALL), RIPVANE_ENUMERATOR(ONLINEDATABASE),
        RIPVANE_ENUMERATOR(CDPLAYERINI)}},
  };
}

#undef RIPVANE_ENUMERATOR

}  // namespace

const ContractLibrary& Library() {
  // Initialised by position: after the libid come the major version 1, the minor version 0 and the
  // locale 0.
  static const ContractLibrary library{
      "KESTRINRIPVANELib",
      {0x931EB834, 0xB73D, 0x4DE2, {0x84, 0xC6, 0xE5, 0xD4, 0xE6, 0xB8, 0x23, 0x76}},
      1,
      0,
      0,
      "KestrinRipvane 1.0 Type Library"};
  return library;
}

const ContractCoclass& Coclass() {
  static const ContractCoclass coclass{
      "Ripvane",
      {0x08317DE8, 0x83BD, 0x4464, {0xA1, 0xAA, 0x51, 0xEE, 0xBE, 0x01, 0xEE, 0x90}},
      "Ripvane Class",
      kTypeCanCreate};
  return coclass;
}

const ContractInterface& RipvaneInterface() {
  // The two flag sets differ only in kTypeOleAutomation: 0x1040 for the dispatch description,
  // 0x1140 for the vtable one. The final 0 leaves the interface listed on the coclass without
  // being its default.
  static const ContractInterface iface{
      "IRipvane",
      {0xCBE0B202, 0x7857, 0x45B4, {0xB0, 0x1C, 0xF1, 0x4C, 0x52, 0xC6, 0x4B, 0x06}},
      "IRipvane Interface",
      kTypeDual | kTypeDispatchable,
      kTypeDual | kTypeOleAutomation | kTypeDispatchable,
      0};
  return iface;
}

const ContractInterface& Ripvane2Interface() {
  // Has its own IID, because an interface with more vtable entries must not answer to the identity
  // of the shorter one.
  static const ContractInterface iface{
      "IRipvane2",
      {0x63472460, 0xC82C, 0x412D, {0xB7, 0x46, 0x6B, 0xBC, 0xB0, 0x44, 0xBF, 0x9C}},
      "IRipvane2 Interface",
      kTypeDual | kTypeDispatchable,
      kTypeDual | kTypeOleAutomation | kTypeDispatchable,
      kImplDefault};
  return iface;
}

const ContractInterface& EventInterface() {
  // Not dual, hence no vtable flags. It is a default as well, but with kImplSource: the coclass
  // has one default for incoming calls and one for outgoing events.
  static const ContractInterface iface{
      "_IRipvaneEvents",
      {0x820503B1, 0x953A, 0x468F, {0xA4, 0x4C, 0xF5, 0x9E, 0x24, 0x03, 0xA7, 0x57}},
      "_IRipvaneEvents Interface",
      kTypeDispatchable,
      0,
      kImplDefault | kImplSource};
  return iface;
}

const std::vector<ContractMember>& IRipvaneMembers() {
  static const std::vector<ContractMember> members = BuildMembers();
  return members;
}

const std::vector<ContractMember>& IRipvane2Members() {
  static const std::vector<ContractMember> members = BuildMembers2();
  return members;
}

const std::vector<ContractMember>& ControlMembers() {
  static const std::vector<ContractMember> members = [] {
    // Works on a copy, since the source list is shared and constant. IRipvane's members come
    // first, so each keeps the index it has in IRipvaneMembers, though not the same address;
    // compare members by DISPID and kind, not by pointer.
    std::vector<ContractMember> all = IRipvaneMembers();
    all.insert(all.end(), IRipvane2Members().begin(), IRipvane2Members().end());
    return all;
  }();
  return members;
}

const std::vector<ContractEvent>& IRipvaneEvents() {
  static const std::vector<ContractEvent> events = BuildEvents();
  return events;
}

const std::vector<ContractEnum>& Enums() {
  static const std::vector<ContractEnum> enums = BuildEnums();
  return enums;
}

// Takes the library's name for the enumeration, such as "CDDBQueryStatus", not the C++ type name.
const ContractEnum* FindEnum(std::string_view name) {
  for (const auto& e : Enums())
    if (NamesEqual(e.name, name)) return &e;
  return nullptr;
}

// Compares the stored name, which differs from the declared one in case at most, so either
// spelling works. A property yields its get because the builders list it before the put. To write
// a property, take the DISPID from the result and ask the other overload for InvokeKind::Put.
const ContractMember* FindMember(std::string_view name) {
  for (const auto& m : ControlMembers())
    if (NamesEqual(m.name, name)) return &m;
  return nullptr;
}

// The kind must match too, so a read-only property has no put: DISPID 2 with Get finds driveCount,
// with Put it gives null.
const ContractMember* FindMember(int32_t dispid, InvokeKind kind) {
  for (const auto& m : ControlMembers())
    if (m.dispid == dispid && m.kind == kind) return &m;
  return nullptr;
}

// Events are searched apart from members, so an event name is not found by FindMember unless a
// member has it too.
const ContractEvent* FindEvent(std::string_view name) {
  for (const auto& e : IRipvaneEvents())
    if (NamesEqual(e.name, name)) return &e;
  return nullptr;
}

}  // namespace contract
