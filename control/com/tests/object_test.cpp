// Identity and automation: the interfaces the control answers for, creation through the class
// object (stand-alone and aggregated), the module's unload answer, dispatch through the type
// library, class information, error-info support, and strings and arrays at the boundary.
#include <vector>

#include "control/com/tests/com_test_support.h"

namespace comtest {
namespace {

// An interface only the outer object of an aggregate answers for.
constexpr GUID kOuterOnly = {
    0x5a1c0e3b, 0x2f44, 0x4d61, {0x9b, 0x0e, 0x71, 0x3a, 0xc2, 0x58, 0x6d, 0x14}};

// A refusal is tabled along with its code, so an interface that starts to be answered by accident
// fails the test as surely as one that is lost.
struct QueryCase {
  const char* name;
  const IID* iid;
  HRESULT expected;
};

// Base interfaces are listed beside those derived from them because each identifier must be
// answered in its own right: IViewObjectEx does not bring IViewObject2 with it. IPersistStream is
// no base of IPersistStreamInit, so one can be refused while the other is served. The events
// interface is refused because sinks implement it, not the control.
const QueryCase kQueryCases[] = {
    {"IRipvane", &IID_IRipvane, S_OK},
    {"IRipvane2", &IID_IRipvane2, S_OK},
    {"IDispatch", &IID_IDispatch, S_OK},
    {"IViewObjectEx", &IID_IViewObjectEx, S_OK},
    {"IViewObject2", &IID_IViewObject2, S_OK},
    {"IViewObject", &IID_IViewObject, S_OK},
    {"IOleInPlaceObjectWindowless", &IID_IOleInPlaceObjectWindowless, S_OK},
    {"IOleInPlaceObject", &IID_IOleInPlaceObject, S_OK},
    {"IOleWindow", &IID_IOleWindow, S_OK},
    {"IOleInPlaceActiveObject", &IID_IOleInPlaceActiveObject, S_OK},
    {"IOleControl", &IID_IOleControl, S_OK},
    {"IOleObject", &IID_IOleObject, S_OK},
    {"IPersistStreamInit", &IID_IPersistStreamInit, S_OK},
    {"IPersist", &IID_IPersist, S_OK},
    {"ISupportErrorInfo", &IID_ISupportErrorInfo, S_OK},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer, S_OK},
    {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages, S_OK},
    {"IQuickActivate", &IID_IQuickActivate, S_OK},
    {"IPersistStorage", &IID_IPersistStorage, S_OK},
    {"IDataObject", &IID_IDataObject, S_OK},
    {"IProvideClassInfo", &IID_IProvideClassInfo, S_OK},
    {"IProvideClassInfo2", &IID_IProvideClassInfo2, S_OK},
    {"IPersistPropertyBag", &IID_IPersistPropertyBag, E_NOINTERFACE},
    {"IPersistStream", &IID_IPersistStream, E_NOINTERFACE},
    {"IClassFactory", &IID_IClassFactory, E_NOINTERFACE},
    {"_IRipvaneEvents", &DIID__IRipvaneEvents, E_NOINTERFACE},
};

using ObjectTest = ComTest;

// Asks for each interface and then asks that one for IUnknown, so a part of the control with an
// identity of its own would be caught.
TEST_F(ObjectTest, AnswersForTheInterfacesOfItsMapWithOneIdentity) {
  Com<IUnknown> control;
  Create(IID_IUnknown, control);
  for (const QueryCase& c : kQueryCases) {
    SCOPED_TRACE(c.name);
    Com<IUnknown> found;
    ASSERT_EQ(c.expected, control->QueryInterface(*c.iid, found.OutVoid()));
    if (c.expected != S_OK) {
      // A refusal must also clear the out pointer, or a caller that tests the pointer would use a
      // stale one.
      EXPECT_EQ(nullptr, found.get());
      continue;
    }
    Com<IUnknown> identity;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_IUnknown, identity.OutVoid()));
    // COM promises a stable pointer for IUnknown alone, so the comparison is made on that and not
    // on the interface found.
    EXPECT_EQ(control.get(), identity.get());
  }
}

