#pragma once
// The core's events as dispatch calls on the sinks of the _IRipvaneEvents connection point: the
// event's DISPID, and the argument as the variant type the core names (VT_I4, the low 16 bits
// as VT_I2, or none).
#include "control/com/connection_point.h"
#include "control/events.h"

namespace control::com {

class EventDelivery final : public control::EventSinks {
 public:
  explicit EventDelivery(ConnectionPoint* point) : point_(point) {}
  void Fire(control::EventId id, const control::EventArgument& argument) override;

 private:
  ConnectionPoint* point_;
};

}  // namespace control::com
