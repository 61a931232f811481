// Lifetime, identity (QueryInterface in the order of the COM map), type-library dispatch, class
// information, error-info support and the connection points of the control.
#include "control/com/ripvane_object.h"

#include <new>

#include "control/com/com_toolkit.h"
#include "control/com/core_services.h"
#include "control/com/drawing.h"
#include "control/ripvane_control.h"

namespace control::com {
namespace {

// The control's natural size in pixels. NaturalExtent turns it into HIMETRIC for the extent the
// container is told.
constexpr LONG kNaturalWidthPixels = 160;
constexpr LONG kNaturalHeightPixels = 20;

// Pixels to HIMETRIC at the screen's logical resolution, rounded to the nearest unit.
LONG PixelsToHimetric(LONG pixels, LONG pixelsPerInch) {
  // There are 2540 HIMETRIC units to the inch; adding half the divisor first makes the truncating
  // division round. At 96 pixels per inch 160 pixels give (406400 + 48) / 96 = 4233, at 120 they
  // give (406400 + 60) / 120 = 3387. The resolution must not be zero.
  return (pixels * 2540 + pixelsPerInch / 2) / pixelsPerInch;
}

// Converts each axis with its own resolution, as the two may differ. At 96 by 96 the result is
// 4233 by 529.
SIZEL NaturalExtent() {
  const SIZE ppi = ScreenPixelsPerInch();
  return SIZEL{PixelsToHimetric(kNaturalWidthPixels, ppi.cx),
               PixelsToHimetric(kNaturalHeightPixels, ppi.cy)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timers that hold the object while their procedure runs

ObjectTimers::ObjectTimers(platform::Timers& system, IUnknown* owner)
    : HeldTimers(system, [owner] {
        // The reference is taken before the shared_ptr exists. If allocating its control block
        // throws, shared_ptr calls the deleter, so the AddRef is still balanced. Otherwise the
        // last copy of the pointer to go away releases the owner.
        owner->AddRef();
        return std::shared_ptr<const void>(owner, [](IUnknown* held) { held->Release(); });
      }) {}

// ---------------------------------------------------------------------------------------------
// Creation and lifetime

RipvaneObject::RipvaneObject(IUnknown* outer, const control::ControlServices& services)
    : inner_(this),
      controlling_(outer != nullptr ? outer : static_cast<IUnknown*>(&inner_)),
      propertyNotifyPoint_(IID_IPropertyNotifySink, nullptr, controlling_,
                           static_cast<IConnectionPointContainer*>(this)),
      eventsPoint_(DIID__IRipvaneEvents, &IID_IDispatch, controlling_,
                   static_cast<IConnectionPointContainer*>(this)),
      delivery_(&eventsPoint_),
      extent_(NaturalExtent()),
      timers_(services.platform.timers, controlling_),
      corePlatform_(dispatch::WithTimers(services.platform, timers_)) {
  // The core runs its whole construction sequence here, before any host holds an interface.
  control_ = std::make_unique<control::RipvaneControl>(
      control::ControlServices{corePlatform_, services.disc, services.monitor}, &delivery_);
}

RipvaneObject::~RipvaneObject() {
  // The destruction sequence of the core may still fire; the connection points are alive.
  control_.reset();
  DestroyControlWindow();
  eventsPoint_.DisconnectAll();
  propertyNotifyPoint_.DisconnectAll();
  // What it holds of others goes last, in this order: the view sink and the advise holders,
  // the in-place sites and the client site, then the type information.
  viewSink_.Reset();
  oleAdviseHolder_.Reset();
  dataAdviseHolder_.Reset();
  windowlessSite_.Reset();
  inPlaceSite_.Reset();
  clientSite_.Reset();
  typeInfo_.Reset();
  typeLibrary_.Reset();
}

HRESULT RipvaneObject::Create(IUnknown* outer, REFIID iid, void** object) {
  // This Guarded also covers ProcessControlServices(), which is evaluated before the other
  // overload and its own guard are entered.
  return Guarded([&]() -> HRESULT { return Create(outer, iid, object, ProcessControlServices()); });
}

HRESULT RipvaneObject::Create(IUnknown* outer, REFIID iid, void** object,
                              const control::ControlServices& services) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // An outer object must ask for IUnknown, since that query alone hands out the inner unknown it
  // needs to control this object's lifetime; any other interface would delegate straight back to
  // the outer.
  if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return Guarded([&]() -> HRESULT {
    RipvaneObject* created = new RipvaneObject(outer, services);
    // Hold one reference of our own so that a failing QueryInterface frees the object.
    created->inner_.AddRef();
    HRESULT hr = created->inner_.QueryInterface(iid, object);
    // A query that succeeds takes the count 1, 2, 1 and leaves the caller's reference; one that
    // fails takes it 1, 0, so the object is deleted here and *object stays null.
    created->inner_.Release();
    return hr;
  });
}

ULONG RipvaneObject::InnerUnknown::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&object_->refs_));
}

ULONG RipvaneObject::InnerUnknown::Release() {
  LONG refs = InterlockedDecrement(&object_->refs_);
  if (refs == 0) {
    // Guards against the object being resurrected and released again while it is destroyed
    // (the core's destruction may fire to sinks that AddRef and Release the control).
    object_->refs_ = 1;
    delete object_;
  }
  // inner_ is a member of the object just deleted, so this InnerUnknown may be gone as well; only
  // the local copy of the count can be used from here on.
  return static_cast<ULONG>(refs);
}

HRESULT RipvaneObject::InnerUnknown::QueryInterface(REFIID iid, void** object) {
  return object_->InnerQueryInterface(iid, object);
}