// An interface identifier stands in the place of the class identifier here: a GUID the module
// knows, but not as a class.
TEST_F(ObjectTest, ClassObjectServesOnlyRipvane) {
  Com<IUnknown> object;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            TheServer().getClassObject(IID_IRipvane, IID_IClassFactory, object.OutVoid()));
  EXPECT_EQ(nullptr, object.get());
  Com<IClassFactory> factory;
  ASSERT_EQ(S_OK, GetFactory(factory.Out()));
  Com<IRipvane> control;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRipvane, control.OutVoid()));
  // The class is right and the interface is not, so the refusal comes from the new object's
  // QueryInterface answer rather than from the class object lookup.
  EXPECT_EQ(E_NOINTERFACE,
            factory->CreateInstance(nullptr, IID_IPersistPropertyBag, object.OutVoid()));
  EXPECT_EQ(nullptr, object.get());
}

// An outer object that aggregates the control and answers for one interface of its own.
class Outer final : public IUnknown {
 public:
  // IUnknown and kOuterOnly are answered here and the rest goes to the inner object. The counter
  // goes up in all cases, which lets the test see the control's interfaces delegate to it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    ++queries;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kOuterOnly)) {
      *object = static_cast<IUnknown*>(this);
      // Only the outer's own answers are counted here. For a forwarded interface the inner object
      // adds the reference, and that arrives through its delegation to this object.
      AddRef();
      return S_OK;
    }
    // Covers the time before CreateInstance has filled in the inner pointer and after the test has
    // cleared it.
    if (inner == nullptr) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return inner->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }

  // A plain pointer that holds one reference, released by hand in the test. It is the inner
  // object's own unknown, the one interface that does not delegate.
  IUnknown* inner = nullptr;
  ULONG refs = 1;
  int queries = 0;
};

TEST_F(ObjectTest, AggregatedControlDelegatesToItsOuterObject) {
  Com<IClassFactory> factory;
  ASSERT_EQ(S_OK, GetFactory(factory.Out()));
  Outer outer;
  void* refused = nullptr;
  // An aggregate may be created only by asking for IUnknown. With another interface the outer
  // object would never get hold of the inner unknown that controls the lifetime.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IRipvane, &refused));
  EXPECT_EQ(nullptr, refused);

  // The result is written straight into the outer object, which can forward queries from then on.
  ASSERT_EQ(S_OK,
            factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
  EXPECT_EQ(1u, outer.refs);  // the inner unknown keeps its own count

  {
    Com<IRipvane> ripvane;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IRipvane, ripvane.OutVoid()));
    EXPECT_EQ(2u, outer.refs);  // references to the control's interfaces count on the outer

    // Every interface of the inner object answers with the outer object's identity.
    Com<IUnknown> identity;
    ASSERT_EQ(S_OK, ripvane->QueryInterface(IID_IUnknown, identity.OutVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.get());
    const int before = outer.queries;
    Com<IUnknown> outerOnly;
    // The control has no such interface, so success means the question went to the outer object;
    // the counter shows it went there once.
    EXPECT_EQ(S_OK, ripvane->QueryInterface(kOuterOnly, outerOnly.OutVoid()));
    EXPECT_EQ(before + 1, outer.queries);

    // The connection points count on the outer object too.
    Com<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, ripvane->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
    Com<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IRipvaneEvents, point.Out()));
    // Several references are out by now, so the change is measured and not the total.
    const ULONG held = outer.refs;
    point->AddRef();
    EXPECT_EQ(held + 1, outer.refs);
    point->Release();

    LONG speed = 0;
    // An ordinary member still works in an aggregate; 32 is the speed of a new control.
    EXPECT_EQ(S_OK, ripvane->get_driveSpeed(&speed));
    EXPECT_EQ(32, speed);
  }
  // The smart pointers of the block above are gone, and with them all the references counted on
  // the outer object.
  EXPECT_EQ(1u, outer.refs);
  // The inner unknown answers for itself, not for the outer object.
  Com<IUnknown> innerSelf;
  ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IUnknown, innerSelf.OutVoid()));
  EXPECT_EQ(outer.inner, innerSelf.get());
  // Released now, or the Release below would leave one reference and not answer 0.
  innerSelf.Reset();

  // The last reference to the inner object, which ends the control. The pointer is cleared next so
  // that the outer object cannot forward to it.
  EXPECT_EQ(0u, outer.inner->Release());
  outer.inner = nullptr;
  // A class object keeps the module loaded too, so it must go before the unload question can be
  // answered with yes.
  factory.Reset();
  EXPECT_EQ(S_OK, TheServer().canUnloadNow());
}

