// The OLE control interfaces: siting, in-place activation (windowless when the site allows it,
// otherwise in a small child window of our own), the fixed extent, quick activation and the
// empty property page list.
#include "control/com/com_toolkit.h"
#include "control/com/drawing.h"
#include "control/com/ripvane_object.h"

namespace control::com {
namespace {

// Promises that the control paints its whole rectangle with a solid background, so a container
// need not draw behind it. GetViewStatus and QuickActivate must report the same bits.
constexpr DWORD kViewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
// 2540 HIMETRIC units make an inch, so this is 2 * 2540. It is the size SetExtent accepts and
// GetNaturalExtent offers, and is separate from extent_.
constexpr LONG kNaturalExtentHimetric = 5080;  // 2 x 2 inches
constexpr wchar_t kWindowClass[] = L"KestrinRipvaneControlWindow";

// The child window that sent a notification to the control's window, for the notifications that
// go back to their sender (as the OCM_ message of the same number) so that a child control can
// handle its own; null for any other message, and for menus and accelerators.
HWND NotificationSender(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // These messages carry the sending control's handle in lParam. It is zero for a menu, an
      // accelerator or a window's own scroll bar, which gives the null that means no sender.
      return reinterpret_cast<HWND>(lParam);
    case WM_PARENTNOTIFY:
      // Creation and destruction put a child's handle in lParam; for mouse clicks it holds
      // coordinates, which must not be taken for a window.
      return LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY
                 ? reinterpret_cast<HWND>(lParam)
                 : nullptr;
    case WM_NOTIFY:
      return lParam != 0 ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM:
      // A zero wParam means the item belongs to a menu, and hwndItem is then a menu handle and not
      // a window.
      return wParam != 0 && lParam != 0 ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem
                                        : nullptr;
    case WM_MEASUREITEM:
      // MEASUREITEMSTRUCT has no window handle, so the child is looked up by its control
      // identifier.
      return wParam != 0 && lParam != 0
                 ? GetDlgItem(window, reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID)
                 : nullptr;
    case WM_COMPAREITEM:
      return lParam != 0 ? reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_DELETEITEM:
      return lParam != 0 ? reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// IViewObject, IViewObject2, IViewObjectEx

HRESULT RipvaneObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                            LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                            ULONG_PTR) {
  // Draws the content aspect into the container's DC. Without bounds there is a rectangle to use
  // only while the control is active and windowless; otherwise the call is refused. The window
  // bounds and the continue callback are ignored.
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (dc == nullptr) return E_INVALIDARG;
  RECT rect;
  bool logical = false;
  if (bounds != nullptr) {
    rect = RECT{bounds->left, bounds->top, bounds->right, bounds->bottom};
    logical = true;
  } else if (inPlaceActive_ && window_ == nullptr) {
    // A windowless control draws itself where the container placed it (client coordinates).
    rect = position_;
  } else {
    return E_INVALIDARG;
  }
  return Guarded([&]() -> HRESULT {
    // A metafile has no device: it records the picture in its own units.
    if (GetDeviceCaps(dc, TECHNOLOGY) == DT_METAFILE) {
      DrawControlPicture(dc, rect);
      return S_OK;
    }
    // Whatever mapping the container set, the picture is drawn in device units, so it looks
    // the same in every DC (the caption's baseline 4 pixels below the middle, the pen one pixel
    // wide), and the container gets its DC back as it handed it over.
    if (logical) {
      // Converted while the container's mapping is still in force; after the reset below the
      // logical bounds would mean other pixels. With the viewport origin at (10, 20) in MM_TEXT,
      // bounds of (0, 0, 160, 20) become (10, 20, 170, 40).
      POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
      LPtoDP(dc, corners, 2);
      rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    // SaveDC returns zero on failure, and RestoreDC is then skipped, as there is no saved state to
    // name.
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    // MM_TEXT alone leaves the origins as they were, so both are zeroed to make a logical unit the
    // same as a device pixel.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    DrawControlPicture(dc, rect);
    if (saved != 0) RestoreDC(dc, saved);
    return S_OK;
  });
}

// The out pointer is cleared even though the method is not implemented, so the caller has no stray
// value to free.
HRESULT RipvaneObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors != nullptr) *colors = nullptr;
  return E_NOTIMPL;
}

HRESULT RipvaneObject::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }
HRESULT RipvaneObject::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT RipvaneObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  viewSink_ = ComPtr<IAdviseSink>(sink);
  viewAspects_ = aspects;
  viewFlags_ = flags;
  return S_OK;
}

