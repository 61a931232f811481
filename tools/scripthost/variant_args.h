#pragma once
// Reading the arguments of an IDispatch::Invoke call: they arrive last-first, possibly by
// reference (VBScript passes variables that way) and possibly as "missing" markers.
#include "platform/win32/windows_lean.h"

#include <oleauto.h>

#include <string>

namespace scripthost {

// The argument at position `index` counted from the left, or nullptr when the caller gave
// fewer or passed the "missing" marker for it.
const VARIANT* ArgumentAt(const DISPPARAMS* params, unsigned index);

// Conversions in the way the scripts expect them (booleans as True/False); failures give the
// conversion's HRESULT, usually DISP_E_TYPEMISMATCH.
HRESULT ArgumentToText(const VARIANT* value, std::wstring* text);
HRESULT ArgumentToLong(const VARIANT* value, LONG* number);
// An object argument; *object gets a new reference (or nullptr for Nothing/null).
HRESULT ArgumentToDispatch(const VARIANT* value, IDispatch** object);

// Result helpers that tolerate a null result pointer (the caller discards the value).
void ReturnText(VARIANT* result, const std::wstring& text);
void ReturnLong(VARIANT* result, LONG number);
// Adds a reference of its own.
void ReturnDispatch(VARIANT* result, IDispatch* object);

// Fills the exception record so that the engine reports `description`; returns
// DISP_E_EXCEPTION, or `code` itself when the caller gave no record.
HRESULT RaiseError(EXCEPINFO* info, HRESULT code, const std::wstring& description);

}  // namespace scripthost
