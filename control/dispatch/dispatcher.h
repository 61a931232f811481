#pragma once
// Late binding without COM: every member of the control's default interface (IRipvane2, which
// holds IRipvane's) called by name (without regard to case) or by DISPID, with the contract's
// argument types and optional defaults, and the control's events delivered to registered sinks.
//
// Arguments are given in declaration order (first argument first), without the out/retval
// parameter, whose value is the call's result. Arguments are converted the way automation
// converts them: any integer kind to a long, short or VARIANT_BOOL (a nonzero number becomes
// true), decimal text to a number, a number to text, nothing (Empty) to 0 or the empty string;
// an Empty argument for an optional parameter, like a missing one, takes the default.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/contract_table.h"
#include "control/dispatch/value.h"
#include "control/events.h"

namespace control {
class RipvaneControl;
}

namespace control::dispatch {

using contract::InvokeKind;

// How a call ended in dispatch. Anything but Ok means the member did not run; a member that ran
// reports its own failures through LastErrorNum and the Error event, as over COM.
enum class DispatchStatus {
  Ok,
  UnknownName,     // no member has this name
  MemberNotFound,  // no member has this DISPID with this kind of call
  BadParamCount,   // too few or too many arguments
  TypeMismatch,    // an argument cannot be converted to its parameter's type
  Overflow,        // a number does not fit its parameter's type
};
const char* StatusName(DispatchStatus status);

struct CallResult {
  DispatchStatus status = DispatchStatus::Ok;
  Value value;             // the out/retval value; Empty for puts and methods without one
  int argumentIndex = -1;  // the argument that failed conversion, counted from 0
};

// One parameter as the contract declares it.
using ParamSpec = contract::ContractParam;

// One member of the dispatch table: its name, DISPID, kind and parameters (retval included,
// last) as the contract table gives them, and the call that runs it on a control with converted
// arguments.
struct MemberEntry {
  std::string name;
  int32_t dispid;
  InvokeKind kind;
  std::vector<ParamSpec> params;
  std::function<Value(control::RipvaneControl&, std::vector<Value>&)> call;
};

// The table, in vtable order.
const std::vector<MemberEntry>& MemberTable();

// The arguments a member's call receives: one per parameter other than the retval, converted
// to the parameter's type, with defaults in place of missing optional ones.
struct PreparedArguments {
  DispatchStatus status = DispatchStatus::Ok;
  std::vector<Value> values;
  int argumentIndex = -1;  // the argument that failed conversion
};
PreparedArguments PrepareArguments(const MemberEntry& member, const std::vector<Value>& args);

class Dispatcher {
 public:
  // `owner`, where given, is what owns the control (and this dispatcher): each call holds it
  // until the call is over, so that a handler that lets go of it inside an event the call fires
  // does not destroy the control under the running member.
  explicit Dispatcher(control::RipvaneControl& control, std::weak_ptr<const void> owner = {})
      : control_(control), owner_(std::move(owner)) {}

  // The DISPID a name is bound to, or nothing.
  std::optional<int32_t> IdOfName(std::string_view name) const;

  CallResult Invoke(int32_t dispid, InvokeKind kind, std::vector<Value> args = {});
  CallResult Invoke(std::string_view name, InvokeKind kind, std::vector<Value> args = {});

  // Shorthands for hosts: property get and put, method call, by name.
  CallResult Get(std::string_view name) { return Invoke(name, InvokeKind::Get); }
  CallResult Put(std::string_view name, Value value) {
    return Invoke(name, InvokeKind::Put, {std::move(value)});
  }
  CallResult Call(std::string_view name, std::vector<Value> args = {}) {
    return Invoke(name, InvokeKind::Method, std::move(args));
  }

 private:
  CallResult InvokeHeld(int32_t dispid, InvokeKind kind, std::vector<Value> args);

  control::RipvaneControl& control_;
  std::weak_ptr<const void> owner_;
};

// An event as a sink receives it: the event's DISPID and name, and its argument in the kind the
// control passes it (I4; I2 for EndReadTrack; none for GrabRetry and MediaChange).
struct EventCall {
  int32_t dispid;
  std::string_view name;
  std::vector<Value> args;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  // The result is ignored, as is an exception: a failing sink keeps no other from the event.
  virtual bool OnEvent(const EventCall& event) = 0;
};

// The registered sinks, in registration order. Firing is synchronous and walks the slots as
// they stand when the event starts: a sink removed by a handler is not called afterwards, one
// added by a handler sees the next event.
class EventSinkList final : public control::EventSinks {
 public:
  using Cookie = uint32_t;  // 0 is never a cookie

  Cookie Advise(EventSink* sink);
  // False when the cookie names no registered sink.
  bool Unadvise(Cookie cookie);
  // Every sink at once; their cookies are not given out again.
  void UnadviseAll();
  size_t Count() const;

  void Fire(control::EventId id, const control::EventArgument& argument) override;

 private:
  std::vector<EventSink*> slots_;  // a slot's cookie is its index + 1; removed ones stay null
};

// A sink of a host's own function.
class FunctionSink final : public EventSink {
 public:
  explicit FunctionSink(std::function<bool(const EventCall&)> handler)
      : handler_(std::move(handler)) {}
  bool OnEvent(const EventCall& event) override { return handler_(event); }

 private:
  std::function<bool(const EventCall&)> handler_;
};

}  // namespace control::dispatch
