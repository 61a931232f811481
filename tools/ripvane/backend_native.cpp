// The control in process, through the native dispatch: the process's platform and disc layer,
// real drives through the pass-through variant and virtual drives from RIPVANE_VIRTUAL_DRIVES.
#include <string>
#include <utility>

#include "control/dispatch/hosted_control.h"
#include "platform/timers.h"
#include "tools/ripvane/backend.h"

namespace ripvane {
namespace {

using control::dispatch::CallResult;
using control::dispatch::DispatchStatus;
using control::dispatch::Value;

// Serves the same Backend contract without COM. Replies go through Checked, which turns a status
// other than Ok into a BackendError, so the methods below look only at the type of the value.
class NativeBackend final : public Backend {
 public:
  NativeBackend()
      : sink_([this](const control::dispatch::EventCall& event) {
          ControlEvent note{static_cast<EventKind>(event.dispid), 0};
          // Takes the first argument in either integer width; an event without arguments, or with
          // one of another type, keeps the value 0.
          if (!event.args.empty()) {
            if (auto v = event.args[0].AsI4()) note.value = *v;
            if (auto v = event.args[0].AsI2()) note.value = *v;
          }
          Deliver(note);
          return true;
        }),
        hosted_(control::dispatch::CreateProcessControl()) {
    // Subscribed in the constructor's body, when both sink_ and hosted_ exist.
    hosted_->Sinks().Advise(&sink_);
  }

  // Tries the numeric types in turn and then the flag, so that properties of any of these types
  // can be read by one method. A text is not parsed here and throws.
  int32_t GetLong(std::string_view property) override {
    const Value v = Checked(property, d().Get(property));
    if (auto n = v.AsI4()) return *n;
    if (auto n = v.AsI2()) return *n;
    if (auto n = v.AsBool()) return *n;
    throw BackendError(std::string(property) + " is not a number");
  }
  int32_t CallLong(std::string_view property, int32_t first, int32_t second) override {
    const Value v = Checked(property, d().Call(property, {Value::I4(first), Value::I4(second)}));
    if (auto n = v.AsI4()) return *n;
    if (auto n = v.AsI2()) return *n;
    throw BackendError(std::string(property) + " is not a number");
  }
  int32_t CallNumber(std::string_view method, const std::vector<int32_t>& args) override {
    const Value v = Checked(method, d().Call(method, Numbers(args)));
    if (auto n = v.AsI4()) return *n;
    if (auto n = v.AsI2()) return *n;
    if (auto n = v.AsBool()) return *n;
    throw BackendError(std::string(method) + " is not a number");
  }
  std::string CallText(std::string_view method, const std::vector<int32_t>& args) override {
    const Value v = Checked(method, d().Call(method, Numbers(args)));
    // Only a value that already is a text is accepted; a number is not formatted into one but
    // throws.
    if (const std::string* s = v.AsString()) return *s;
    throw BackendError(std::string(method) + " is not a text");
  }
  static std::vector<Value> Numbers(const std::vector<int32_t>& args) {
    std::vector<Value> values;
    for (int32_t a : args) values.push_back(Value::I4(a));
    return values;
  }
  std::string GetText(std::string_view property) override {
    const Value v = Checked(property, d().Get(property));
    if (const std::string* s = v.AsString()) return *s;
    throw BackendError(std::string(property) + " is not a text");
  }
  void PutLong(std::string_view property, int32_t value) override {
    // Called for its check alone: a put has no value to use, but a refused one has to throw.
    Checked(property, d().Put(property, Value::I4(value)));
  }
  void PutText(std::string_view property, const std::string& value) override {
    Checked(property, d().Put(property, Value::String(value)));
  }
  void PutFlag(std::string_view property, bool value) override {
    Checked(property, d().Put(property, Value::Flag(value)));
  }
  void Call(std::string_view method) override { Checked(method, d().Call(method)); }
  void Grab(std::string_view method, const std::string& fileName) override {
    Checked(method, d().Call(method, {Value::String(fileName)}));
  }
  bool GetCDDBInfo(int32_t source) override {
    const Value v = Checked("GetCDDBInfo", d().Call("GetCDDBInfo", {Value::I4(source)}));
    auto found = v.AsBool();
    // True needs both a flag in the reply and the automation value -1; a reply of another type
    // means nothing was found.
    return found && *found == -1;
  }
  void Pump() override { platform::PumpTimers(); }

 private:
  control::dispatch::Dispatcher& d() { return hosted_->Dispatch(); }

  // Takes the result by value so that its contents can be moved out instead of copied. The message
  // pairs the member with the name of the status, as in "driveNum: " followed by that name.
  static Value Checked(std::string_view member, CallResult result) {
    if (result.status != DispatchStatus::Ok) {
      throw BackendError(std::string(member) + ": " + control::dispatch::StatusName(result.status));
    }
    return std::move(result.value);
  }

  // Members are destroyed in reverse order of declaration, so hosted_ has to stay below this one.
  control::dispatch::FunctionSink sink_;  // outlives the control, which holds a pointer to it
  std::unique_ptr<control::dispatch::HostedControl> hosted_;
};

}  // namespace

// Does not touch the error text and never returns null; trouble while the control is being built
// would surface as an exception.
std::unique_ptr<Backend> CreateBackend(std::string* /*error*/) {
  return std::make_unique<NativeBackend>();
}

}  // namespace ripvane
