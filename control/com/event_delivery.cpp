/*
 * Turns one core event into one InvokeAll call on the connection point, packing its argument, if
 * any, as a VARIANT.
 */
#include "control/com/event_delivery.h"

#include "platform/win32/com/variant.h"

namespace com {

void EventDelivery::Fire(control::EventId id, const control::EventArgument& argument) {
  Variant parameter;
  switch (argument.kind) {
    case control::EventArgument::Kind::None:
      point_->InvokeAll(static_cast<DISPID>(id), nullptr);
      return;
    case control::EventArgument::Kind::I4:
      V_VT(parameter.get()) = VT_I4;
      V_I4(parameter.get()) = argument.value;
      break;
    case control::EventArgument::Kind::I2:
      V_VT(parameter.get()) = VT_I2;
      // Only the low 16 bits survive: 0x12345 goes out as 0x2345, and 65535 as -1.
      V_I2(parameter.get()) = static_cast<SHORT>(argument.value & 0xFFFF);
      break;
  }
  point_->InvokeAll(static_cast<DISPID>(id), parameter.get());
}

}  // namespace com