// Takes the three holds in turn, a control, a class object and a server lock, and checks that the
// module may go only when the last of them has gone.
TEST_F(ObjectTest, ModuleUnloadsOnlyWithoutControlsOrServerLocks) {
  ASSERT_EQ(S_OK, TheServer().canUnloadNow());
  {
    Com<IRipvane> control;
    Create(IID_IRipvane, control);
    EXPECT_EQ(S_FALSE, TheServer().canUnloadNow());
    EXPECT_EQ(S_FALSE, TheServer().canUnloadNow());  // asking again changes nothing
  }
  EXPECT_EQ(S_OK, TheServer().canUnloadNow());

  // A client that holds the class object keeps the module, and so does a server lock.
  Com<IClassFactory> factory;
  ASSERT_EQ(S_OK, GetFactory(factory.Out()));
  EXPECT_EQ(S_FALSE, TheServer().canUnloadNow());
  // The lock is taken before the class object is let go, so the next answer rests on the lock
  // alone.
  ASSERT_EQ(S_OK, factory->LockServer(TRUE));
  factory.Reset();
  EXPECT_EQ(S_FALSE, TheServer().canUnloadNow());
  ASSERT_EQ(S_OK, GetFactory(factory.Out()));
  ASSERT_EQ(S_OK, factory->LockServer(FALSE));
  // The lock is gone, but the class object fetched to undo it still holds the module.
  EXPECT_EQ(S_FALSE, TheServer().canUnloadNow());
  factory.Reset();
  EXPECT_EQ(S_OK, TheServer().canUnloadNow());

  // After an unload answer the module still serves new controls.
  Com<IRipvane> again;
  Create(IID_IRipvane, again);
  // Starts at a value no count can have, so the 0 read below was really written.
  LONG count = -1;
  EXPECT_EQ(S_OK, again->get_driveCount(&count));
  EXPECT_EQ(0, count);
}

struct NameCase {
  const wchar_t* name;
  HRESULT expected;
  DISPID dispid;
};

TEST_F(ObjectTest, LateBoundNamesResolveThroughTheTypeLibrary) {
  Com<IDispatch> dispatch;
  Create(IID_IDispatch, dispatch);
  UINT count = 0;
  ASSERT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  Com<ITypeInfo> info;
  ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Out()));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  // The default interface's information, which holds IRipvane's members and IRipvane2's.
  EXPECT_TRUE(IsEqualGUID(IID_IRipvane2, attributes->guid));
  // The attributes belong to the type information and must go back to the same object that lent
  // them.
  info->ReleaseTypeAttr(attributes);
  Com<ITypeInfo> none;
  // There is one description, at index 0, so index 1 is the first that is out of range.
  EXPECT_EQ(DISP_E_BADINDEX, dispatch->GetTypeInfo(1, LOCALE_USER_DEFAULT, none.Out()));

  // The first two spellings give the same number, 30: names are matched without regard to case. An
  // unknown name must give DISPID_UNKNOWN as well as the error.
  const NameCase cases[] = {
      {L"grabModePreset", S_OK, 30},
      {L"GRABMODEPRESET", S_OK, 30},
      {L"driveSpeed", S_OK, 6},
      {L"LastErrorNum", S_OK, 111},
      {L"ReadTrack", S_OK, 92},
      {L"cddbInfoTitle", S_OK, 73},
      {L"noSuchMember", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(Narrow(c.name, wcslen(c.name)));
    // GetIDsOfNames takes pointers to writable text although the names are only read; the cast is
    // there for the signature.
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    DISPID dispid = 12345;
    EXPECT_EQ(c.expected,
              dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &dispid));
    EXPECT_EQ(c.dispid, dispid);
  }
}

// Reads a property that takes no arguments. The caller owns the result and clears it, which
// matters when it holds a string.
HRESULT Get(IDispatch* dispatch, DISPID dispid, VARIANT* result) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                          result, nullptr, nullptr);
}

