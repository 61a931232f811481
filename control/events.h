#pragma once
// The control's outgoing events as the core sees them. The COM server delivers them through the
// connection point of _IRipvaneEvents; the native dispatch through its registered sinks.
#include <cstdint>

namespace control {

enum class EventId : int32_t {
  Error = 1,
  GrabBlock = 2,
  EndReadTrack = 3,
  CDDBQueryStatus = 4,
  GrabRetry = 5,
  MediaChange = 6,
};

// The one argument an event carries, with the variant type it is passed as.
struct EventArgument {
  enum class Kind : uint8_t { None, I4, I2 } kind = Kind::None;
  int32_t value = 0;  // for I2: the low 16 bits, sign-extended
};

// Every connected sink, in connection order. Fire returns when all handlers have returned; a
// failing sink does not stop the others.
class EventSinks {
 public:
  virtual ~EventSinks() = default;
  virtual void Fire(EventId id, const EventArgument& argument) = 0;
};

}  // namespace control
