// The dispatch table of IRipvane, argument conversion, and the event sink list.
#include "control/dispatch/dispatcher.h"

#include <charconv>
#include <limits>

#include "control/ripvane_control.h"

namespace dispatch {
namespace {

using contract::TypeCode;
using control::RipvaneControl;
using Args = std::vector<Value>;

constexpr uint16_t kIn = contract::kParamIn;
constexpr uint16_t kRetval = contract::kParamOut | contract::kParamRetval;
constexpr uint16_t kOptional =
    contract::kParamIn | contract::kParamOptional | contract::kParamHasDefault;

ParamSpec InParam(TypeCode type, std::string enumName = "") {
  return {type, std::move(enumName), kIn, {}};
}
ParamSpec RetvalParam(TypeCode type, std::string enumName = "") {
  return {type, std::move(enumName), kRetval, {}};
}
ParamSpec OptionalParam(std::string enumName, int32_t byDefault) {
  return {TypeCode::Enum, std::move(enumName), kOptional, byDefault};
}

bool IsRetval(const ParamSpec& p) { return (p.flags & contract::kParamRetval) != 0; }

int32_t I4Of(const Value& v) { return *v.AsI4(); }
int16_t BoolOf(const Value& v) { return *v.AsBool(); }
const std::string& TextOf(const Value& v) { return *v.AsString(); }

// ---- members: each kind of signature once ----

MemberEntry GetLong(std::string name, int32_t dispid, void (RipvaneControl::*get)(int32_t*),
                    TypeCode type = TypeCode::I4, std::string enumName = "") {
  return {std::move(name),
          dispid,
          InvokeKind::Get,
          {RetvalParam(type, std::move(enumName))},
          [get](RipvaneControl& c, Args&) {
            int32_t value = 0;
            (c.*get)(&value);
            return Value::I4(value);
          }};
}
MemberEntry GetEnum(std::string name, int32_t dispid, void (RipvaneControl::*get)(int32_t*),
                    std::string enumName) {
  return GetLong(std::move(name), dispid, get, TypeCode::Enum, std::move(enumName));
}
MemberEntry PutLong(std::string name, int32_t dispid, void (RipvaneControl::*put)(int32_t),
                    TypeCode type = TypeCode::I4, std::string enumName = "") {
  return {std::move(name),
          dispid,
          InvokeKind::Put,
          {InParam(type, std::move(enumName))},
          [put](RipvaneControl& c, Args& args) {
            (c.*put)(I4Of(args[0]));
            return Value();
          }};
}
MemberEntry PutEnum(std::string name, int32_t dispid, void (RipvaneControl::*put)(int32_t),
                    std::string enumName) {
  return PutLong(std::move(name), dispid, put, TypeCode::Enum, std::move(enumName));
}
MemberEntry GetFlag(std::string name, int32_t dispid, void (RipvaneControl::*get)(int16_t*)) {
  return {std::move(name),
          dispid,
          InvokeKind::Get,
          {RetvalParam(TypeCode::Bool)},
          [get](RipvaneControl& c, Args&) {
            int16_t value = 0;
            (c.*get)(&value);
            return Value::Bool(value);
          }};
}
MemberEntry PutFlag(std::string name, int32_t dispid, void (RipvaneControl::*put)(int16_t)) {
  return {std::move(name),
          dispid,
          InvokeKind::Put,
          {InParam(TypeCode::Bool)},
          [put](RipvaneControl& c, Args& args) {
            (c.*put)(BoolOf(args[0]));
            return Value();
          }};
}
MemberEntry GetText(std::string name, int32_t dispid, void (RipvaneControl::*get)(std::string*)) {
  return {std::move(name),
          dispid,
          InvokeKind::Get,
          {RetvalParam(TypeCode::Bstr)},
          [get](RipvaneControl& c, Args&) {
            std::string value;
            (c.*get)(&value);
            return Value::String(std::move(value));
          }};
}
MemberEntry PutText(std::string name, int32_t dispid,
                    void (RipvaneControl::*put)(const std::string&)) {
  return {std::move(name),
          dispid,
          InvokeKind::Put,
          {InParam(TypeCode::Bstr)},
          [put](RipvaneControl& c, Args& args) {
            (c.*put)(TextOf(args[0]));
            return Value();
          }};
}
MemberEntry Method(std::string name, int32_t dispid, void (RipvaneControl::*method)()) {
  return {std::move(name), dispid, InvokeKind::Method, {}, [method](RipvaneControl& c, Args&) {
            (c.*method)();
            return Value();
          }};
}
MemberEntry GrabMethod(std::string name, int32_t dispid,
                       void (RipvaneControl::*grab)(const std::string&, int32_t*)) {
  return {std::move(name),
          dispid,
          InvokeKind::Method,
          {InParam(TypeCode::Bstr), RetvalParam(TypeCode::I4)},
          [grab](RipvaneControl& c, Args& args) {
            int32_t result = 0;
            (c.*grab)(TextOf(args[0]), &result);
            return Value::I4(result);
          }};
}

std::vector<MemberEntry> BuildTable() {
  using R = RipvaneControl;
  using T = TypeCode;
  std::vector<MemberEntry> table = {
      GetLong("driveNum", 1, &R::get_driveNum),
      PutLong("driveNum", 1, &R::put_driveNum),
      GetLong("driveCount", 2, &R::get_driveCount),
      GetText("driveName", 3, &R::get_driveName),
      GetText("driveLetter", 4, &R::get_driveLetter),
      GetEnum("driveReadType", 5, &R::get_driveReadType, "ReadTypeConstants"),
      PutEnum("driveReadType", 5, &R::put_driveReadType, "ReadTypeConstants"),
      GetLong("driveSpeed", 6, &R::get_driveSpeed),
      PutLong("driveSpeed", 6, &R::put_driveSpeed),
      GetLong("driveSpinUpTime", 7, &R::get_driveSpinUpTime),
      PutLong("driveSpinUpTime", 7, &R::put_driveSpinUpTime),
      GetFlag("driveLockCDTrayDuringGrab", 9, &R::get_driveLockCDTrayDuringGrab),
      PutFlag("driveLockCDTrayDuringGrab", 9, &R::put_driveLockCDTrayDuringGrab),
      GetEnum("cdType", 20, &R::get_cdType, "CDDiskType"),
      GetLong("cdID", 21, &R::get_cdID),
      GetEnum("grabModePreset", 30, &R::get_grabModePreset, "GrabModePreset"),
      PutEnum("grabModePreset", 30, &R::put_grabModePreset, "GrabModePreset"),
      GetEnum("grabOnErrorAction", 31, &R::get_grabOnErrorAction, "GrabActionOnError"),
      PutEnum("grabOnErrorAction", 31, &R::put_grabOnErrorAction, "GrabActionOnError"),
      GetLong("grabOnErrorRetries", 32, &R::get_grabOnErrorRetries),
      PutLong("grabOnErrorRetries", 32, &R::put_grabOnErrorRetries),
      GetFlag("grabUseExternalASPI", 33, &R::get_grabUseExternalASPI),
      PutFlag("grabUseExternalASPI", 33, &R::put_grabUseExternalASPI),
      GetFlag("grabSafeMode", 34, &R::get_grabSafeMode),
      PutFlag("grabSafeMode", 34, &R::put_grabSafeMode),
      GetLong("trackNum", 50, &R::get_trackNum),
      PutLong("trackNum", 50, &R::put_trackNum),
      GetLong("trackCount", 51, &R::get_trackCount),
      GetLong("trackDuration", 52, &R::get_trackDuration),
      GetLong("trackSamples", 53, &R::get_trackSamples),
      GetLong("cddbTimeOut", 64, &R::get_cddbTimeOut),
      PutLong("cddbTimeOut", 64, &R::put_cddbTimeOut),
      GetText("cddbServerAddress", 65, &R::get_cddbServerAddress),
      PutText("cddbServerAddress", 65, &R::put_cddbServerAddress),
      GetText("cddbAgentName", 66, &R::get_cddbAgentName),
      PutText("cddbAgentName", 66, &R::put_cddbAgentName),
      GetLong("cddbServerHTTPPort", 67, &R::get_cddbServerHTTPPort),
      PutLong("cddbServerHTTPPort", 67, &R::put_cddbServerHTTPPort),
      GetText("cddbUserEMail", 68, &R::get_cddbUserEMail),
      PutText("cddbUserEMail", 68, &R::put_cddbUserEMail),
      GetText("cddbCGIScript", 69, &R::get_cddbCGIScript),
      PutText("cddbCGIScript", 69, &R::put_cddbCGIScript),
      GetText("cddbInfoArtist", 70, &R::get_cddbInfoArtist),
      GetText("cddbInfoAlbum", 71, &R::get_cddbInfoAlbum),
      GetText("cddbInfoGenre", 72, &R::get_cddbInfoGenre),
      GetText("cddbInfoTitle", 73, &R::get_cddbInfoTitle),
      GetLong("sfmdGrabTime", 80, &R::get_sfmdGrabTime),
      GetLong("sfmdCoolDownTime", 81, &R::get_sfmdCoolDownTime),
      Method("RefreshCD", 90, &R::RefreshCD),
      {"OpenTrack",
       91,
       InvokeKind::Method,
       {InParam(T::I4)},
       [](R& c, Args& args) {
         c.OpenTrack(I4Of(args[0]));
         return Value();
       }},
      {"ReadTrack",
       92,
       InvokeKind::Method,
       {InParam(T::I4), RetvalParam(T::SafeArrayI2)},
       [](R& c, Args& args) {
         // The samples are moved into the result: the caller owns them from here on.
         std::vector<int16_t> samples;
         c.ReadTrack(I4Of(args[0]), &samples);
         return Value::ArrayI2(std::move(samples));
       }},
      {"SeekTrack",
       93,
       InvokeKind::Method,
       {InParam(T::I4), OptionalParam("FileSeekConstants", 3), RetvalParam(T::I4)},
       [](R& c, Args& args) {
         int32_t current = 0;
         c.SeekTrack(I4Of(args[0]), I4Of(args[1]), &current);
         return Value::I4(current);
       }},
      Method("CloseTrack", 94, &R::CloseTrack),
      GrabMethod("GrabTrackToWav", 95, &R::GrabTrackToWav),
      GrabMethod("GrabTrackToRaw", 96, &R::GrabTrackToRaw),
      Method("CancelGrab", 97, &R::CancelGrab),
      Method("Eject", 98, &R::Eject),
      {"GetCDDBInfo",
       99,
       InvokeKind::Method,
       {OptionalParam("CDDBSource", 0), RetvalParam(T::Bool)},
       [](R& c, Args& args) {
         int16_t found = 0;
         c.GetCDDBInfo(I4Of(args[0]), &found);
         return Value::Bool(found);
       }},
      {"SetSafeModeParams",
       100,
       InvokeKind::Method,
       {InParam(T::I4), InParam(T::I4)},
       [](R& c, Args& args) {
         c.SetSafeModeParams(I4Of(args[0]), I4Of(args[1]));
         return Value();
       }},
      GetLong("Status", 110, &R::get_Status),
      GetEnum("LastErrorNum", 111, &R::get_LastErrorNum, "ErrorConstants"),
  };
  return table;
}

// ---- argument conversion ----

// Whole decimal text, optionally signed, with blanks around it.
std::optional<int64_t> ParseNumber(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  if (begin < end && text[begin] == '+') ++begin;
  int64_t value = 0;
  const auto [rest, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  if (error != std::errc() || rest != text.data() + end || begin == end) return std::nullopt;
  return value;
}

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  return contract::NamesEqual(a, b);
}

struct Converted {
  DispatchStatus status = DispatchStatus::Ok;
  Value value;
};

// Any integer kind as a 64-bit number; text parsed; Empty as 0.
std::optional<int64_t> NumberOf(const Value& v, DispatchStatus* failure) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      return 0;
    case Value::Kind::I2:
      return *v.AsI2();
    case Value::Kind::Bool:
      return *v.AsBool();
    case Value::Kind::I4:
      return *v.AsI4();
    case Value::Kind::String: {
      if (auto n = ParseNumber(*v.AsString())) return n;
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

Converted Convert(const Value& v, const ParamSpec& param) {
  Converted out;
  switch (param.type) {
    case TypeCode::I4:
    case TypeCode::Enum: {
      auto n = NumberOf(v, &out.status);
      if (!n) return out;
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
        out.value = Value::Bool(*b);
        return out;
      }
      auto n = NumberOf(v, &out.status);
      if (!n) return out;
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
          out.value = Value::String(*v.AsBool() != 0 ? "True" : "False");
          return out;
        case Value::Kind::ArrayI2:
          break;
      }
      out.status = DispatchStatus::TypeMismatch;
      return out;
    }
    case TypeCode::None:
    case TypeCode::SafeArrayI2:
      break;
  }
  out.status = DispatchStatus::TypeMismatch;
  return out;
}

const MemberEntry* Find(int32_t dispid, InvokeKind kind) {
  for (const MemberEntry& entry : MemberTable()) {
    if (entry.dispid == dispid && entry.kind == kind) return &entry;
  }
  return nullptr;
}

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
  static const std::vector<MemberEntry> table = BuildTable();
  return table;
}