TEST_F(ObjectTest, LateBoundCallsReachTheMembers) {
  Com<IDispatch> dispatch;
  Create(IID_IDispatch, dispatch);

  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(S_OK, Get(dispatch.get(), 6, &result));  // driveSpeed
  EXPECT_EQ(VT_I4, V_VT(&result));
  EXPECT_EQ(32, V_I4(&result));
  VariantClear(&result);
  ASSERT_EQ(S_OK, Get(dispatch.get(), 30, &result));  // grabModePreset: BURST
  EXPECT_EQ(1, V_I4(&result));
  VariantClear(&result);
  ASSERT_EQ(S_OK, Get(dispatch.get(), 65, &result));  // cddbServerAddress
  EXPECT_EQ(VT_BSTR, V_VT(&result));
  VariantClear(&result);

  // A put by DISPID, read back through the vtable.
  VARIANT port;
  VariantInit(&port);
  V_VT(&port) = VT_I4;
  V_I4(&port) = 8081;
  // In a property put the new value must travel as a named argument with this identifier, hence
  // one argument and one name in the parameters below.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS put{&port, &putId, 1, 1};
  ASSERT_EQ(S_OK, dispatch->Invoke(67, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put,
                                   nullptr, nullptr, nullptr));
  Com<IRipvane> ripvane;
  ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IRipvane, ripvane.OutVoid()));
  LONG value = 0;
  ASSERT_EQ(S_OK, ripvane->get_cddbServerHTTPPort(&value));
  EXPECT_EQ(8081, value);

  // No member has DISPID 8; neither does a gap further up.
  for (DISPID missing : {8, 10, 101}) {
    SCOPED_TRACE(missing);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Method and property get are asked for together, so the error means that the number is
    // unknown and not that the kind of call was wrong.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, dispatch->Invoke(missing, IID_NULL, LOCALE_USER_DEFAULT,
                                                      DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                                      &result, nullptr, nullptr));
  }
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The reserved interface argument must be IID_NULL. DISPID 6 worked above, so the wrong
  // identifier is the only reason left for the error.
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            dispatch->Invoke(6, IID_IRipvane, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                             &result, nullptr, nullptr));
}

// The type library supplies what the caller omits: SeekTrack gets its sample count alone,
// GetCDDBInfo nothing at all.
TEST_F(ObjectTest, LateBoundCallsMayLeaveOutTheOptionalArguments) {
  Com<IDispatch> dispatch;
  Create(IID_IDispatch, dispatch);
  VARIANT samples;
  VariantInit(&samples);
  V_VT(&samples) = VT_I4;
  V_I4(&samples) = 0;
  struct Case {
    const char* what;
    DISPID dispid;
    UINT args;
    VARTYPE resultType;
  };
  const Case cases[] = {{"SeekTrack without Origin", 93, 1, VT_I4},
                        {"GetCDDBInfo without CDDBSource", 99, 0, VT_BOOL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DISPPARAMS parameters{c.args > 0 ? &samples : nullptr, nullptr, c.args, 0};
    VARIANT result;
    VariantInit(&result);
    UINT argumentError = 99;
    EXPECT_EQ(S_OK, dispatch->Invoke(c.dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                     &parameters, &result, nullptr, &argumentError));
    // The type of the result shows that the member ran and its return value came through; the
    // value itself is not checked.
    EXPECT_EQ(c.resultType, V_VT(&result));
    VariantClear(&result);
  }
}

// A client bound to IRipvane and one bound to IRipvane2 talk to the same control: what one sets,
// the other reads, each through its own vtable.
TEST_F(ObjectTest, BothInterfacesReachTheSameControl) {
  Com<IRipvane> first;
  Create(IID_IRipvane, first);
  Com<IRipvane2> second;
  ASSERT_EQ(S_OK, first->QueryInterface(IID_IRipvane2, second.OutVoid()));
  Com<IRipvane> back;
  ASSERT_EQ(S_OK, second->QueryInterface(IID_IRipvane, back.OutVoid()));
  // Stricter than COM's identity rule, which speaks of IUnknown only: going by way of IRipvane2
  // leads back to the very same IRipvane pointer.
  EXPECT_EQ(first.get(), back.get());

  ASSERT_EQ(S_OK, first->put_grabOnErrorRetries(7));
  LONG retries = 0;
  ASSERT_EQ(S_OK, second->get_grabOnErrorRetries(&retries));
  EXPECT_EQ(7, retries);

  // Starts away from the default of 0, as the flag further down starts at true, so both defaults
  // must have been written by the getters.
  LONG offset = 1;
  ASSERT_EQ(S_OK, second->get_readOffset(&offset));
  EXPECT_EQ(0, offset);
  ASSERT_EQ(S_OK, second->put_readOffset(-1164));
  ASSERT_EQ(S_OK, second->get_readOffset(&offset));
  EXPECT_EQ(-1164, offset);
  VARIANT_BOOL whole = VARIANT_TRUE;
  ASSERT_EQ(S_OK, second->get_wholeTrack(&whole));
  EXPECT_EQ(VARIANT_FALSE, whole);
  // A refused value reaches the error model of both.
  ASSERT_EQ(S_OK, second->put_readOffset(200000));
  ErrorConstants error = NOERRORS;
  ASSERT_EQ(S_OK, first->get_LastErrorNum(&error));
  EXPECT_EQ(INVALIDPARAM, error);
  ASSERT_EQ(S_OK, second->get_readOffset(&offset));
  EXPECT_EQ(-1164, offset);
}

TEST_F(ObjectTest, ErrorInfoIsSupportedForTheAutomationInterfacesOnly) {
  Com<ISupportErrorInfo> support;
  Create(IID_ISupportErrorInfo, support);
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IRipvane));
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IRipvane2));
  for (const IID* other : {&IID_IDispatch, &IID_IUnknown, &IID_IOleObject, &DIID__IRipvaneEvents})
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(*other));
}