HRESULT RipvaneObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects != nullptr) *aspects = viewAspects_;
  if (flags != nullptr) *flags = viewFlags_;
  if (sink != nullptr) {
    *sink = ComPtr<IAdviseSink>(viewSink_).Detach();
  }
  return S_OK;
}

HRESULT RipvaneObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  // Forwards to the IOleObject form, ignoring index and target device, so both interfaces report
  // the same size.
  return GetExtent(aspect, size);
}

HRESULT RipvaneObject::GetRect(DWORD, LPRECTL) { return E_NOTIMPL; }

HRESULT RipvaneObject::GetViewStatus(DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = kViewStatus;
  return S_OK;
}

// PtInRect leaves out the right and bottom edges: for bounds (0, 0, 160, 20) the point (159, 19)
// hits and (160, 10) is outside. The close hint is ignored.
HRESULT RipvaneObject::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG,
                                     DWORD* hitResult) {
  if (hitResult == nullptr || bounds == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *hitResult = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

// Any overlap counts as a hit, but rectangles that merely touch at an edge do not intersect.
HRESULT RipvaneObject::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG,
                                    DWORD* hitResult) {
  if (hitResult == nullptr || bounds == nullptr || location == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  RECT common;
  *hitResult = IntersectRect(&common, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT RipvaneObject::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC,
                                        DVEXTENTINFO* info, LPSIZEL size) {
  if (size == nullptr || info == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT || info->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
  // The one size SetExtent accepts, so that a container that sizes the control to its natural
  // extent is not refused.
  *size = SIZEL{kNaturalExtentHimetric, kNaturalExtentHimetric};
  return S_OK;
}

// Tells the view sink first, with index -1 for the whole view. An active control is then repainted
// through its window or, if there is none, through the windowless site, where a null rectangle
// means the whole control.
void RipvaneObject::ViewChanged() {
  if (viewSink_ != nullptr) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
  if (inPlaceActive_) {
    if (window_ != nullptr) {
      InvalidateRect(window_, nullptr, TRUE);
    } else if (windowlessSite_ != nullptr) {
      windowlessSite_->InvalidateRect(nullptr, TRUE);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless, IOleInPlaceActiveObject

HRESULT RipvaneObject::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = window_;
  return window_ != nullptr ? S_OK : E_FAIL;
}

HRESULT RipvaneObject::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT RipvaneObject::InPlaceDeactivate() {
  if (!inPlaceActive_) return S_OK;
  UIDeactivate();
  inPlaceActive_ = false;
  DestroyControlWindow();
  if (windowlessSite_ != nullptr) {
    windowlessSite_->OnInPlaceDeactivateEx(TRUE);
  } else if (inPlaceSite_ != nullptr) {
    inPlaceSite_->OnInPlaceDeactivate();
  }
  windowlessSite_.Reset();
  inPlaceSite_.Reset();
  return S_OK;
}

HRESULT RipvaneObject::UIDeactivate() {
  if (!uiActive_) return S_OK;
  uiActive_ = false;
  if (inPlaceSite_ != nullptr) inPlaceSite_->OnUIDeactivate(FALSE);
  return S_OK;
}

// The clip rectangle is ignored. The window takes its size from the edges: (10, 20, 170, 40) gives
// 160 by 20 at (10, 20). Without a window the rectangle is still kept for Draw.
HRESULT RipvaneObject::SetObjectRects(LPCRECT position, LPCRECT) {
  if (position == nullptr) return E_POINTER;
  position_ = *position;
  if (window_ != nullptr) {
    SetWindowPos(window_, nullptr, position_.left, position_.top, position_.right - position_.left,
                 position_.bottom - position_.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return S_OK;
}

HRESULT RipvaneObject::ReactivateAndUndo() { return E_NOTIMPL; }

HRESULT RipvaneObject::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
  // The control takes no input: the container handles every message itself.
  if (result != nullptr) *result = 0;
  return S_FALSE;
}

HRESULT RipvaneObject::GetDropTarget(IDropTarget** target) {
  if (target == nullptr) return E_POINTER;
  *target = nullptr;
  return E_NOTIMPL;
}

// S_FALSE leaves the key to the container; S_OK would claim it as handled.
HRESULT RipvaneObject::TranslateAccelerator(LPMSG) { return S_FALSE; }
HRESULT RipvaneObject::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT RipvaneObject::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT RipvaneObject::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT RipvaneObject::EnableModeless(BOOL) { return S_OK; }

// ---------------------------------------------------------------------------------------------
// IOleControl

HRESULT RipvaneObject::GetControlInfo(CONTROLINFO* info) {
  if (info == nullptr) return E_POINTER;
  // No mnemonics: an empty table tells the container there is nothing to route to us.
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT RipvaneObject::OnMnemonic(MSG*) { return S_OK; }
HRESULT RipvaneObject::OnAmbientPropertyChange(DISPID) { return S_OK; }

// TRUE adds one and FALSE takes one off, but never below zero: TRUE, TRUE, FALSE leaves 1, and a
// FALSE at 0 leaves 0.
HRESULT RipvaneObject::FreezeEvents(BOOL freeze) {
  // Counted as containers expect; events are fired regardless, as the core requires them
  // synchronously with the member that causes them.
  eventsFrozen_ += freeze ? 1 : (eventsFrozen_ > 0 ? -1 : 0);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IOleObject

HRESULT RipvaneObject::SetClientSite(IOleClientSite* site) {
  clientSite_ = ComPtr<IOleClientSite>(site);
  return S_OK;
}

HRESULT RipvaneObject::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  *site = ComPtr<IOleClientSite>(clientSite_).Detach();
  return S_OK;
}

HRESULT RipvaneObject::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT RipvaneObject::Close(DWORD) {
  // Deactivation comes first, so the sinks hear of the close when the in-place state is already
  // gone. The save option is ignored.
  InPlaceDeactivate();
  if (oleAdviseHolder_ != nullptr) oleAdviseHolder_->SendOnClose();
  return S_OK;
}

HRESULT RipvaneObject::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT RipvaneObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT RipvaneObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT RipvaneObject::GetClipboardData(DWORD, IDataObject** data) {
  if (data != nullptr) *data = nullptr;
  return E_NOTIMPL;
}

HRESULT RipvaneObject::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND,
                              LPCRECT position) {
  return Guarded([&]() -> HRESULT {
    // A site passed with the verb is used only when none was set, so it cannot replace the
    // container's earlier choice.
    if (site != nullptr && clientSite_ == nullptr) SetClientSite(site);
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_INPLACEACTIVATE:
      case OLEIVERB_UIACTIVATE: {
        HRESULT hr = InPlaceActivate(verb);
        // Applied after activation, so the caller's rectangle wins over the one from the site's
        // window context.
        if (SUCCEEDED(hr) && position != nullptr) SetObjectRects(position, position);
        return hr;
      }
      case OLEIVERB_HIDE:
        // Hiding keeps the in-place activation and the window, so a later show verb only has to
        // show it again.
        UIDeactivate();
        if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
        return S_OK;
      case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
      case OLEIVERB_OPEN:
      case OLEIVERB_PROPERTIES:
        return E_NOTIMPL;
      default:
        // OLE's own verbs are zero or negative and are refused if unknown. A positive number would
        // be a verb of the class, of which none is handled: verb 3 gives OLEOBJ_S_INVALIDVERB.
        return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
  });
}

HRESULT RipvaneObject::InPlaceActivate(LONG verb) {
  if (clientSite_ == nullptr) return E_UNEXPECTED;
  if (!inPlaceActive_) {
    ComPtr<IOleInPlaceSiteWindowless> windowless;
    if (SUCCEEDED(
            clientSite_->QueryInterface(IID_IOleInPlaceSiteWindowless, windowless.ReceiveVoid())) &&
        windowless->CanWindowlessActivate() != S_OK) {
      windowless.Reset();
    }
    ComPtr<IOleInPlaceSite> site;
    if (windowless != nullptr) {
      site = ComPtr<IOleInPlaceSite>(windowless.get());
    } else if (FAILED(clientSite_->QueryInterface(IID_IOleInPlaceSite, site.ReceiveVoid()))) {
      return E_FAIL;
    }
    if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
    HRESULT hr;
    if (windowless != nullptr) {
      BOOL noRedraw = FALSE;
      hr = windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
    } else {
      hr = site->OnInPlaceActivate();
    }
    if (FAILED(hr)) return hr;
    // The members take the references over.
    inPlaceSite_ = std::move(site);
    windowlessSite_ = std::move(windowless);
    inPlaceActive_ = true;

    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof(frameInfo);
    if (SUCCEEDED(inPlaceSite_->GetWindowContext(frame.Receive(), document.Receive(), &position,
                                                 &clip, &frameInfo))) {
      position_ = position;
    }
    frame.Reset();
    document.Reset();

    if (windowlessSite_ == nullptr) {
      HWND parent = nullptr;
      if (FAILED(inPlaceSite_->GetWindow(&parent)) || parent == nullptr) {
        InPlaceDeactivate();
        return E_FAIL;
      }
      hr = CreateControlWindow(parent, position_);
      if (FAILED(hr)) {
        InPlaceDeactivate();
        return hr;
      }
    }
  }
  if (window_ != nullptr) ShowWindow(window_, SW_SHOW);
  if ((verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) && !uiActive_) {
    uiActive_ = true;
    inPlaceSite_->OnUIActivate();
  }
  return S_OK;
}

HRESULT RipvaneObject::CreateControlWindow(HWND parent, const RECT& position) {
  HINSTANCE instance = TheModule().Instance();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &RipvaneObject::WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  // Registered with the first window and kept until the module goes.
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return HRESULT_FROM_WIN32(GetLastError());
  // The last argument hands this object to WindowProcedure, which picks it up in WM_NCCREATE while
  // this call is still running, before window_ is set.
  window_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, position.left,
                            position.top, position.right - position.left,
                            position.bottom - position.top, parent, nullptr, instance, this);
  if (window_ == nullptr) {
    // HRESULT_FROM_WIN32(0) would be S_OK, so a failure without an error code is reported as
    // E_FAIL.
    const DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  return S_OK;
}

// Class name and instance must match those of the registration. Windows refuses while a window of
// the class still exists, so the windows have to go first.
void RipvaneObject::UnregisterWindowClass() {
  UnregisterClassW(kWindowClass, TheModule().Instance());
}

void RipvaneObject::DestroyControlWindow() {
  if (window_ == nullptr) return;
  // The link to the object is cut before the window is destroyed, so the messages sent during
  // DestroyWindow reach WindowProcedure with no object; otherwise they could call into one that is
  // half destructed.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  window_ = nullptr;
}

LRESULT CALLBACK RipvaneObject::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  // WM_NCCREATE stores the pointer passed to CreateWindowExW. Messages that arrive earlier, or
  // after the link was cut, find a null object and get no treatment that needs one.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* object = reinterpret_cast<RipvaneObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_PAINT && object != nullptr) {
    PAINTSTRUCT paint;
    // BeginPaint validates the dirty region, without which Windows would keep sending WM_PAINT,
    // and must be paired with EndPaint.
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    DrawControlPicture(dc, client);
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;  // the picture covers the whole window
  if (HWND sender = NotificationSender(window, message, wParam, lParam);
      sender != nullptr && IsWindow(sender)) {
    // Sent back to its sender with the number shifted by OCM__BASE, which is 0x2000: WM_COMMAND,
    // 0x0111, arrives as 0x2111. The sender's answer becomes the result.
    return SendMessageW(sender, OCM__BASE + message, wParam, lParam);
  }
  // A click or the focus makes the control the container's UI-active object, as containers
  // expect of an inside-out control; the default handling still runs.
  if ((message == WM_MOUSEACTIVATE || message == WM_SETFOCUS) && object != nullptr &&
      object->inPlaceActive_ && !object->uiActive_) {
    object->InPlaceActivate(OLEIVERB_UIACTIVATE);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HRESULT RipvaneObject::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs == nullptr) return E_POINTER;
  *verbs = nullptr;
  // Tells the caller to read the verbs from the registry.
  return OLE_S_USEREG;
}

HRESULT RipvaneObject::Update() { return S_OK; }
HRESULT RipvaneObject::IsUpToDate() { return S_OK; }

HRESULT RipvaneObject::GetUserClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = CLSID_Ripvane;
  return S_OK;
}

HRESULT RipvaneObject::GetUserType(DWORD, LPOLESTR* userType) {
  if (userType != nullptr) *userType = nullptr;
  return OLE_S_USEREG;
}

bool RipvaneObject::IsNaturalExtent(const SIZEL& size) const {
  // The control sizes itself: a container may only confirm the nominal natural size of two
  // inches square, which changes nothing.
  return size.cx == kNaturalExtentHimetric && size.cy == kNaturalExtentHimetric;
}

HRESULT RipvaneObject::SetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // Success means agreement, not a change: extent_ is not written. 5080 by 5080 gives S_OK and
  // anything else E_FAIL.
  return IsNaturalExtent(*size) ? S_OK : E_FAIL;
}

HRESULT RipvaneObject::GetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = extent_;
  return S_OK;
}

HRESULT RipvaneObject::Advise(IAdviseSink* sink, DWORD* connection) {
  if (connection == nullptr) return E_POINTER;
  *connection = 0;
  if (oleAdviseHolder_ == nullptr) {
    HRESULT hr = CreateOleAdviseHolder(oleAdviseHolder_.Receive());
    if (FAILED(hr)) return hr;
  }
  return oleAdviseHolder_->Advise(sink, connection);
}

HRESULT RipvaneObject::Unadvise(DWORD connection) {
  if (oleAdviseHolder_ == nullptr) return OLE_E_NOCONNECTION;
  return oleAdviseHolder_->Unadvise(connection);
}

HRESULT RipvaneObject::EnumAdvise(IEnumSTATDATA** advise) {
  if (advise == nullptr) return E_POINTER;
  *advise = nullptr;
  if (oleAdviseHolder_ == nullptr) return E_FAIL;
  return oleAdviseHolder_->EnumAdvise(advise);
}

HRESULT RipvaneObject::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  // From the class's MiscStatus keys, written at registration.
  return OleRegGetMiscStatus(CLSID_Ripvane, aspect, status);
}

HRESULT RipvaneObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------------------------
// IQuickActivate, ISpecifyPropertyPages

HRESULT RipvaneObject::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (container == nullptr || control == nullptr) return E_POINTER;
  // Checked before the other fields are touched, as a smaller structure would be read or
  // overwritten past its end.
  if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL))
    return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Clearing the structure would wipe the caller's cbSize, so it is saved and put back. Zeroing
    // also leaves both cookies at 0, meaning no connection, when the container brings no sink.
    ULONG size = control->cbSize;
    ZeroMemory(control, size);
    control->cbSize = size;

    HRESULT hr = SetClientSite(container->pClientSite);
    if (FAILED(hr)) return hr;
    // Without a sink SetAdvise is not called, as passing null would drop one set earlier.
    if (container->pAdviseSink != nullptr) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    if (container->pUnkEventSink != nullptr)
      eventsPoint_.Advise(container->pUnkEventSink, &control->dwEventCookie);
    if (container->pPropertyNotifySink != nullptr)
      propertyNotifyPoint_.Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
    GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
    control->dwViewStatus = kViewStatus;
    control->dwPointerActivationPolicy = 0;
    return S_OK;
  });
}

HRESULT RipvaneObject::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }
HRESULT RipvaneObject::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

HRESULT RipvaneObject::GetPages(CAUUID* pages) {
  if (pages == nullptr) return E_POINTER;
  // An empty list is a success and needs no memory, so the caller has nothing to free.
  pages->cElems = 0;
  pages->pElems = nullptr;
  return S_OK;
}

}  // namespace control::com