std::optional<int32_t> Dispatcher::IdOfName(std::string_view name) const {
  for (const MemberEntry& entry : MemberTable()) {
    if (NamesEqualIgnoringCase(entry.name, name)) return entry.dispid;
  }
  return std::nullopt;
}

CallResult Dispatcher::Invoke(std::string_view name, InvokeKind kind, std::vector<Value> args) {
  const auto dispid = IdOfName(name);
  if (!dispid) return {DispatchStatus::UnknownName, {}, -1};
  return Invoke(*dispid, kind, std::move(args));
}

PreparedArguments PrepareArguments(const MemberEntry& member, const std::vector<Value>& args) {
  PreparedArguments out;
  std::vector<const ParamSpec*> inputs;
  size_t required = 0;
  for (const ParamSpec& param : member.params) {
    if (IsRetval(param)) continue;
    inputs.push_back(&param);
    if ((param.flags & contract::kParamOptional) == 0) required = inputs.size();
  }
  if (args.size() < required || args.size() > inputs.size()) {
    out.status = DispatchStatus::BadParamCount;
    return out;
  }
  out.values.reserve(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const ParamSpec& param = *inputs[i];
    const bool missing = i >= args.size() || args[i].empty();
    if (missing && param.defaultValue) {
      out.values.push_back(Value::I4(*param.defaultValue));
      continue;
    }
    Converted c = Convert(missing ? Value() : args[i], param);
    if (c.status != DispatchStatus::Ok) {
      out.status = c.status;
      out.argumentIndex = static_cast<int>(i);
      out.values.clear();
      return out;
    }
    out.values.push_back(std::move(c.value));
  }
  return out;
}

