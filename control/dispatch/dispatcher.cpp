// The dispatch table of the control's default interface (IRipvane and what IRipvane2 adds),
// argument conversion, and the event sink list.
#include "control/dispatch/dispatcher.h"

#include <charconv>
#include <limits>

#include "control/ripvane_control.h"

namespace control::dispatch {
namespace {

using contract::TypeCode;
using control::RipvaneControl;
using Args = std::vector<Value>;

// Only the retval bit decides; other flags on the same parameter, such as kParamOptional, are
// ignored.
bool IsRetval(const ParamSpec& p) { return (p.flags & contract::kParamRetval) != 0; }

// These three readers dereference without checking the kind. They count on PrepareArguments having
// converted each value to its parameter's declared type, so a member must be bound to a function
// whose C++ types agree with the contract. Enum parameters arrive as I4 too.
int32_t I4Of(const Value& v) { return *v.AsI4(); }
int16_t BoolOf(const Value& v) { return *v.AsBool(); }
const std::string& TextOf(const Value& v) { return *v.AsString(); }

// ---- bindings: how each member runs on a control ----
//
// Names, DISPIDs and parameters come from the contract table; a binding only says which of the
// control's functions a member calls and how its result is carried back.

using Call = std::function<Value(RipvaneControl&, Args&)>;

// Name and kind together are the key: a read-write property has two bindings under one name, one
// Get and one Put.
struct Binding {
  std::string_view name;  // the contract's declared name
  InvokeKind kind;
  Call call;
};

// The overload is chosen by the getter's out-pointer type, and that also fixes the kind of the
// result: int32_t gives I4, int16_t gives Bool, std::string gives String.
Binding Get(std::string_view name, void (RipvaneControl::*get)(int32_t*)) {
  return {name, InvokeKind::Get, [get](RipvaneControl& c, Args&) {
            // Starts at zero so that a getter that returns without writing still yields a defined
            // result.
            int32_t value = 0;
            (c.*get)(&value);
            return Value::I4(value);
          }};
}
// A 16-bit out value is carried back as Bool, not I2, so this overload suits only getters that
// yield a VARIANT_BOOL.
Binding Get(std::string_view name, void (RipvaneControl::*get)(int16_t*)) {
  return {name, InvokeKind::Get, [get](RipvaneControl& c, Args&) {
            int16_t value = 0;
            (c.*get)(&value);
            return Value::Bool(value);
          }};
}
Binding Get(std::string_view name, void (RipvaneControl::*get)(std::string*)) {
  return {name, InvokeKind::Get, [get](RipvaneControl& c, Args&) {
            std::string value;
            (c.*get)(&value);
            return Value::String(std::move(value));
          }};
}
// args[0] needs no size check: PrepareArguments yields one value for each input parameter, and a
// put that the contract declares with its one input therefore always has it.
Binding Put(std::string_view name, void (RipvaneControl::*put)(int32_t)) {
  return {name, InvokeKind::Put, [put](RipvaneControl& c, Args& args) {
            (c.*put)(I4Of(args[0]));
            return Value();
          }};
}
// The parameter must be declared Bool in the contract. An I2 parameter is converted to an I2
// value, which BoolOf does not read.
Binding Put(std::string_view name, void (RipvaneControl::*put)(int16_t)) {
  return {name, InvokeKind::Put, [put](RipvaneControl& c, Args& args) {
            (c.*put)(BoolOf(args[0]));
            return Value();
          }};
}
Binding Put(std::string_view name, void (RipvaneControl::*put)(const std::string&)) {
  return {name, InvokeKind::Put, [put](RipvaneControl& c, Args& args) {
            (c.*put)(TextOf(args[0]));
            return Value();
          }};
}
Binding Method(std::string_view name, void (RipvaneControl::*method)()) {
  return {name, InvokeKind::Method, [method](RipvaneControl& c, Args&) {
            (c.*method)();
            return Value();
          }};
}
// For members with a text input and a long retval. The retval is not among args; it is the local
// whose address is passed as the second argument.
Binding GrabMethod(std::string_view name,
                   void (RipvaneControl::*grab)(const std::string&, int32_t*)) {
  return {name, InvokeKind::Method, [grab](RipvaneControl& c, Args& args) {
            int32_t result = 0;
            (c.*grab)(TextOf(args[0]), &result);
            return Value::I4(result);
          }};
}

// The order here has no effect on the table, since BuildTable looks each binding up by name and
// kind. The spelling does matter: names are compared exactly there, with regard to case, and a
// binding that matches no contract member is silently dropped.
std::vector<Binding> Bindings() {
  using R = RipvaneControl;
  using K = InvokeKind;
  return {
      Get("driveNum", &R::get_driveNum),
      Put("driveNum", &R::put_driveNum),
      Get("driveCount", &R::get_driveCount),
      Get("driveName", &R::get_driveName),
      Get("driveLetter", &R::get_driveLetter),
      Get("driveReadType", &R::get_driveReadType),
      Put("driveReadType", &R::put_driveReadType),
      Get("driveSpeed", &R::get_driveSpeed),
      Put("driveSpeed", &R::put_driveSpeed),
      Get("driveSpinUpTime", &R::get_driveSpinUpTime),
      Put("driveSpinUpTime", &R::put_driveSpinUpTime),
      Get("driveLockCDTrayDuringGrab", &R::get_driveLockCDTrayDuringGrab),
      Put("driveLockCDTrayDuringGrab", &R::put_driveLockCDTrayDuringGrab),
      Get("cdType", &R::get_cdType),
      Get("cdID", &R::get_cdID),
      Get("grabModePreset", &R::get_grabModePreset),
      Put("grabModePreset", &R::put_grabModePreset),
      Get("grabOnErrorAction", &R::get_grabOnErrorAction),
      Put("grabOnErrorAction", &R::put_grabOnErrorAction),
      Get("grabOnErrorRetries", &R::get_grabOnErrorRetries),
      Put("grabOnErrorRetries", &R::put_grabOnErrorRetries),
      Get("grabUseExternalASPI", &R::get_grabUseExternalASPI),
      Put("grabUseExternalASPI", &R::put_grabUseExternalASPI),
      Get("grabSafeMode", &R::get_grabSafeMode),
      Put("grabSafeMode", &R::put_grabSafeMode),
      Get("trackNum", &R::get_trackNum),
      Put("trackNum", &R::put_trackNum),
      Get("trackCount", &R::get_trackCount),
      Get("trackDuration", &R::get_trackDuration),
      Get("trackSamples", &R::get_trackSamples),
      Get("cddbTimeOut", &R::get_cddbTimeOut),
      Put("cddbTimeOut", &R::put_cddbTimeOut),
      Get("cddbServerAddress", &R::get_cddbServerAddress),
      Put("cddbServerAddress", &R::put_cddbServerAddress),
      Get("cddbAgentName", &R::get_cddbAgentName),
      Put("cddbAgentName", &R::put_cddbAgentName),
      Get("cddbServerHTTPPort", &R::get_cddbServerHTTPPort),
      Put("cddbServerHTTPPort", &R::put_cddbServerHTTPPort),
      Get("cddbUserEMail", &R::get_cddbUserEMail),
      Put("cddbUserEMail", &R::put_cddbUserEMail),
      Get("cddbCGIScript", &R::get_cddbCGIScript),
      Put("cddbCGIScript", &R::put_cddbCGIScript),
      Get("cddbInfoArtist", &R::get_cddbInfoArtist),
      Get("cddbInfoAlbum", &R::get_cddbInfoAlbum),
      Get("cddbInfoGenre", &R::get_cddbInfoGenre),
      Get("cddbInfoTitle", &R::get_cddbInfoTitle),
      Get("sfmdGrabTime", &R::get_sfmdGrabTime),
      Get("sfmdCoolDownTime", &R::get_sfmdCoolDownTime),
      Method("RefreshCD", &R::RefreshCD),
      {"OpenTrack", K::Method,
       [](R& c, Args& args) {
         c.OpenTrack(I4Of(args[0]));
         return Value();
       }},
      {"ReadTrack", K::Method,
       [](R& c, Args& args) {
         // The samples are moved into the result: the caller owns them from here on.
         std::vector<int16_t> samples;
         // The control fills a local vector, so the array result shares no storage with the
         // control.
         c.ReadTrack(I4Of(args[0]), &samples);
         return Value::ArrayI2(std::move(samples));
       }},
      {"SeekTrack", K::Method,
       [](R& c, Args& args) {
         int32_t current = 0;
         // Both inputs are read as longs in declaration order; the third parameter is the retval
         // and comes back as the call's result.
         c.SeekTrack(I4Of(args[0]), I4Of(args[1]), &current);
         return Value::I4(current);
       }},
      Method("CloseTrack", &R::CloseTrack),
      GrabMethod("GrabTrackToWav", &R::GrabTrackToWav),
      GrabMethod("GrabTrackToRaw", &R::GrabTrackToRaw),
      Method("CancelGrab", &R::CancelGrab),
      Method("Eject", &R::Eject),
      {"GetCDDBInfo", K::Method,
       [](R& c, Args& args) {
         int16_t found = 0;
         // found stays 0, which is false, unless the control writes to it.
         c.GetCDDBInfo(I4Of(args[0]), &found);
         return Value::Bool(found);
       }},
      {"SetSafeModeParams", K::Method,
       [](R& c, Args& args) {
         c.SetSafeModeParams(I4Of(args[0]), I4Of(args[1]));
         return Value();
       }},
      Get("Status", &R::get_Status),
      Get("LastErrorNum", &R::get_LastErrorNum),
      // IRipvane2
      Get("wholeTrack", &R::get_wholeTrack),
      Put("wholeTrack", &R::put_wholeTrack),
      Get("readOffset", &R::get_readOffset),
      Put("readOffset", &R::put_readOffset),
      Get("overread", &R::get_overread),
      Put("overread", &R::put_overread),
      Get("lastGrabCRC32", &R::get_lastGrabCRC32),
      Get("lastGrabAccurateRipV1", &R::get_lastGrabAccurateRipV1),
      Get("lastGrabAccurateRipV2", &R::get_lastGrabAccurateRipV2),
      Get("lastGrabAccurateRip450", &R::get_lastGrabAccurateRip450),
      Get("accurateRipDiscId", &R::get_accurateRipDiscId),
      Get("musicBrainzDiscId", &R::get_musicBrainzDiscId),
      Get("accurateRipServer", &R::get_accurateRipServer),
      Put("accurateRipServer", &R::put_accurateRipServer),
      Get("accurateRipPort", &R::get_accurateRipPort),
      Put("accurateRipPort", &R::put_accurateRipPort),
      Get("accurateRipTimeOut", &R::get_accurateRipTimeOut),
      Put("accurateRipTimeOut", &R::put_accurateRipTimeOut),
      {"AccurateRipLookup", K::Method,
       [](R& c, Args&) {
         int16_t found = 0;
         c.AccurateRipLookup(&found);
         return Value::Bool(found);
       }},
      {"accurateRipConfidence", K::Method,
       [](R& c, Args& args) {
         int32_t confidence = 0;
         // The two indices into args follow the contract's parameter order; swapping them would
         // still compile, as both are longs.
         c.accurateRipConfidence(I4Of(args[0]), I4Of(args[1]), &confidence);
         return Value::I4(confidence);
       }},
      {"DetectGaps", K::Method,
       [](R& c, Args&) {
         int16_t complete = 0;
         c.DetectGaps(&complete);
         return Value::Bool(complete);
       }},
      {"trackPregap", K::Method,
       [](R& c, Args& args) {
         int32_t sectors = 0;
         c.trackPregap(I4Of(args[0]), &sectors);
         return Value::I4(sectors);
       }},
      Get("hiddenTrackAudio", &R::get_hiddenTrackAudio),
      Get("discCatalogNumber", &R::get_discCatalogNumber),
      {"trackISRC", K::Method,
       [](R& c, Args& args) {
         std::string code;
         c.trackISRC(I4Of(args[0]), &code);
         return Value::String(code);
       }},
      {"trackPreEmphasis", K::Method,
       [](R& c, Args& args) {
         int16_t emphasis = 0;
         c.trackPreEmphasis(I4Of(args[0]), &emphasis);
         return Value::Bool(emphasis);
       }},
      {"cdTextTitle", K::Method,
       [](R& c, Args& args) {
         std::string text;
         c.cdTextTitle(I4Of(args[0]), &text);
         return Value::String(text);
       }},
      {"cdTextPerformer", K::Method,
       [](R& c, Args& args) {
         std::string text;
         c.cdTextPerformer(I4Of(args[0]), &text);
         return Value::String(text);
       }},
  };
}

// The contract's members in vtable order, each with its binding. A member left without one has
// no call, and Invoke does not find it.
std::vector<MemberEntry> BuildTable() {
  const std::vector<Binding> bindings = Bindings();
  std::vector<MemberEntry> table;
  // One table entry is made per contract member, bound or not, so the final size is known in
  // advance.
  table.reserve(contract::ControlMembers().size());
  for (const contract::ContractMember& member : contract::ControlMembers()) {
    // The call starts out empty, and that emptiness is what Find later tests to pass over an
    // unbound member.
    MemberEntry entry{member.declaredName, member.dispid, member.kind, member.params, {}};
    for (const Binding& binding : bindings) {
      // The kind must match as well. With the name alone, the put entry of "driveNum" would
      // receive the get binding, which is listed first.
      if (binding.kind == member.kind && binding.name == member.declaredName) {
        entry.call = binding.call;
        break;
      }
    }
    table.push_back(std::move(entry));
  }
  return table;
}

// ---- argument conversion ----

// Whole decimal text, optionally signed, with blanks around it.
std::optional<int64_t> ParseNumber(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over here. For
  // " +42 " the blanks leave begin at 1 and end at 4, the plus moves begin to 2, and "42" is
  // parsed.
  if (begin < end && text[begin] == '+') ++begin;
  int64_t value = 0;
  const auto [rest, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  // The whole remaining text must be used up: "12abc" and "1.5" stop early and give nothing. So do
  // blank text and a number too large for 64 bits.
  if (error != std::errc() || rest != text.data() + end || begin == end) return std::nullopt;
  return value;
}

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  return contract::NamesEqual(a, b);
}

// The value counts only while status is Ok; on failure it stays Empty.
struct Converted {
  DispatchStatus status = DispatchStatus::Ok;
  Value value;
};

// Any integer kind as a 64-bit number; text parsed; Empty as 0.
std::optional<int64_t> NumberOf(const Value& v, DispatchStatus* failure) {
  // *failure is written only when nothing is returned, so a caller can pass a status that starts
  // as Ok and leave it alone on success.
  switch (v.kind()) {
    case Value::Kind::Empty:
      return 0;
    case Value::Kind::I2:
      return *v.AsI2();
    case Value::Kind::Bool:
      // The stored bits are used as they are, so a true value held as -1 becomes the long -1, not
      // 1.
      return *v.AsBool();
    case Value::Kind::I4:
      return *v.AsI4();
    case Value::Kind::String: {
      if (auto n = ParseNumber(*v.AsString())) return n;
      // -1 is VARIANT_TRUE, so the text "true" gives the same number as a Bool holding the
      // automation true value.
      if (NamesEqualIgnoringCase(*v.AsString(), "true")) return -1;
      if (NamesEqualIgnoringCase(*v.AsString(), "false")) return 0;
      break;
    }
    case Value::Kind::ArrayI2:
      break;
  }
  *failure = DispatchStatus::TypeMismatch;
  return std::nullopt;
}

// The target type picks the rule, the source kind is handled inside it. Each path either sets the
// value and leaves status Ok, or sets a failure status and leaves the value Empty.
Converted Convert(const Value& v, const ParamSpec& param) {
  Converted out;
  switch (param.type) {
    case TypeCode::I4:
    // An enum is checked only for fitting 32 bits. Whether the number is one of the enum's values
    // is not looked at here.
    case TypeCode::Enum: {
      auto n = NumberOf(v, &out.status);
      if (!n) return out;
      // Compared while still 64 bits wide, so the cast below cannot change the number: the text
      // "2147483648" is one above the maximum and ends as Overflow.
      if (*n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max()) {
        out.status = DispatchStatus::Overflow;
        return out;
      }
      out.value = Value::I4(static_cast<int32_t>(*n));
      return out;
    }
    case TypeCode::I2: {
      auto n = NumberOf(v, &out.status);
      if (!n) return out;
      // The same check at 16 bits: 32767 passes, 40000 is an Overflow rather than wrapping to a
      // negative short.
      if (*n < std::numeric_limits<int16_t>::min() || *n > std::numeric_limits<int16_t>::max()) {
        out.status = DispatchStatus::Overflow;
        return out;
      }
      out.value = Value::I2(static_cast<int16_t>(*n));
      return out;
    }
    case TypeCode::Bool: {
      // A boolean keeps its bits; any other number is true when it is not zero.
      if (auto b = v.AsBool()) {
        // Bool(1) stays 1 and is not turned into -1, so the control sees exactly what the host
        // passed.
        out.value = Value::Bool(*b);
        return out;
      }
      auto n = NumberOf(v, &out.status);
      if (!n) return out;
      // Tested on the full 64-bit number, with no range check, so 65536 is true although its low
      // 16 bits are zero. The text "false" arrives as 0 and gives false.
      out.value = Value::Flag(*n != 0);
      return out;
    }
    case TypeCode::Bstr: {
      switch (v.kind()) {
        case Value::Kind::Empty:
          out.value = Value::String("");
          return out;
        case Value::Kind::String:
          out.value = v;
          return out;
        case Value::Kind::I2:
          out.value = Value::String(std::to_string(*v.AsI2()));
          return out;
        case Value::Kind::I4:
          out.value = Value::String(std::to_string(*v.AsI4()));
          return out;
        case Value::Kind::Bool:
          // A Bool becomes a word, unlike the integer kinds, which become digits. NumberOf reads
          // both words back, so the text converts to a boolean again.
          out.value = Value::String(*v.AsBool() != 0 ? "True" : "False");
          return out;
        case Value::Kind::ArrayI2:
          break;
      }
      out.status = DispatchStatus::TypeMismatch;
      return out;
    }
    // Neither type is accepted as an input, so such a parameter falls through to TypeMismatch
    // whatever the argument.
    case TypeCode::None:
    case TypeCode::SafeArrayI2:
      break;
  }
  out.status = DispatchStatus::TypeMismatch;
  return out;
}

// The kind is part of the search because the get and put of a property can share a DISPID. The
// returned pointer stays valid after the search, as the table is built once and never changed.
const MemberEntry* Find(int32_t dispid, InvokeKind kind) {
  for (const MemberEntry& entry : MemberTable()) {
    if (entry.dispid == dispid && entry.kind == kind && entry.call) return &entry;
  }
  return nullptr;
}

// The names are string literals, so the string_view stored in an EventCall stays valid even if a
// sink keeps it after the event.
const char* EventName(control::EventId id) {
  switch (id) {
    case control::EventId::Error:
      return "Error";
    case control::EventId::GrabBlock:
      return "GrabBlock";
    case control::EventId::EndReadTrack:
      return "EndReadTrack";
    case control::EventId::CDDBQueryStatus:
      return "CDDBQueryStatus";
    case control::EventId::GrabRetry:
      return "GrabRetry";
    case control::EventId::MediaChange:
      return "MediaChange";
  }
  return "";
}

}  // namespace

const char* StatusName(DispatchStatus status) {
  switch (status) {
    case DispatchStatus::Ok:
      return "Ok";
    case DispatchStatus::UnknownName:
      return "UnknownName";
    case DispatchStatus::MemberNotFound:
      return "MemberNotFound";
    case DispatchStatus::BadParamCount:
      return "BadParamCount";
    case DispatchStatus::TypeMismatch:
      return "TypeMismatch";
    case DispatchStatus::Overflow:
      return "Overflow";
  }
  return "?";
}

const std::vector<MemberEntry>& MemberTable() {
  // Built on first use, and C++ guarantees that this happens once even when several threads arrive
  // together. References to entries hold until the program's static objects are destroyed.
  static const std::vector<MemberEntry> table = BuildTable();
  return table;
}

// The first entry with the name decides, whatever its kind, so all entries of one name must carry
// the same DISPID. Unbound members are found as well; a call to one then ends as MemberNotFound,
// not UnknownName.
std::optional<int32_t> Dispatcher::IdOfName(std::string_view name) const {
  for (const MemberEntry& entry : MemberTable()) {
    if (NamesEqualIgnoringCase(entry.name, name)) return entry.dispid;
  }
  return std::nullopt;
}

CallResult Dispatcher::Invoke(std::string_view name, InvokeKind kind, std::vector<Value> args) {
  const auto dispid = IdOfName(name);
  if (!dispid) return {DispatchStatus::UnknownName, {}, -1};
  // Nothing may be done with this object after the inner call, which can end with the dispatcher
  // destroyed; its result is returned directly.
  return Invoke(*dispid, kind, std::move(args));
}

PreparedArguments PrepareArguments(const MemberEntry& member, const std::vector<Value>& args) {
  PreparedArguments out;
  // The retval, where there is one, is the last parameter; all before it are inputs.
  const std::vector<ParamSpec>& params = member.params;
  // For parameters (long, long, retval long) this gives 2 inputs. Without a retval every parameter
  // is an input.
  const size_t inputs =
      !params.empty() && IsRetval(params.back()) ? params.size() - 1 : params.size();
  size_t required = 0;
  for (size_t i = 0; i < inputs; ++i) {
    // The count runs up to the last parameter that is not optional, since arguments are matched by
    // position. For (required, optional) it is 1; for (optional, required) it is 2, and the first
    // must then be passed as Empty to be left out.
    if ((params[i].flags & contract::kParamOptional) == 0) required = i + 1;
  }
  if (args.size() < required || args.size() > inputs) {
    out.status = DispatchStatus::BadParamCount;
    return out;
  }
  // Stands in for an argument beyond the end of args. Being Empty, it converts to 0, false or
  // empty text when the parameter has no default.
  static const Value kMissing;
  out.values.reserve(inputs);
  for (size_t i = 0; i < inputs; ++i) {
    const ParamSpec& param = params[i];
    // The size test must come first, as args[i] does not exist for an omitted trailing argument.
    const bool missing = i >= args.size() || args[i].empty();
    if (missing && param.defaultValue) {
      // The default goes in as I4 without passing through Convert, so it fits long and enum
      // parameters, whose bindings read it with I4Of.
      out.values.push_back(Value::I4(*param.defaultValue));
      continue;
    }
    Converted c = Convert(missing ? kMissing : args[i], param);
    if (c.status != DispatchStatus::Ok) {
      out.status = c.status;
      out.argumentIndex = static_cast<int>(i);
      // Drops the arguments already converted, so a failed result never carries a partial list.
      // The first failing argument ends the work; later ones are not examined.
      out.values.clear();
      return out;
    }
    out.values.push_back(std::move(c.value));
  }
  return out;
}

CallResult Dispatcher::Invoke(int32_t dispid, InvokeKind kind, std::vector<Value> args) {
  // Let go of last: when the owner went during the call, this destroys the control and this
  // dispatcher, and nothing of either is used after.
  const std::shared_ptr<const void> hold = owner_.lock();
  // The result is fully built before hold is released, and CallResult keeps no reference to the
  // control, so it can still be returned when that release destroys everything.
  return InvokeHeld(dispid, kind, std::move(args));
}

CallResult Dispatcher::InvokeHeld(int32_t dispid, InvokeKind kind, std::vector<Value> args) {
  // Lookup and conversion are both finished before the control is touched, so any status other
  // than Ok leaves its state unchanged.
  const MemberEntry* entry = Find(dispid, kind);
  if (entry == nullptr) return {DispatchStatus::MemberNotFound, {}, -1};
  PreparedArguments prepared = PrepareArguments(*entry, args);
  if (prepared.status != DispatchStatus::Ok) {
    return {prepared.status, {}, prepared.argumentIndex};
  }
  // The control's members catch everything themselves; this covers only the binding.
  try {
    // The bindings take the list by non-const reference, so they get the prepared copy, not the
    // host's arguments.
    return {DispatchStatus::Ok, entry->call(control_, prepared.values), -1};
  } catch (...) {
    // Still Ok, because any other status would tell the host that the member did not run. The
    // result is Empty, for instance when memory runs out while a result is being built.
    return {DispatchStatus::Ok, {}, -1};
  }
}

// ---- events ----

EventSinkList::Cookie EventSinkList::Advise(EventSink* sink) {
  // A null sink takes no slot, and the 0 returned is refused by Unadvise.
  if (sink == nullptr) return 0;
  // The pointer is not owned: a sink must be unadvised before it is destroyed. The same sink
  // advised twice takes two slots and gets each event twice.
  slots_.push_back(sink);
  return static_cast<Cookie>(slots_.size());
}

bool EventSinkList::Unadvise(Cookie cookie) {
  // Zero is ruled out before cookie - 1 is formed, and the upper bound before the slot is read. A
  // cookie already used finds a null slot and gives false.
  if (cookie == 0 || cookie > slots_.size() || slots_[cookie - 1] == nullptr) return false;
  // The slot is emptied, not erased, so later cookies keep their index: with 1, 2 and 3 given out,
  // removing 2 leaves 3 at index 2. It also keeps a running Fire from skipping a sink.
  slots_[cookie - 1] = nullptr;
  return true;
}

void EventSinkList::UnadviseAll() {
  // The slots themselves stay, which keeps the next cookie above all earlier ones and lets a
  // running Fire pass over the nulls.
  for (EventSink*& sink : slots_) sink = nullptr;
}

size_t EventSinkList::Count() const {
  size_t n = 0;
  // Removed sinks leave null slots behind, so slots_.size() would count too many.
  for (EventSink* sink : slots_) n += sink != nullptr ? 1 : 0;
  return n;
}

void EventSinkList::Fire(control::EventId id, const control::EventArgument& argument) {
  EventCall call{static_cast<int32_t>(id), EventName(id), {}};
  // Fixed before the first handler runs: with two slots, a sink that a handler adds goes to index
  // 2 and is not reached. The walk uses indices because such an addition may move the vector's
  // storage.
  const size_t slotCount = slots_.size();
  for (size_t i = 0; i < slotCount; ++i) {
    // Looked up afresh each time: a handler may have removed this sink or added others.
    EventSink* sink = i < slots_.size() ? slots_[i] : nullptr;
    if (sink == nullptr) continue;
    // Every sink gets the argument afresh, whatever an earlier one did with its copy.
    call.args.clear();
    switch (argument.kind) {
      case control::EventArgument::Kind::I4:
        call.args.push_back(Value::I4(argument.value));
        break;
      case control::EventArgument::Kind::I2:
        call.args.push_back(Value::I2(static_cast<int16_t>(argument.value)));
        break;
      case control::EventArgument::Kind::None:
        break;
    }
    try {
      // Handlers may call Advise, Unadvise or UnadviseAll from here. The list is read again after
      // each one returns, so it must outlive the handlers it calls.
      sink->OnEvent(call);
    } catch (...) {
    }
  }
}

// ---- Value ----

std::vector<int16_t> Value::TakeArrayI2() {
  // Any other kind gives an empty vector and is left untouched, so an empty result alone does not
  // tell a wrong kind from an array without samples.
  if (kind_ != Kind::ArrayI2) return {};
  // The 4 is the position of the array in the payload's type list and must follow any reordering
  // there. After the move the value is reset to Empty, so a second call returns nothing.
  std::vector<int16_t> out = std::move(std::get<4>(payload_));
  *this = Value();
  return out;
}

std::string Describe(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Empty:
      return "Empty";
    case Value::Kind::I2:
      return "I2 " + std::to_string(*value.AsI2());
    case Value::Kind::I4:
      return "I4 " + std::to_string(*value.AsI4());
    case Value::Kind::Bool:
      // Prints the stored number rather than a word, so a true held as 1 can be told from one held
      // as -1.
      return "Bool " + std::to_string(*value.AsBool());
    case Value::Kind::String:
      return "String \"" + *value.AsString() + "\"";
    case Value::Kind::ArrayI2:
      // Only the element count is shown: an array of three samples reads "ArrayI2[3]".
      return "ArrayI2[" + std::to_string(value.AsArrayI2()->size()) + "]";
  }
  return "?";
}

}  // namespace control::dispatch
