/*
 * Finds out which events an object fires and passes them on to script procedures.
 * FindEventInterface gets the type description of the object's source interface, from its class
 * information or else from its type library, and reads the interface id and the event names out of
 * it. An EventSink takes over that result: it answers to the interface id when queried, and Invoke
 * turns an incoming DISPID back into a name for the host to call. The sink does not own the host,
 * so Detach must be called before the host goes away.
 */
#include "platform/win32/windows_lean.h"

#include "tools/scripthost/event_sink.h"

#include <ocidl.h>

#include <cwchar>

#include "tools/scripthost/script_host.h"

namespace scripthost {
namespace {

// The default source interface among a coclass's implemented interfaces.
HRESULT DefaultSourceOfClass(ITypeInfo* coclass, platform::com::ComPtr<ITypeInfo>* source) {
  TYPEATTR* attributes = nullptr;
  HRESULT hr = coclass->GetTypeAttr(&attributes);
  if (FAILED(hr)) return hr;
  // The needed values are copied out first, since the structure is invalid after ReleaseTypeAttr.
  const bool isClass = attributes->typekind == TKIND_COCLASS;
  const WORD implemented = attributes->cImplTypes;
  coclass->ReleaseTypeAttr(attributes);
  if (!isClass) return TYPE_E_ELEMENTNOTFOUND;
  for (UINT i = 0; i < implemented; ++i) {
    INT flags = 0;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
    constexpr INT wanted = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    // Both flags are needed: the default flag alone marks the main interface that the class
    // implements, and the source flag alone an additional event interface.
    if ((flags & wanted) != wanted) continue;
    HREFTYPE reference = 0;
    hr = coclass->GetRefTypeOfImplType(i, &reference);
    if (FAILED(hr)) return hr;
    return coclass->GetRefTypeInfo(reference, source->Receive());
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

// The default (non-source) interface's GUID of a coclass, to recognise the object's class
// in its type library when the object offers no class information.
bool ClassImplementsAsDefault(ITypeInfo* coclass, REFIID iid) {
  TYPEATTR* attributes = nullptr;
  if (FAILED(coclass->GetTypeAttr(&attributes))) return false;
  const WORD implemented = attributes->cImplTypes;
  coclass->ReleaseTypeAttr(attributes);
  for (UINT i = 0; i < implemented; ++i) {
    INT flags = 0;
    // Source interfaces are passed over: the class calls those and does not implement them, so
    // they cannot identify the object.
    if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || (flags & IMPLTYPEFLAG_FSOURCE)) continue;
    HREFTYPE reference = 0;
    platform::com::ComPtr<ITypeInfo> info;
    if (FAILED(coclass->GetRefTypeOfImplType(i, &reference)) ||
        FAILED(coclass->GetRefTypeInfo(reference, info.Receive()))) {
      continue;
    }
    TYPEATTR* interfaceAttributes = nullptr;
    if (FAILED(info->GetTypeAttr(&interfaceAttributes))) continue;
    const bool same = IsEqualIID(interfaceAttributes->guid, iid);
    info->ReleaseTypeAttr(interfaceAttributes);
    if (same) return true;
  }
  return false;
}

// Starts from the type information of the object's own dispatch interface and moves to the library
// that contains it. With a known event interface id the description is fetched directly. Otherwise
// the library's coclasses are searched for one that implements the object's interface, and its
// default source is taken.
HRESULT SourceFromOwnTypeLibrary(IDispatch* object, const IID* knownIid,
                                 platform::com::ComPtr<ITypeInfo>* source) {
  platform::com::ComPtr<ITypeInfo> own;
  HRESULT hr = object->GetTypeInfo(0, LOCALE_USER_DEFAULT, own.Receive());
  // Success without type information is turned into an error here, so that the empty pointer is
  // not used below.
  if (FAILED(hr) || !own) return FAILED(hr) ? hr : E_NOINTERFACE;
  platform::com::ComPtr<ITypeLib> library;
  UINT index = 0;
  hr = own->GetContainingTypeLib(library.Receive(), &index);
  if (FAILED(hr)) return hr;
  if (knownIid != nullptr) return library->GetTypeInfoOfGuid(*knownIid, source->Receive());

  TYPEATTR* ownAttributes = nullptr;
  hr = own->GetTypeAttr(&ownAttributes);
  if (FAILED(hr)) return hr;
  const IID ownIid = ownAttributes->guid;
  own->ReleaseTypeAttr(ownAttributes);
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind{};
    if (FAILED(library->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
    platform::com::ComPtr<ITypeInfo> coclass;
    if (FAILED(library->GetTypeInfo(i, coclass.Receive()))) continue;
    // The first coclass that matches settles the search, even if it turns out to have no default
    // source.
    if (ClassImplementsAsDefault(coclass.get(), ownIid)) {
      return DefaultSourceOfClass(coclass.get(), source);
    }
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

// Fails only if the interface's attributes cannot be read. A function without a readable
// description or name is left out, and the sink later answers its DISPID with
// DISP_E_MEMBERNOTFOUND.
HRESULT ReadEventNames(ITypeInfo* source, EventInterface* events) {
  TYPEATTR* attributes = nullptr;
  HRESULT hr = source->GetTypeAttr(&attributes);
  if (FAILED(hr)) return hr;
  const WORD functions = attributes->cFuncs;
  events->iid = attributes->guid;
  source->ReleaseTypeAttr(attributes);
  for (UINT i = 0; i < functions; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(source->GetFuncDesc(i, &function))) continue;
    // Copied because the description is released before the name is looked up.
    const MEMBERID member = function->memid;
    source->ReleaseFuncDesc(function);
    BSTR name = nullptr;
    if (SUCCEEDED(source->GetDocumentation(member, &name, nullptr, nullptr, nullptr)) &&
        name != nullptr) {
      events->names[member] = name;
    }
    // The map holds its own copy of the text; freeing a null BSTR is allowed.
    SysFreeString(name);
  }
  return S_OK;
}

}  // namespace

// On failure the error text is set along with the code. Each way of finding the interface may fail
// quietly, and only running out of them is an error.
HRESULT FindEventInterface(IDispatch* object, EventInterface* events, std::wstring* error) {
  IID iid{};
  bool haveIid = false;
  platform::com::ComPtr<IProvideClassInfo2> classInfo2;
  if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo2, classInfo2.ReceiveVoid())) &&
      SUCCEEDED(classInfo2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iid))) {
    // This gives no more than an id; the event names still have to come from a type description.
    haveIid = true;
  }