TEST_F(ObjectTest, ClassInformationNamesTheCoclassAndItsDefaultSource) {
  Com<IProvideClassInfo2> classInfo;
  Create(IID_IProvideClassInfo2, classInfo);
  GUID source{};
  ASSERT_EQ(S_OK, classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
  EXPECT_TRUE(IsEqualGUID(DIID__IRipvaneEvents, source));
  // Not one of the defined kinds of GUID, so the argument itself is refused.
  EXPECT_EQ(E_INVALIDARG, classInfo->GetGUID(0x1234, &source));

  Com<ITypeInfo> info;
  ASSERT_EQ(S_OK, classInfo->GetClassInfo(info.Out()));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  // Class information describes the coclass, unlike GetTypeInfo of IDispatch, which describes the
  // default interface.
  EXPECT_TRUE(IsEqualGUID(CLSID_Ripvane, attributes->guid));
  EXPECT_EQ(TKIND_COCLASS, attributes->typekind);
  info->ReleaseTypeAttr(attributes);
}

TEST_F(ObjectTest, PropertyPageListIsEmpty) {
  Com<ISpecifyPropertyPages> pages;
  Create(IID_ISpecifyPropertyPages, pages);
  // Filled with a count and a pointer that are both wrong for an empty list, so GetPages has to
  // write each of them.
  CAUUID list{7, reinterpret_cast<GUID*>(&list)};
  ASSERT_EQ(S_OK, pages->GetPages(&list));
  EXPECT_EQ(0u, list.cElems);
  EXPECT_EQ(nullptr, list.pElems);
}

TEST_F(ObjectTest, TextCrossesTheBoundaryBothWays) {
  Com<IRipvane> control;
  Create(IID_IRipvane, control);
  struct Case {
    const wchar_t* put;  // null: a null string
    const wchar_t* expected;
  };
  const Case cases[] = {{L"Ripper 2.0", L"Ripper 2.0"}, {nullptr, L""}, {L"", L""}};
  for (const Case& c : cases) {
    // A null BSTR and an empty one are different inputs that must have the same effect: both read
    // back as empty text.
    BSTR in = c.put != nullptr ? SysAllocString(c.put) : nullptr;
    ASSERT_EQ(S_OK, control->put_cddbAgentName(in));
    // Freed before the text is read back, so the answer cannot depend on the caller's string.
    SysFreeString(in);
    BSTR out = nullptr;
    ASSERT_EQ(S_OK, control->get_cddbAgentName(&out));
    EXPECT_EQ(std::wstring(c.expected), Text(out));
    SysFreeString(out);
  }
  EXPECT_EQ(E_POINTER, control->get_cddbAgentName(nullptr));
}

TEST_F(ObjectTest, ReadTrackHandsOverAShortArrayFromZero) {
  Com<IRipvane> control;
  Create(IID_IRipvane, control);
  // No track is open: the control hands out an empty array, as it does on every early exit.
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(S_OK, control->ReadTrack(588, &array));
  ASSERT_NE(nullptr, array);
  VARTYPE type = VT_EMPTY;
  EXPECT_EQ(S_OK, SafeArrayGetVartype(array, &type));
  EXPECT_EQ(VT_I2, type);
  EXPECT_EQ(1u, SafeArrayGetDim(array));
  // Both bounds start off different from what is expected. Zero to -1 makes -1 - 0 + 1 = 0
  // elements, the form an empty array takes.
  LONG lower = -1, upper = 0;
  EXPECT_EQ(S_OK, SafeArrayGetLBound(array, 1, &lower));
  EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 1, &upper));
  EXPECT_EQ(0, lower);
  EXPECT_EQ(-1, upper);
  // The array now belongs to the caller, who has to destroy it even when it is empty.
  EXPECT_EQ(S_OK, SafeArrayDestroy(array));
  EXPECT_EQ(E_POINTER, control->ReadTrack(588, nullptr));
}

}  // namespace
}  // namespace comtest