CallResult Dispatcher::Invoke(int32_t dispid, InvokeKind kind, std::vector<Value> args) {
  const MemberEntry* entry = Find(dispid, kind);
  if (entry == nullptr) return {DispatchStatus::MemberNotFound, {}, -1};
  PreparedArguments prepared = PrepareArguments(*entry, args);
  if (prepared.status != DispatchStatus::Ok) {
    return {prepared.status, {}, prepared.argumentIndex};
  }
  // The control's members catch everything themselves; this covers only the binding.
  try {
    return {DispatchStatus::Ok, entry->call(control_, prepared.values), -1};
  } catch (...) {
    return {DispatchStatus::Ok, {}, -1};
  }
}

// ---- events ----

EventSinkList::Cookie EventSinkList::Advise(EventSink* sink) {
  if (sink == nullptr) return 0;
  slots_.push_back(sink);
  return static_cast<Cookie>(slots_.size());
}

bool EventSinkList::Unadvise(Cookie cookie) {
  if (cookie == 0 || cookie > slots_.size() || slots_[cookie - 1] == nullptr) return false;
  slots_[cookie - 1] = nullptr;
  return true;
}

size_t EventSinkList::Count() const {
  size_t n = 0;
  for (EventSink* sink : slots_) n += sink != nullptr ? 1 : 0;
  return n;
}

void EventSinkList::Fire(control::EventId id, const control::EventArgument& argument) {
  EventCall call{static_cast<int32_t>(id), EventName(id), {}};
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
      sink->OnEvent(call);
    } catch (...) {
    }
  }
}

// ---- Value ----

std::vector<int16_t> Value::TakeArrayI2() {
  if (kind_ != Kind::ArrayI2) return {};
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
      return "Bool " + std::to_string(*value.AsBool());
    case Value::Kind::String:
      return "String \"" + *value.AsString() + "\"";
    case Value::Kind::ArrayI2:
      return "ArrayI2[" + std::to_string(value.AsArrayI2()->size()) + "]";
  }
  return "?";
}

}  // namespace dispatch
