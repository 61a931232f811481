#include "control/com/event_delivery.h"

namespace com {

void EventDelivery::Fire(control::EventId id, const control::EventArgument& argument) {
  VARIANT parameter;
  VariantInit(&parameter);
  DISPPARAMS parameters{nullptr, nullptr, 0, 0};
  switch (argument.kind) {
    case control::EventArgument::Kind::None:
      break;
    case control::EventArgument::Kind::I4:
      V_VT(&parameter) = VT_I4;
      V_I4(&parameter) = argument.value;
      parameters.rgvarg = &parameter;
      parameters.cArgs = 1;
      break;
    case control::EventArgument::Kind::I2:
      V_VT(&parameter) = VT_I2;
      V_I2(&parameter) = static_cast<SHORT>(argument.value & 0xFFFF);
      parameters.rgvarg = &parameter;
      parameters.cArgs = 1;
      break;
  }
  point_->InvokeAll(static_cast<DISPID>(id), &parameters);
  VariantClear(&parameter);
}

}  // namespace com
