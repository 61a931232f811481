/*
 * Puts one COM object in front of one core control and keeps the pair alive for as long as
 * somebody needs it. A dispatched call takes a HeldCore, which adds a reference on the controlling
 * unknown, and then runs the member; events travel the other way, from the core through delivery_
 * to eventsPoint_. Two pieces of shared state carry the rest: controlling_ decides whose reference
 * count is used, and the type information, fetched on first need, serves name lookup, Invoke and
 * class information. Construction follows the declaration order of the members, and the core comes
 * last because it is given several of the others.
 */
#pragma once
// The COM side of one Ripvane control: the automation interfaces (IRipvane2, and IRipvane that
// it extends) over control::RipvaneControl,
// dispatch through the embedded type library, the connection points, and the OLE control
// interfaces a container relies on (view, in-place, persistence, data, quick activation).
//
// Aggregation: the object's interfaces delegate IUnknown to the controlling unknown, which is
// the outer object when aggregated and the object's own inner unknown otherwise.
#include "platform/win32/windows_lean.h"

#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <memory>

#include "KestrinRipvane_h.h"
#include "control/com/com_toolkit.h"
#include "control/com/connection_point.h"
#include "control/com/event_delivery.h"
#include "control/com/module.h"
#include "control/dispatch/held_timers.h"
#include "control/events.h"
#include "platform/platform.h"

namespace control {
// Declarations are enough here because the header uses these types only through references and a
// unique_ptr. The constructor and destructor of RipvaneObject need the complete core type, so they
// stay in the .cpp, which includes it.
class RipvaneControl;
struct ControlServices;
}  // namespace control

