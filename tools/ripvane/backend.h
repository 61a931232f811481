#pragma once
// What the command-line host needs of a control, late bound by member name: on Windows a COM
// client of the registered module (IDispatch, with a sink on the events' connection point), on
// Linux the same control in process through the native dispatch. The commands see only this, so
// both builds behave, and print, alike.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/events.h"

namespace ripvane {

// The control's events: the core's own ids, which are the DISPIDs of _IRipvaneEvents.
using EventKind = control::EventId;

struct ControlEvent {
  EventKind kind;
  int32_t value = 0;  // the code, percentage, result or status; 0 for events without one
};

// A call the control could not take at all (an unknown member, a refused argument): a fault of
// this program or of the module, never an outcome the control reports through LastErrorNum.
class BackendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Text goes in and comes out as UTF-8 on Windows (the control sees its automation strings)
  // and as the control's own 8-bit text elsewhere.
  virtual int32_t GetLong(std::string_view property) = 0;
  virtual std::string GetText(std::string_view property) = 0;
  virtual void PutLong(std::string_view property, int32_t value) = 0;
  virtual void PutText(std::string_view property, const std::string& value) = 0;
  virtual void PutFlag(std::string_view property, bool value) = 0;
  // A method of two numbers that answers a number (accurateRipConfidence(track, version)).
  virtual int32_t CallLong(std::string_view method, int32_t first, int32_t second) = 0;
  // A method of numbers (none or a track) that answers a number or a flag (-1 true, 0 false):
  // DetectGaps(), trackPregap(track), trackPreEmphasis(track).
  virtual int32_t CallNumber(std::string_view method, const std::vector<int32_t>& args) = 0;
  // A method of numbers that answers a text: trackISRC(track), cdTextTitle(track).
  virtual std::string CallText(std::string_view method, const std::vector<int32_t>& args) = 0;

  // Methods without arguments (RefreshCD, CancelGrab, Eject).
  virtual void Call(std::string_view method) = 0;
  // GrabTrackToWav or GrabTrackToRaw: the name without its extension, which the control adds.
  virtual void Grab(std::string_view method, const std::string& fileName) = 0;
  virtual bool GetCDDBInfo(int32_t source) = 0;

  // Where a host lets the control's timer run: the media monitor ticks only here.
  virtual void Pump() = 0;

  // Every event, synchronously, from inside the call that fires it; the handler may call back
  // into the control (CancelGrab from a GrabBlock, as the contract allows).
  void SetEventHandler(std::function<void(const ControlEvent&)> handler) {
    handler_ = std::move(handler);
  }

 protected:
  void Deliver(const ControlEvent& event) {
    if (handler_) handler_(event);
  }

 private:
  std::function<void(const ControlEvent&)> handler_;
};

// The control of this platform; nullptr with the reason in *error when it cannot be had.
std::unique_ptr<Backend> CreateBackend(std::string* error);

}  // namespace ripvane
