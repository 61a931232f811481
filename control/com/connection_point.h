#pragma once
// One connection point of the control. Sinks sit in slots in the order they connected: Advise
// always appends a new slot and Unadvise only empties its slot, so the firing order is always the
// connection order, even when a sink disconnects and another connects while an event is being
// fired. Empty slots are dropped only when no firing is in progress. Cookies count up from 1 and
// are never reused.
#include "platform/win32/windows_lean.h"

#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <vector>

#include "control/com/com_toolkit.h"

namespace control::com {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // `owner` is the controlling unknown of the control (the outer one when aggregated); the point
  // lives inside the control and counts its references there. `alternative` is a second IID a
  // sink may answer to instead of `iid` (IID_IDispatch for event interfaces), or null.
  ConnectionPoint(const IID& iid, const IID* alternative, IUnknown* owner,
                  IConnectionPointContainer* container);
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IConnectionPoint
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE
  GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  const IID& Iid() const { return iid_; }

  // Calls IDispatch::Invoke on every connected sink, in slot order, synchronously, with
  // `argument` as the one parameter (none when null). Each sink gets a fresh copy of it, so a
  // handler that changes its parameter cannot change what the next sink receives. The sinks'
  // results are ignored; a failing sink does not stop the others. Only for dispatch sinks.
  // The owner is held for the whole walk: a handler may release its last reference.
  void InvokeAll(DISPID dispid, const VARIANT* argument);

  // Lets go of every sink (the control is going away).
  void DisconnectAll();

 private:
  struct Slot {
    DWORD cookie;
    ComPtr<IUnknown> sink;  // as QueryInterface gave it for the point's interface; null when empty
  };
  void Compact();

  IID iid_;
  const IID* alternative_;
  IUnknown* owner_;
  IConnectionPointContainer* container_;
  std::vector<Slot> slots_;
  DWORD nextCookie_ = 1;
  int firing_ = 0;
};

}  // namespace control::com
