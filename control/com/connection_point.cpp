#include "control/com/connection_point.h"

#include "control/com/com_toolkit.h"

namespace control::com {

ConnectionPoint::ConnectionPoint(const IID& iid, const IID* alternative, IUnknown* owner,
                                 IConnectionPointContainer* container)
    : iid_(iid), alternative_(alternative), owner_(owner), container_(container) {}

ConnectionPoint::~ConnectionPoint() { DisconnectAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
  return QueryOneInterface(static_cast<IConnectionPoint*>(this), IID_IConnectionPoint, iid, object);
}

ULONG ConnectionPoint::AddRef() { return owner_->AddRef(); }
ULONG ConnectionPoint::Release() { return owner_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    ComPtr<IUnknown> connected;
    HRESULT hr = sink->QueryInterface(iid_, connected.ReceiveVoid());
    if (FAILED(hr) && alternative_ != nullptr)
      hr = sink->QueryInterface(*alternative_, connected.ReceiveVoid());
    if (FAILED(hr) || connected == nullptr) return CONNECT_E_CANNOTCONNECT;
    if (firing_ == 0) Compact();
    // A slot that cannot be stored takes the reference with it.
    slots_.push_back(Slot{nextCookie_, std::move(connected)});
    *cookie = nextCookie_++;
    return S_OK;
  });
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  for (Slot& slot : slots_) {
    if (slot.cookie == cookie && slot.sink != nullptr) {
      ComPtr<IUnknown> sink = std::move(slot.sink);
      if (firing_ == 0) Compact();
      sink.Reset();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = nullptr;
  return Guarded([&]() -> HRESULT {
    // Reserved first, so that no sink is AddRef'd for an item the vector then fails to take.
    std::vector<CONNECTDATA> items;
    items.reserve(slots_.size());
    for (const Slot& slot : slots_) {
      if (slot.sink == nullptr) continue;
      items.push_back(CONNECTDATA{ComPtr<IUnknown>(slot.sink).Detach(), slot.cookie});
    }
    return ConnectionEnumerator::Create(std::move(items), connections);
  });
}

void ConnectionPoint::InvokeAll(DISPID dispid, const VARIANT* argument) {
  // A handler may release the last reference to the control, and with it this point, which
  // lives inside it: the walk holds a reference of its own and lets go of it last of all.
  IUnknown* const owner = owner_;
  owner->AddRef();
  Variant parameter;
  Variant result;
  ++firing_;
  // By index: a handler may connect or disconnect sinks while we walk. Emptied slots stay in
  // place until the walk is over, and sinks connected by a handler come after the slots the
  // walk started with: they receive the next event, not this one.
  const size_t count = slots_.size();
  for (size_t i = 0; i < count; ++i) {
    // The sink may disconnect itself from inside its handler: the walk holds it meanwhile.
    const ComPtr<IUnknown> sink = slots_[i].sink;
    if (sink == nullptr) continue;
    result.Clear();
    parameter.Clear();
    DISPPARAMS parameters{nullptr, nullptr, 0, 0};
    if (argument != nullptr &&
        SUCCEEDED(VariantCopy(parameter.get(), const_cast<VARIANT*>(argument)))) {
      parameters.rgvarg = parameter.get();
      parameters.cArgs = 1;
    }
    static_cast<IDispatch*>(sink.get())
        ->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, result.get(),
                 nullptr, nullptr);
  }
  if (--firing_ == 0) Compact();
  parameter.Clear();
  result.Clear();
  owner->Release();  // may destroy this point: nothing of it is used after
}

void ConnectionPoint::DisconnectAll() {
  // Released once the point no longer lists them, in connection order.
  std::vector<Slot> slots;
  slots.swap(slots_);
  for (Slot& slot : slots) slot.sink.Reset();
}

void ConnectionPoint::Compact() {
  std::erase_if(slots_, [](const Slot& slot) { return slot.sink == nullptr; });
}

}  // namespace control::com