namespace control::com {

// The timers the core asks for, passed on to the system's. A timer procedure runs between host
// calls, with no reference of the host's in hand: while it runs, the owner holds one of its own,
// so that a handler of an event the procedure fires (MediaChange) may release the host's last
// reference without the control going away under the procedure.
class ObjectTimers final : public dispatch::HeldTimers {
 public:
  // Stores `owner` as a plain pointer and takes no reference yet, since a permanent one would keep
  // the object alive for ever. The hold passed to HeldTimers calls AddRef and returns a shared_ptr
  // whose deleter calls Release. If allocating the shared_ptr's control block throws, the standard
  // has it run the deleter, so the count still balances.
  ObjectTimers(platform::Timers& system, IUnknown* owner);
};

// The interface bases do not share one IUnknown: every one brings its own, so converting `this`
// straight to IUnknown is ambiguous and InnerQueryInterface first casts to a chosen base.
// Supporting another interface takes a base here and a branch there; with the base alone, a host
// asking for it gets E_NOINTERFACE.
class RipvaneObject final : public IRipvane2,
                            public IViewObjectEx,
                            public IOleInPlaceObjectWindowless,
                            public IOleInPlaceActiveObject,
                            public IOleControl,
                            public IOleObject,
                            public IPersistStreamInit,
                            public ISupportErrorInfo,
                            public IConnectionPointContainer,
                            public ISpecifyPropertyPages,
                            public IQuickActivate,
                            public IPersistStorage,
                            public IDataObject,
                            public IProvideClassInfo2 {
 public:
  // Stand-alone (outer null) or aggregated creation; asks the new object for `iid` (for
  // aggregation only IID_IUnknown, which gives the inner unknown).
  static HRESULT Create(IUnknown* outer, REFIID iid, void** object);
  // The same over services of the caller's choosing (tests bring their doubles).
  static HRESULT Create(IUnknown* outer, REFIID iid, void** object,
                        const control::ControlServices& services);
  // The window class of windowed activation names a procedure of this module: it goes with it.
  static void UnregisterWindowClass();

  // ---- IUnknown (delegating) ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  // One override fills the AddRef slot of all the interface bases. It forwards to controlling_, so
  // in an aggregate the outer object's count changes and refs_ does not.
  ULONG STDMETHODCALLTYPE AddRef() override;
  // When stand-alone, the last Release deletes the object before it returns. Code that gives up a
  // reference and then still touches members must hold another one, as HeldCore does.
  ULONG STDMETHODCALLTYPE Release() override;

  // ---- IDispatch ----
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  // Index 0 is the only valid one, matching the count of 1 from GetTypeInfoCount; others give
  // DISP_E_BADINDEX with *info already null. The locale is ignored. The caller receives a
  // reference of its own, while the cached pointer stays with the object.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  // `iid` is reserved by IDispatch and must be IID_NULL. Names are looked up in the type
  // information of IRipvane2, so members of the interface it extends resolve as well.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* dispids) override;
  // DispInvoke calls through the vtable of the pointer it is given, following the layout in the
  // type information. Both must therefore describe the same interface, here IRipvane2; a pointer
  // to another base would send calls to the wrong slots. The hold is taken before the guarded part
  // and dropped after it, so a handler that releases the last outside reference cannot destroy
  // typeInfo_ in mid-call.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override;

  // ---- IRipvane ----
  HRESULT STDMETHODCALLTYPE get_driveNum(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_driveNum(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_driveCount(LONG* pVal) override;
  // By the COM rules a string returned through pVal belongs to the caller, who frees it with
  // SysFreeString. A string passed to one of the put_ members stays the caller's, so it has to be
  // copied if it is to be kept.
  HRESULT STDMETHODCALLTYPE get_driveName(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_driveLetter(BSTR* pVal) override;
  // The leading :: picks the type at global scope, even where an enclosing namespace has a type of
  // the same name.
  HRESULT STDMETHODCALLTYPE get_driveReadType(::ReadTypeConstants* pVal) override;
  HRESULT STDMETHODCALLTYPE put_driveReadType(::ReadTypeConstants newVal) override;
  HRESULT STDMETHODCALLTYPE get_driveSpeed(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_driveSpeed(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_driveSpinUpTime(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_driveSpinUpTime(LONG newVal) override;
  // VARIANT_TRUE is -1, not 1, so a C++ bool has to be mapped to VARIANT_TRUE or VARIANT_FALSE; a
  // plain conversion would yield 1, which fails a comparison with VARIANT_TRUE.
  HRESULT STDMETHODCALLTYPE get_driveLockCDTrayDuringGrab(VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE put_driveLockCDTrayDuringGrab(VARIANT_BOOL newVal) override;
  HRESULT STDMETHODCALLTYPE get_cdType(::CDDiskType* pVal) override;
  HRESULT STDMETHODCALLTYPE get_cdID(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_grabModePreset(::GrabModePreset* pVal) override;
  HRESULT STDMETHODCALLTYPE put_grabModePreset(::GrabModePreset newVal) override;
  HRESULT STDMETHODCALLTYPE get_grabOnErrorAction(::GrabActionOnError* pVal) override;
  HRESULT STDMETHODCALLTYPE put_grabOnErrorAction(::GrabActionOnError newVal) override;
  HRESULT STDMETHODCALLTYPE get_grabOnErrorRetries(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_grabOnErrorRetries(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_grabUseExternalASPI(VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE put_grabUseExternalASPI(VARIANT_BOOL newVal) override;
  HRESULT STDMETHODCALLTYPE get_grabSafeMode(VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE put_grabSafeMode(VARIANT_BOOL newVal) override;
  HRESULT STDMETHODCALLTYPE get_trackNum(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_trackNum(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_trackCount(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_trackDuration(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_trackSamples(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbTimeOut(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cddbTimeOut(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbServerAddress(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cddbServerAddress(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbAgentName(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cddbAgentName(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbServerHTTPPort(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cddbServerHTTPPort(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbUserEMail(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cddbUserEMail(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbCGIScript(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cddbCGIScript(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbInfoArtist(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbInfoAlbum(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbInfoGenre(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_cddbInfoTitle(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_sfmdGrabTime(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_sfmdCoolDownTime(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE RefreshCD() override;
  HRESULT STDMETHODCALLTYPE OpenTrack(LONG trackNum) override;
  HRESULT STDMETHODCALLTYPE ReadTrack(LONG nSamples, SAFEARRAY** WavArray) override;
  HRESULT STDMETHODCALLTYPE SeekTrack(LONG nSamples, ::FileSeekConstants Origin,
                                      LONG* CurrentSamples) override;
  HRESULT STDMETHODCALLTYPE CloseTrack() override;
  HRESULT STDMETHODCALLTYPE GrabTrackToWav(BSTR fileName, LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE GrabTrackToRaw(BSTR fileName, LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE CancelGrab() override;
  HRESULT STDMETHODCALLTYPE Eject() override;
  HRESULT STDMETHODCALLTYPE GetCDDBInfo(::CDDBSource source, VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE SetSafeModeParams(LONG timeGrab, LONG timeCoolDown) override;
  HRESULT STDMETHODCALLTYPE get_Status(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_LastErrorNum(::ErrorConstants* pVal) override;

  // ---- IRipvane2 ----
  HRESULT STDMETHODCALLTYPE get_wholeTrack(VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE put_wholeTrack(VARIANT_BOOL newVal) override;
  HRESULT STDMETHODCALLTYPE get_readOffset(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_readOffset(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_overread(VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE put_overread(VARIANT_BOOL newVal) override;
  HRESULT STDMETHODCALLTYPE get_lastGrabCRC32(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_lastGrabAccurateRipV1(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_lastGrabAccurateRipV2(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_lastGrabAccurateRip450(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_accurateRipDiscId(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_musicBrainzDiscId(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_accurateRipServer(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_accurateRipServer(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_accurateRipPort(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_accurateRipPort(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE get_accurateRipTimeOut(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE put_accurateRipTimeOut(LONG newVal) override;
  HRESULT STDMETHODCALLTYPE AccurateRipLookup(VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE accurateRipConfidence(LONG track, LONG version, LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE DetectGaps(VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE trackPregap(LONG track, LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_hiddenTrackAudio(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_discCatalogNumber(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE trackISRC(LONG track, BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE trackPreEmphasis(LONG track, VARIANT_BOOL* pVal) override;
  HRESULT STDMETHODCALLTYPE cdTextTitle(LONG track, BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE cdTextPerformer(LONG track, BSTR* pVal) override;

  // ---- IViewObject, IViewObject2, IViewObjectEx ----
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                                 HDC targetDevice, HDC dc, LPCRECTL bounds, LPCRECTL windowBounds,
                                 BOOL(STDMETHODCALLTYPE* keepGoing)(ULONG_PTR),
                                 ULONG_PTR keepGoingArgument) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspectInfo,
                                        DVTARGETDEVICE* device, HDC targetDevice,
                                        LOGPALETTE** colors) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspectInfo,
                                   DWORD* freeze) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) override;
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device,
                                      LPSIZEL size) override;
  HRESULT STDMETHODCALLTYPE GetRect(DWORD aspect, LPRECTL rect) override;
  HRESULT STDMETHODCALLTYPE GetViewStatus(DWORD* status) override;
  HRESULT STDMETHODCALLTYPE QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location,
                                          LONG closeHint, DWORD* hitResult) override;
  HRESULT STDMETHODCALLTYPE QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location,
                                         LONG closeHint, DWORD* hitResult) override;
  HRESULT STDMETHODCALLTYPE GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device,
                                             HDC targetDevice, DVEXTENTINFO* info,
                                             LPSIZEL size) override;

  // ---- IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless ----
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  // IOleInPlaceObjectWindowless and IOleInPlaceActiveObject both derive from IOleWindow. This
  // override and GetWindow serve the two of them, and a query for IOleWindow itself is answered
  // through the windowless base.
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) override;
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;
  HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT* result) override;
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget** target) override;

  // ---- IOleInPlaceActiveObject ----
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG message) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                         BOOL frameWindow) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  // ---- IOleControl ----
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* message) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispid) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // ---- IOleObject ----
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR application, LPCOLESTR object) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG message, IOleClientSite* site, LONG index,
                                   HWND parent, LPCRECT position) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* userType) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  // Belongs to IOleObject. The overload with an index and a target device is the one of
  // IViewObject2, so a change to what the object reports as its size concerns both.
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // ---- IPersist, IPersistStreamInit, IPersistStorage ----
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // IPersistStreamInit and IPersistStorage declare this member alike, so one override answers for
  // both, whichever way the host stores the control.
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT STDMETHODCALLTYPE InitNew() override;
  HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL sameAsLoad) override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE HandsOffStorage() override;

  // ---- ISupportErrorInfo ----
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // ---- IConnectionPointContainer ----
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  // Knows exactly the two points that EnumConnectionPoints lists. The event point is found by
  // DIID__IRipvaneEvents only: asking for IID_IDispatch gives CONNECT_E_NOCONNECTION and a null
  // *point. A point that is found is returned with a reference added for the caller.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- ISpecifyPropertyPages ----
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

  // ---- IQuickActivate ----
  HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL size) override;
  HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL size) override;

  // ---- IDataObject ----
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                    DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advise) override;

  // ---- IProvideClassInfo, IProvideClassInfo2 ----
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  // Answers only GUIDKIND_DEFAULT_SOURCE_DISP_IID, with the same event interface that
  // FindConnectionPoint accepts, so a host can go from one call to the other. Another kind gives
  // GUID_NULL and E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

 private:
  friend class RipvaneObjectTestAccess;  // tests reach the core through it

  // The non-delegating unknown: owns the reference count.
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(RipvaneObject* object) : object_(object) {}
    // Goes to InnerQueryInterface rather than to the object's public QueryInterface. That one
    // forwards to controlling_, which is this inner unknown when stand-alone, so the two would
    // call each other without end.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    // Uses an interlocked increment, so counts taken on different threads are not lost.
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Sets the count back to 1 before deleting. A sink that then calls AddRef and Release during
    // destruction moves it from 1 to 2 and back to 1; starting from 0 it would go to 1 and back to
    // 0, and delete the object a second time. The return value comes from the local copy because
    // the members are gone by then.
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    // Plain back pointer without a reference: the inner unknown is a member of the object it
    // points to, and counting it would keep that object alive for ever.
    RipvaneObject* object_;
  };

  // The core for the length of one call from the host. It holds a reference to the object: a
  // handler of an event that the call fires may release the host's last one, and the core must
  // finish its member on a live object. The destruction then runs when the call is over.
  class HeldCore {
   public:
    // Calls the object's public AddRef, so in an aggregate the outer object is held, and with it
    // everything it contains.
    explicit HeldCore(RipvaneObject& object) : object_(object) { object_.AddRef(); }
    // May destroy the object, core included, so nothing of it can be used once the hold has ended.
    ~HeldCore() { object_.Release(); }
    // A copy would call Release a second time for a single AddRef.
    HeldCore(const HeldCore&) = delete;
    HeldCore& operator=(const HeldCore&) = delete;
    // The reference is good only while the hold exists. Binding it from a temporary, as in
    // `control::RipvaneControl& core = Core();`, ends the hold with that statement; keep a named
    // HeldCore when more than one statement needs the core.
    operator control::RipvaneControl&() const { return *object_.control_; }
    control::RipvaneControl* operator->() const { return object_.control_.get(); }

   private:
    RipvaneObject& object_;
  };
  // Returns a class that can be neither copied nor moved, which relies on C++17 constructing the
  // result directly in the caller. Used as a temporary, the hold lasts to the end of the full
  // expression.
  HeldCore Core() { return HeldCore(*this); }

  // Leaves refs_ at 0. Create then raises it to 1, the query for the requested interface to 2, and
  // Create's own Release brings it to 1, the caller's. If the query fails, that Release goes from
  // 1 to 0 and deletes the object.
  RipvaneObject(IUnknown* outer, const control::ControlServices& services);
  // Private, so outside code cannot delete the object or put it on the stack;
  // InnerUnknown::Release does the deleting. The core goes first, while the objects it was given
  // still exist.
  ~RipvaneObject();
  RipvaneObject(const RipvaneObject&) = delete;
  RipvaneObject& operator=(const RipvaneObject&) = delete;

  // IID_IUnknown yields inner_, whose address stays the same for the object's life, as COM
  // identity requires. The other interfaces are cast to a base of the object. The AddRef is made
  // through the pointer being returned, so it counts on refs_ for the inner unknown and on
  // controlling_ for the rest.
  HRESULT InnerQueryInterface(REFIID iid, void** object);
  // Does its work once and returns S_OK at once afterwards. The library is read from the module's
  // own file with REGKIND_NONE, so nothing is written to the registry. A failure leaves typeInfo_
  // null and the next call tries again, without reloading a library that was already opened.
  HRESULT LoadTypeInfo();
  HRESULT InPlaceActivate(LONG verb);
  HRESULT CreateControlWindow(HWND parent, const RECT& position);
  // The destructor calls this unconditionally, after control_ has been reset and before the sites
  // are released. It therefore has to accept an object that has no window, and cannot count on the
  // core.
  void DestroyControlWindow();
  // Static because Windows calls a window procedure without an object pointer.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HRESULT ReadExtent(IStream* stream);
  HRESULT WriteExtent(IStream* stream);
  bool IsNaturalExtent(const SIZEL& size) const;
  void ViewChanged();

  // As the first member it is constructed before the others and destroyed after them, so it spans
  // their whole lifetime.
  ModuleLock moduleLock_;
  // Counts references to the inner unknown only. In an aggregate the interfaces handed out count
  // on the outer object instead.
  volatile LONG refs_ = 0;
  InnerUnknown inner_;
  // Not counted. In an aggregate the outer object owns the inner unknown, so a reference back
  // would form a cycle and neither would be freed. It is declared ahead of the connection points
  // and timers_ because their constructors receive it.
  IUnknown* controlling_;

  ConnectionPoint propertyNotifyPoint_;
  ConnectionPoint eventsPoint_;
  // Keeps the chain in order: it is given the address of eventsPoint_, and the core is given the
  // address of this member. Moving it above eventsPoint_ or below control_ would break that.
  EventDelivery delivery_;

  // Kept after typeInfo_ has been obtained, because GetClassInfo takes the description of the
  // class from it on each call.
  ComPtr<ITypeLib> typeLibrary_;
  // When this is set, typeLibrary_ is set too; GetClassInfo relies on that after LoadTypeInfo
  // succeeds.
  ComPtr<ITypeInfo> typeInfo_;

  // Starts as 160 by 20 pixels converted at the screen's resolution. At 120 pixels per inch the
  // width is (160 * 2540 + 60) / 120 = 3387; without the added half it would be cut to 3386.
  SIZEL extent_{};  // HIMETRIC
  bool dirty_ = false;

  // The destructor releases the sites explicitly, the windowless one first and this one last,
  // after the control's window has been destroyed.
  ComPtr<IOleClientSite> clientSite_;
  ComPtr<IOleInPlaceSite> inPlaceSite_;
  ComPtr<IOleInPlaceSiteWindowless> windowlessSite_;
  bool inPlaceActive_ = false;
  bool uiActive_ = false;
  HWND window_ = nullptr;
  RECT position_{};
  ComPtr<IOleAdviseHolder> oleAdviseHolder_;
  ComPtr<IDataAdviseHolder> dataAdviseHolder_;
  ComPtr<IAdviseSink> viewSink_;
  DWORD viewAspects_ = 0;
  DWORD viewFlags_ = 0;
  int eventsFrozen_ = 0;

  // What the core is built on: the process's platform with timers that hold the object.
  ObjectTimers timers_;
  // Made from the platform in the services with timers_ put in, so timers_ has to be declared
  // before it. The disc and monitor services go to the core as they were passed in.
  platform::Platform corePlatform_;

  // Built last: its construction may already fire (it never does before a sink can connect, but
  // its destruction fires nothing either way) and it must go before the connection points.
  std::unique_ptr<control::RipvaneControl> control_;
};

}  // namespace control::com