// Identity and lifetime go to the controlling unknown. Stand-alone that is inner_, so a query ends
// in InnerQueryInterface; aggregated, the outer object answers, and may offer interfaces this
// object does not have.
HRESULT RipvaneObject::QueryInterface(REFIID iid, void** object) {
  return controlling_->QueryInterface(iid, object);
}
ULONG RipvaneObject::AddRef() { return controlling_->AddRef(); }
ULONG RipvaneObject::Release() { return controlling_->Release(); }

HRESULT RipvaneObject::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IUnknown* found = nullptr;
  if (IsEqualIID(iid, IID_IUnknown)) {
    found = &inner_;
  } else if (IsEqualIID(iid, IID_IRipvane2) || IsEqualIID(iid, IID_IRipvane) ||
             IsEqualIID(iid, IID_IDispatch)) {
    // One vtable serves both: IRipvane2's begins with IRipvane's, entry for entry.
    found = static_cast<IRipvane2*>(this);
  } else if (IsEqualIID(iid, IID_IViewObjectEx) || IsEqualIID(iid, IID_IViewObject2) ||
             IsEqualIID(iid, IID_IViewObject)) {
    found = static_cast<IViewObjectEx*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceObjectWindowless) ||
             IsEqualIID(iid, IID_IOleInPlaceObject) || IsEqualIID(iid, IID_IOleWindow)) {
    found = static_cast<IOleInPlaceObjectWindowless*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) {
    found = static_cast<IOleInPlaceActiveObject*>(this);
  } else if (IsEqualIID(iid, IID_IOleControl)) {
    found = static_cast<IOleControl*>(this);
  } else if (IsEqualIID(iid, IID_IOleObject)) {
    found = static_cast<IOleObject*>(this);
  } else if (IsEqualIID(iid, IID_IPersistStreamInit) || IsEqualIID(iid, IID_IPersist)) {
    found = static_cast<IPersistStreamInit*>(this);
  } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
    found = static_cast<ISupportErrorInfo*>(this);
  } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
    found = static_cast<IConnectionPointContainer*>(this);
  } else if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) {
    found = static_cast<ISpecifyPropertyPages*>(this);
  } else if (IsEqualIID(iid, IID_IQuickActivate)) {
    found = static_cast<IQuickActivate*>(this);
  } else if (IsEqualIID(iid, IID_IPersistStorage)) {
    found = static_cast<IPersistStorage*>(this);
  } else if (IsEqualIID(iid, IID_IDataObject)) {
    found = static_cast<IDataObject*>(this);
  } else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2)) {
    found = static_cast<IProvideClassInfo2*>(this);
  } else {
    return E_NOINTERFACE;
  }
  found->AddRef();
  *object = found;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Dispatch through the type library embedded in the module

HRESULT RipvaneObject::LoadTypeInfo() {
  if (typeInfo_ != nullptr) return S_OK;
  if (typeLibrary_ == nullptr) {
    std::wstring path = TheModule().Path();
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, typeLibrary_.Receive());
    if (FAILED(hr)) return hr;
  }
  // The default interface's: late-bound callers find IRipvane's members and IRipvane2's.
  return typeLibrary_->GetTypeInfoOfGuid(IID_IRipvane2, typeInfo_.Receive());
}

HRESULT RipvaneObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT RipvaneObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    *info = ComPtr<ITypeInfo>(typeInfo_).Detach();
    return S_OK;
  });
}

HRESULT RipvaneObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                     DISPID* dispids) {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(typeInfo_.get(), names, count, dispids);
  });
}

HRESULT RipvaneObject::Invoke(DISPID dispid, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters,
                              VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  // The member holds the object itself; this covers the dispatch around it, which goes on
  // using the type information the object owns after the member returned.
  const HeldCore hold = Core();
  return Guarded([&]() -> HRESULT {
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    return DispInvoke(static_cast<IRipvane2*>(this), typeInfo_.get(), dispid, flags, parameters,
                      result, exception, argumentError);
  });
}

HRESULT RipvaneObject::GetClassInfo(ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    // LoadTypeInfo is called for the library it leaves in typeLibrary_. The class entry itself is
    // not cached: each call looks it up and the caller owns the reference.
    return typeLibrary_->GetTypeInfoOfGuid(CLSID_Ripvane, info);
  });
}

// Names the default event interface, the same identifier that FindConnectionPoint answers with
// eventsPoint_, so a host can go from here to subscribing. Any other kind clears the result and is
// refused.
HRESULT RipvaneObject::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = DIID__IRipvaneEvents;
  return S_OK;
}

HRESULT RipvaneObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID_IRipvane) || IsEqualIID(iid, IID_IRipvane2) ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Connection points and event delivery

HRESULT RipvaneObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points == nullptr) return E_POINTER;
  *points = nullptr;
  return Guarded([&]() -> HRESULT {
    std::vector<IConnectionPoint*> items{&propertyNotifyPoint_, &eventsPoint_};
    // The vector carries raw pointers, so a reference for each is taken before it is handed to the
    // enumerator.
    for (IConnectionPoint* point : items) point->AddRef();
    return ConnectionPointEnumerator::Create(std::move(items), points);
  });
}

HRESULT RipvaneObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = nullptr;
  // Exact matches only: IID_IDispatch is not accepted as another name for the event interface and
  // gets CONNECT_E_NOCONNECTION.
  if (IsEqualIID(iid, IID_IPropertyNotifySink)) {
    found = &propertyNotifyPoint_;
  } else if (IsEqualIID(iid, DIID__IRipvaneEvents)) {
    found = &eventsPoint_;
  } else {
    return CONNECT_E_NOCONNECTION;
  }
  found->AddRef();
  *point = found;
  return S_OK;
}

}  // namespace control::com