  platform::com::ComPtr<ITypeInfo> source;
  platform::com::ComPtr<IProvideClassInfo> classInfo;
  platform::com::ComPtr<ITypeInfo> coclass;
  if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo, classInfo.ReceiveVoid())) &&
      SUCCEEDED(classInfo->GetClassInfo(coclass.Receive())) && coclass) {
    // The result is not checked: if this fails, source stays empty and the type library is tried
    // next.
    DefaultSourceOfClass(coclass.get(), &source);
  }
  if (!source) SourceFromOwnTypeLibrary(object, haveIid ? &iid : nullptr, &source);
  if (!source) {
    *error = L"The object has no event interface that can be connected";
    return E_NOINTERFACE;
  }
  HRESULT hr = ReadEventNames(source.get(), events);
  if (FAILED(hr)) {
    *error = L"The object's event interface cannot be read";
    return hr;
  }
  // The object's own word on which interface it fires wins over what its type library says.
  if (haveIid) events->iid = iid;
  return S_OK;
}

// The base class gets an empty member table because the names to match are in events_, which
// GetIDsOfNames searches itself.
EventSink::EventSink(ScriptHost& host, EventInterface events, std::wstring prefix)
    : DispatchBase(nullptr, 0),
      host_(&host),
      events_(std::move(events)),
      prefix_(std::move(prefix)) {}

HRESULT EventSink::QueryInterface(REFIID iid, void** out) {
  // Connection points commonly ask a sink for their own event interface during Advise, and would
  // refuse one that knew only IDispatch. A null out falls through to the base class, which rejects
  // it.
  if (out != nullptr && IsEqualIID(iid, events_.iid)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return DispatchBase::QueryInterface(iid, out);
}

HRESULT EventSink::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_INVALIDARG;
  // Set before the search so that every id is defined when the name is not found.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (count == 0) return E_INVALIDARG;
  for (const auto& [id, name] : events_.names) {
    if (_wcsicmp(name.c_str(), names[0]) == 0) {
      ids[0] = id;
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

// With the prefix "Disc_", an event named "Done" calls the procedure "Disc_Done" with the
// parameters as they came. The result stays empty, so a procedure's return value does not reach
// the object.
HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO*, UINT*) {
  if (result != nullptr) VariantInit(result);
  auto event = events_.names.find(id);
  if (event == events_.names.end()) return DISP_E_MEMBERNOTFOUND;
  // Keeps the sink alive if the procedure disconnects it.
  platform::com::ComPtr<EventSink> self(this);
  // After Detach a known event is accepted and ignored, so the object sees no error from a sink it
  // has kept.
  if (host_ == nullptr) return S_OK;
  return host_->CallScriptProcedure(prefix_ + event->second, params);
}

}  // namespace scripthost
