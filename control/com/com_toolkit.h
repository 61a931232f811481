#pragma once
// The server speaks the COM toolkit's words: its counted pointers, strings, variants, SAFEARRAY
// access, enumerators and guarded call are named in the server without their room.
#include "platform/win32/com/bstr.h"
#include "platform/win32/com/com_ptr.h"
#include "platform/win32/com/enumerator.h"
#include "platform/win32/com/guarded_call.h"
#include "platform/win32/com/safearray_access.h"
#include "platform/win32/com/variant.h"

namespace control::com {
using namespace platform::com;
}  // namespace control::com
