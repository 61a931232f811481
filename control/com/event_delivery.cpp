/*
 * Turns one event of the core into one InvokeAll on the connection point, with the event id as
 * DISPID.
 */
#include "control/com/event_delivery.h"

namespace com {

void EventDelivery::Fire(control::EventId id, const control::EventArgument& argument) {
  VARIANT parameter;
  VariantInit(&parameter);
  switch (argument.kind) {
    case control::EventArgument::Kind::None:
      point_->InvokeAll(static_cast<DISPID>(id), nullptr);
      return;
    case control::EventArgument::Kind::I4:
      V_VT(&parameter) = VT_I4;
      V_I4(&parameter) = argument.value;
      break;
    case control::EventArgument::Kind::I2:
      V_VT(&parameter) = VT_I2;
      // The mask keeps the low 16 bits, read back as signed: 0x1FFFF gives -1.
      V_I2(&parameter) = static_cast<SHORT>(argument.value & 0xFFFF);
      break;
  }
  point_->InvokeAll(static_cast<DISPID>(id), &parameter);
}

}  // namespace com
