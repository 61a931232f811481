// The type library the module carries, read back through the system's own type library loader
// and compared with the contract table: identities, order, DISPIDs, argument types, flags,
// defaults, help strings, the names stored once, and the enumerations.
#include "platform/win32/windows_lean.h"

#include <gtest/gtest.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KestrinRipvane_h.h"
#include "contract/contract_table.h"

namespace {

using namespace contract;

// Widens char by char with no code page, which is right for ASCII text such as the contract's
// names.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Keeps the low byte of each character. A null pointer gives an empty string, which suits BSTRs,
// where null and empty mean the same.
std::string Narrow(const wchar_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(static_cast<char>(*s));
  return out;
}

// Owns a string that a COM call stores through &value. SysFreeString accepts null, so a failed
// call needs no special case. Use a fresh object for each call, because storing a second string
// would lose the first.
struct Bstr {
  BSTR value = nullptr;
  ~Bstr() { SysFreeString(value); }
  std::string str() const { return Narrow(value); }
};

// Holds one COM reference and releases it at the end of the scope, including when an ASSERT leaves
// the function early. Copying is deleted because two holders would release the same reference
// twice.
template <class T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  // Gives the address for a call to fill and does not release what is already held, so it is meant
  // for an empty holder.
  T** out() { return &p; }
};

// Copies field by field, so the contract's Guid need not have the memory layout of the Windows
// GUID.
GUID ToGuid(const Guid& g) {
  GUID out{};
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  for (int i = 0; i < 8; ++i) out.Data4[i] = g.data4[i];
  return out;
}

// The module that carries the library sits next to this program.
std::wstring ModulePath() {
  wchar_t exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  // Keeps the last separator: C:\bin\test.exe becomes C:\bin\. Without a separator, npos + 1 wraps
  // to 0 and the path becomes relative.
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + L"KestrinRipvane.DLL";
}

// Loads the type library once for the whole suite and shares it through the static lib_. SetUp
// stops a test when loading failed, so the test bodies use lib_ without checking it.
class Contract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // REGKIND_NONE loads the library without registering it, so a test run leaves the machine's
    // registry as it was.
    HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &lib_);
    ASSERT_EQ(hr, S_OK) << "loading the type library from " << Narrow(ModulePath().c_str());
  }
  static void TearDownTestSuite() {
    // The library must be released before CoUninitialize, after which COM objects may no longer be
    // used.
    if (lib_) lib_->Release();
    lib_ = nullptr;
    CoUninitialize();
  }
  void SetUp() override { ASSERT_NE(lib_, nullptr); }

  // The result comes back through a parameter because gtest's ASSERT macros return without a value
  // and so need a void function.
  static void InfoOf(const Guid& guid, Com<ITypeInfo>& info) {
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(ToGuid(guid), info.out()), S_OK) << guid.ToString();
  }
  // The vtable side of a dual interface, where the members sit in vtable order.
  static void VtableInfo(Com<ITypeInfo>& vtable, const ContractInterface& of = RipvaneInterface()) {
    Com<ITypeInfo> dispatch;
    InfoOf(of.iid, dispatch);
    HREFTYPE ref = 0;
    // Index -1 is the type library's special request for the other half of a dual interface: asked
    // of the dispatch description, it gives a reference to the vtable description.
    ASSERT_EQ(dispatch->GetRefTypeOfImplType(-1, &ref), S_OK);
    ASSERT_EQ(dispatch->GetRefTypeInfo(ref, vtable.out()), S_OK);
  }

  // With MEMBERID_NIL the name is that of the type itself; with a DISPID it is that of the member.
  static std::string NameOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL) {
    Bstr name;
    EXPECT_EQ(info->GetDocumentation(id, &name.value, nullptr, nullptr, nullptr), S_OK);
    return name.str();
  }
  static std::string HelpOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL) {
    Bstr help;
    EXPECT_EQ(info->GetDocumentation(id, nullptr, &help.value, nullptr, nullptr), S_OK);
    return help.str();
  }

  // One reference shared by the tests of the suite, owned by SetUpTestSuite and TearDownTestSuite.
  static ITypeLib* lib_;
};
ITypeLib* Contract::lib_ = nullptr;

// What a parameter's type must look like in the library for a table entry.
void ExpectType(ITypeInfo* owner, const TYPEDESC& declared, const ContractParam& p,
                const std::string& where) {
  const TYPEDESC* t = &declared;
  // An out parameter carries one pointer level more than its table type. An out I4, for example,
  // is VT_PTR leading to VT_I4, so the pointer is checked and stepped over before the types are
  // compared.
  if (p.flags & kParamOut) {
    ASSERT_EQ(t->vt, VT_PTR) << where << ": out parameters are pointers";
    t = t->lptdesc;
  }
  switch (p.type) {
    case TypeCode::I2:
      EXPECT_EQ(t->vt, VT_I2) << where;
      break;
    case TypeCode::I4:
      EXPECT_EQ(t->vt, VT_I4) << where;
      break;
    case TypeCode::Bool:
      EXPECT_EQ(t->vt, VT_BOOL) << where;
      break;
    case TypeCode::Bstr:
      EXPECT_EQ(t->vt, VT_BSTR) << where;
      break;
    case TypeCode::SafeArrayI2:
      // VT_SAFEARRAY says nothing of the elements; their type is in the nested description, which
      // can be read only once the outer type is confirmed.
      ASSERT_EQ(t->vt, VT_SAFEARRAY) << where;
      EXPECT_EQ(t->lptdesc->vt, VT_I2) << where;
      break;
    case TypeCode::Enum: {
      ASSERT_EQ(t->vt, VT_USERDEFINED) << where;
      Com<ITypeInfo> e;
      // The reference number has meaning only within the type description it came from, so owner
      // must be the one that supplied the parameter.
      ASSERT_EQ(owner->GetRefTypeInfo(t->hreftype, e.out()), S_OK) << where;
      TYPEATTR* attr = nullptr;
      ASSERT_EQ(e->GetTypeAttr(&attr), S_OK);
      EXPECT_EQ(attr->typekind, TKIND_ENUM) << where;
      // Released before the next ASSERT can leave the function, since nothing else frees the
      // attributes.
      e->ReleaseTypeAttr(attr);
      Bstr name;
      ASSERT_EQ(e->GetDocumentation(MEMBERID_NIL, &name.value, nullptr, nullptr, nullptr), S_OK);
      EXPECT_EQ(name.str(), p.enumName) << where;
      break;
    }
    case TypeCode::None:
      ADD_FAILURE() << where << ": a parameter without a type";
      break;
  }
}

void ExpectParam(ITypeInfo* owner, const ELEMDESC& e, const ContractParam& p,
                 const std::string& where) {
  ExpectType(owner, e.tdesc, p, where);
  const PARAMDESC& pd = e.paramdesc;
  // The flags must match exactly, so a default value that the library has and the table lacks
  // shows up here as an extra PARAMFLAG_FHASDEFAULT.
  EXPECT_EQ(pd.wParamFlags, p.flags) << where;
  if (p.defaultValue) {
    ASSERT_TRUE(pd.wParamFlags & PARAMFLAG_FHASDEFAULT) << where;
    ASSERT_NE(pd.pparamdescex, nullptr) << where;
    VARIANT v;
    VariantInit(&v);
    // The library may store the default in another integer type than the table does. After
    // conversion to VT_I4, a VT_I2 of 3 and a table value of 3 compare equal.
    ASSERT_EQ(VariantChangeType(&v, &pd.pparamdescex->varDefaultValue, 0, VT_I4), S_OK) << where;
    EXPECT_EQ(V_I4(&v), *p.defaultValue) << where;
  }
}

// Names of a function as the library stores them: the function's, then its parameters'.
std::vector<std::string> NamesOf(ITypeInfo* info, MEMBERID id) {
  // Room for the function's name and seven parameters. GetNames hands over ownership of the
  // strings, so each one is freed once copied.
  BSTR names[8] = {};
  UINT count = 0;
  EXPECT_EQ(info->GetNames(id, names, 8, &count), S_OK);
  std::vector<std::string> out;
  for (UINT i = 0; i < count; ++i) {
    out.push_back(Narrow(names[i]));
    SysFreeString(names[i]);
  }
  return out;
}

INVOKEKIND ToInvokeKind(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::Get:
      return INVOKE_PROPERTYGET;
    case InvokeKind::Put:
      return INVOKE_PROPERTYPUT;
    case InvokeKind::Method:
      // Method leaves the switch for the return below it, which also gives the function a result
      // on every path.
      break;
  }
  return INVOKE_FUNC;
}

TEST_F(Contract, LibraryIdentity) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, ToGuid(Library().libid)));
  EXPECT_EQ(attr->wMajorVerNum, Library().majorVersion);
  EXPECT_EQ(attr->wMinorVerNum, Library().minorVersion);
  EXPECT_EQ(attr->lcid, Library().lcid);
  // SYS_WIN32 marks a library built for 32-bit Windows, in line with the x86 check on the module
  // further down.
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  // Attributes go back to the object that gave them and must not be read afterwards.
  lib_->ReleaseTLibAttr(attr);

  Bstr name, help;
  // Index -1 asks for the library's own name and help string instead of those of one of its types.
  ASSERT_EQ(lib_->GetDocumentation(-1, &name.value, &help.value, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str(), Library().name);
  EXPECT_EQ(help.str(), Library().helpString);
}

TEST_F(Contract, CoclassAndItsInterfaces) {
  Com<ITypeInfo> coclass;
  InfoOf(Coclass().clsid, coclass);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_EQ(attr->wTypeFlags, Coclass().typeFlags);
  // Copied out because attr is gone after the release, while the count is still needed for the
  // loop.
  const UINT implemented = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  EXPECT_EQ(NameOf(coclass.p), Coclass().name);
  EXPECT_EQ(HelpOf(coclass.p), Coclass().helpString);

  // The order matters: entry i is compared with the coclass's i-th interface, beginning with the
  // newer interface and ending with the events.
  const ContractInterface* expected[] = {&Ripvane2Interface(), &RipvaneInterface(),
                                         &EventInterface()};
  // Has to stop the test on a mismatch, because the loop below runs to the library's count and
  // indexes this array with it.
  ASSERT_EQ(implemented, std::size(expected));
  for (UINT i = 0; i < implemented; ++i) {
    const ContractInterface& want = *expected[i];
    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(flags, want.implFlags) << want.name;
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    Com<ITypeInfo> iface;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, iface.out()), S_OK);
    TYPEATTR* ia = nullptr;
    ASSERT_EQ(iface->GetTypeAttr(&ia), S_OK);
    EXPECT_TRUE(IsEqualGUID(ia->guid, ToGuid(want.iid))) << want.name;
    // A dual interface reached through the coclass shows its dispatch side, so the two dual
    // interfaces have the same kind here as the event interface. Their vtable sides are checked in
    // tests of their own.
    EXPECT_EQ(ia->typekind, TKIND_DISPATCH) << want.name;
    EXPECT_EQ(ia->wTypeFlags, want.typeFlags) << want.name;
    iface->ReleaseTypeAttr(ia);
    EXPECT_EQ(NameOf(iface.p), want.name);
    EXPECT_EQ(HelpOf(iface.p), want.helpString);
  }
}

TEST_F(Contract, DualInterfaceDerivesFromIDispatch) {
  Com<ITypeInfo> vtable;
  VtableInfo(vtable);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IRipvane));
  EXPECT_EQ(attr->wTypeFlags, RipvaneInterface().vtableTypeFlags);
  EXPECT_EQ(attr->cImplTypes, 1);
  // The count covers the functions the interface declares itself, not those inherited from
  // IDispatch.
  EXPECT_EQ(attr->cFuncs, IRipvaneMembers().size());
  vtable->ReleaseTypeAttr(attr);

  HREFTYPE ref = 0;
  // On the vtable side, index 0 names the direct base interface.
  ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
  Com<ITypeInfo> base;
  ASSERT_EQ(vtable->GetRefTypeInfo(ref, base.out()), S_OK);
  TYPEATTR* ba = nullptr;
  ASSERT_EQ(base->GetTypeAttr(&ba), S_OK);
  EXPECT_TRUE(IsEqualGUID(ba->guid, IID_IDispatch));
  base->ReleaseTypeAttr(ba);
}

// Each member in vtable order, as an early-bound host sees it: `members` from vtable entry
// `firstIndex` on.
void ExpectMembersInVtableOrder(ITypeInfo* vtable, const std::vector<ContractMember>& members,
                                size_t firstIndex) {
  for (size_t i = 0; i < members.size(); ++i) {
    const ContractMember& m = members[i];
    // Names the member and its place in the list, so that a failure inside the nested checks can
    // be traced to its table entry.
    const std::string where = m.declaredName + " (vtable entry " + std::to_string(i) + ")";
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(vtable->GetFuncDesc(static_cast<UINT>(i), &fd), S_OK) << where;
    EXPECT_EQ(fd->memid, m.dispid) << where;
    EXPECT_EQ(fd->invkind, ToInvokeKind(m.kind)) << where;
    EXPECT_EQ(fd->funckind, FUNC_PUREVIRTUAL) << where;
    EXPECT_EQ(fd->callconv, CC_STDCALL) << where;
    // oVft is a byte offset into the vtable. With firstIndex 7, i 2 and 4-byte pointers it must be
    // 9 * 4 = 36. A member added, removed or moved shifts the offsets behind it and breaks hosts
    // already compiled against them.
    EXPECT_EQ(fd->oVft, static_cast<SHORT>((firstIndex + i) * sizeof(void*))) << where;
    // On the vtable side the functions return HRESULT, and a property's value travels through an
    // out parameter.
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT) << where;
    EXPECT_EQ(fd->cParams, static_cast<SHORT>(m.params.size())) << where;
    // The count check above does not stop the test, so the loop keeps within both lists.
    for (size_t k = 0; k < m.params.size() && k < static_cast<size_t>(fd->cParams); ++k)
      ExpectParam(vtable, fd->lprgelemdescParam[k], m.params[k],
                  where + " parameter " + std::to_string(k));
    vtable->ReleaseFuncDesc(fd);

    // A get and its put share a DISPID, and look-up by DISPID yields the first: the get.
    if (m.kind != InvokeKind::Put) {
      std::vector<std::string> expected = {m.name};
      for (const auto& p : m.params) expected.push_back(p.name);
      EXPECT_EQ(NamesOf(vtable, m.dispid), expected) << where;
    }
    std::string help;
    {
      Bstr text;
      EXPECT_EQ(vtable->GetDocumentation(m.dispid, nullptr, &text.value, nullptr, nullptr), S_OK);
      help = text.str();
    }
    // The look-up is by DISPID alone, so a put is answered with the same text as its get. The
    // table must therefore give both the same help string.
    EXPECT_EQ(help, m.helpString) << where;
  }
}

TEST_F(Contract, MembersInVtableOrder) {
  Com<ITypeInfo> vtable;
  VtableInfo(vtable);
  ExpectMembersInVtableOrder(vtable.p, IRipvaneMembers(), kFirstMemberVtableIndex);
}

// IRipvane2 derives from IRipvane: its own functions are only the new members, placed in the
// vtable after all of IRipvane's, so that an IRipvane2 pointer is an IRipvane pointer too.
TEST_F(Contract, SecondInterfaceExtendsTheFirst) {
  Com<ITypeInfo> vtable;
  VtableInfo(vtable, Ripvane2Interface());
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IRipvane2));
  EXPECT_EQ(attr->wTypeFlags, Ripvane2Interface().vtableTypeFlags);
  EXPECT_EQ(attr->cImplTypes, 1);
  // Counts the added members alone; the inherited ones belong to the base checked below.
  EXPECT_EQ(attr->cFuncs, IRipvane2Members().size());
  vtable->ReleaseTypeAttr(attr);

  HREFTYPE ref = 0;
  ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
  Com<ITypeInfo> base;
  ASSERT_EQ(vtable->GetRefTypeInfo(ref, base.out()), S_OK);
  TYPEATTR* ba = nullptr;
  ASSERT_EQ(base->GetTypeAttr(&ba), S_OK);
  EXPECT_TRUE(IsEqualGUID(ba->guid, IID_IRipvane));
  base->ReleaseTypeAttr(ba);

  // The numbering continues where the first interface ends. If members began at entry 7 and the
  // first interface had 60, the new ones would begin at 67.
  ExpectMembersInVtableOrder(vtable.p, IRipvane2Members(),
                             kFirstMemberVtableIndex + IRipvaneMembers().size());

  // Late binding through the default interface reaches every member of both.
  Com<ITypeInfo> dispatch;
  InfoOf(Ripvane2Interface().iid, dispatch);
  for (const auto& m : ControlMembers()) {
    // GetIDsOfNames takes pointers to non-const text, hence a local copy instead of the table's
    // string.
    std::wstring name = Wide(m.declaredName);
    LPOLESTR names[] = {name.data()};
    MEMBERID id = -7;
    EXPECT_EQ(dispatch->GetIDsOfNames(names, 1, &id), S_OK) << m.declaredName;
    EXPECT_EQ(id, m.dispid) << m.declaredName;
  }
}

// Tries the listed DISPIDs by look-up, for each kind of call and on both sides of the interface,
// so that an id missing from the contract cannot come to answer under one kind while the others
// fail.
TEST_F(Contract, NoMemberAnswersAnUnusedDispid) {
  Com<ITypeInfo> dispatch, vtable;
  InfoOf(RipvaneInterface().iid, dispatch);
  VtableInfo(vtable);
  // The look-up by DISPID together with call kind exists only in the extended interface, so the
  // vtable description is queried for it.
  Com<ITypeInfo2> info2;
  ASSERT_EQ(vtable->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(info2.out())), S_OK);
  for (MEMBERID id : {8, 10, 19, 22, 29, 35, 49, 54, 63, 74, 79, 82, 89, 101, 109}) {
    for (INVOKEKIND kind : {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT}) {
      UINT index = 0;
      EXPECT_NE(info2->GetFuncIndexOfMemId(id, kind, &index), S_OK) << "DISPID " << id;
    }
    for (ITypeInfo* info : {dispatch.p, vtable.p}) {
      Bstr name;
      EXPECT_NE(info->GetDocumentation(id, &name.value, nullptr, nullptr, nullptr), S_OK)
          << "DISPID " << id << " has the name " << name.str();
    }
  }
  // And no function of either side of the interface carries DISPID 8.
  for (ITypeInfo* info : {dispatch.p, vtable.p}) {
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    const WORD funcs = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < funcs; ++i) {
      FUNCDESC* fd = nullptr;
      ASSERT_EQ(info->GetFuncDesc(i, &fd), S_OK);
      EXPECT_NE(fd->memid, 8);
      info->ReleaseFuncDesc(fd);
    }
  }
}

// Late binding resolves names through the library: any case, arguments by name too.
TEST_F(Contract, NamesResolveWithoutRegardToCase) {
  // The first name is a member and the rest are its parameters. The ids are the member's DISPID
  // followed by zero-based parameter positions: SeekTrack, Origin, nSamples gives 93, 1, 0 because
  // Origin is the second parameter and nSamples the first.
  struct Case {
    std::vector<const wchar_t*> names;
    std::vector<MEMBERID> ids;
  } cases[] = {
      {{L"grabModePreset"}, {30}},
      {{L"GRABMODEPRESET"}, {30}},
      {{L"GrabModePreset"}, {30}},
      {{L"grabmodepreset"}, {30}},
      {{L"GetCDDBInfo", L"CDDBSource"}, {99, 0}},
      {{L"getcddbinfo", L"cddbsource", L"PVAL"}, {99, 0, 1}},
      {{L"SeekTrack", L"Origin", L"nSamples"}, {93, 1, 0}},
      {{L"OpenTrack", L"trackNum"}, {91, 0}},
      {{L"trackNum"}, {50}},
  };
  Com<ITypeInfo> dispatch, vtable;
  InfoOf(RipvaneInterface().iid, dispatch);
  VtableInfo(vtable);
  for (ITypeInfo* info : {dispatch.p, vtable.p}) {
    for (const auto& c : cases) {
      // The ids start at -7, which none of the expected lists contains, so an entry the call
      // leaves unwritten makes the comparison fail.
      std::vector<MEMBERID> ids(c.names.size(), -7);
      EXPECT_EQ(info->GetIDsOfNames(const_cast<LPOLESTR*>(c.names.data()),
                                    static_cast<UINT>(c.names.size()), ids.data()),
                S_OK)
          << Narrow(c.names[0]);
      EXPECT_EQ(ids, c.ids) << Narrow(c.names[0]);
    }
    // Beyond the chosen spellings, each member of the first interface must resolve from its
    // declared name to its own DISPID.
    for (const auto& m : IRipvaneMembers()) {
      std::wstring name = Wide(m.declaredName);
      LPOLESTR names[] = {name.data()};
      MEMBERID id = -7;
      EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << m.declaredName;
      EXPECT_EQ(id, m.dispid) << m.declaredName;
    }
    for (const wchar_t* unknown : {L"grabModePresets", L"driveNumber", L"BEGIN_POS"}) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(unknown)};
      MEMBERID id = 0;
      // The exact code is required, not just a failure, because it is how a host tells an unknown
      // name from other errors.
      EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), DISP_E_UNKNOWNNAME) << Narrow(unknown);
    }
  }
}

// A library stores each name once; the spelling it keeps is the one declared first. IsName
// answers without regard to case on Windows and writes the stored spelling back into the
// buffer; Wine's answers only for the exact spelling. Either way the library must not know a
// second spelling.
TEST_F(Contract, SharedNamesKeepTheEnumerationsSpelling) {
  struct Case {
    const char* asked;
    const char* stored;
  } cases[] = {
      {"grabModePreset", "GrabModePreset"},
      {"grabmodepreset", "GrabModePreset"},
      {"cddbsource", "CDDBSource"},
      {"cddbQueryStatus", "CDDBQueryStatus"},
      {"TRACKNUM", "trackNum"},
  };
  for (const auto& c : cases) {
    std::wstring stored = Wide(c.stored);
    BOOL found = FALSE;
    // IsName may write into the text it is given. It therefore gets a private copy, and the
    // comparison below shows whether the stored spelling came back.
    ASSERT_EQ(lib_->IsName(stored.data(), 0, &found), S_OK);
    EXPECT_TRUE(found) << c.stored;
    EXPECT_EQ(Narrow(stored.c_str()), c.stored);

    std::wstring asked = Wide(c.asked);
    found = FALSE;
    ASSERT_EQ(lib_->IsName(asked.data(), 0, &found), S_OK);
    if (found) {
      EXPECT_EQ(Narrow(asked.c_str()), c.stored) << c.asked;
    }
  }
  Com<ITypeInfo> vtable;
  VtableInfo(vtable);
  // The member's name follows the shared spelling, while its help string is separate text and
  // keeps its own lower-case g.
  EXPECT_EQ(NamesOf(vtable.p, 30).front(), "GrabModePreset");
  EXPECT_EQ(HelpOf(vtable.p, 30), "property grabModePreset");
}

TEST_F(Contract, Events) {
  Com<ITypeInfo> events;
  InfoOf(EventInterface().iid, events);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->wTypeFlags, EventInterface().typeFlags);
  const WORD funcs = attr->cFuncs;
  events->ReleaseTypeAttr(attr);

  const auto& expected = IRipvaneEvents();
  // Stops the test on a mismatch, since the loop indexes the expected events up to the library's
  // count.
  ASSERT_EQ(funcs, expected.size());
  for (WORD i = 0; i < funcs; ++i) {
    const ContractEvent& ev = expected[i];
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(events->GetFuncDesc(i, &fd), S_OK);
    EXPECT_EQ(fd->memid, ev.dispid) << ev.name;
    EXPECT_EQ(fd->invkind, INVOKE_FUNC) << ev.name;
    // The event interface is dispatch-only: its functions are called through Invoke and have no
    // vtable entry, so there is no offset to check, unlike the dual interfaces.
    EXPECT_EQ(fd->funckind, FUNC_DISPATCH) << ev.name;
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT) << ev.name;
    EXPECT_EQ(fd->cParams, static_cast<SHORT>(ev.params.size())) << ev.name;
    for (size_t k = 0; k < ev.params.size() && k < static_cast<size_t>(fd->cParams); ++k)
      ExpectParam(events.p, fd->lprgelemdescParam[k], ev.params[k], ev.name);
    events->ReleaseFuncDesc(fd);

    // GetNames lists the event first and its parameters after it, so the expected list is built in
    // that order.
    std::vector<std::string> names = {ev.name};
    for (const auto& p : ev.params) names.push_back(p.name);
    EXPECT_EQ(NamesOf(events.p, ev.dispid), names);
    EXPECT_EQ(HelpOf(events.p, ev.dispid), ev.helpString);
  }
}

TEST_F(Contract, EnumerationsInLibraryOrder) {
  const auto& expected = Enums();
  // Counts enumerations, while i counts types of every kind. If the enumerations are types 1 and
  // 4, they are compared with expected entries 0 and 1, which checks their order without fixing
  // what lies between them.
  size_t next = 0;
  const UINT count = lib_->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind;
    ASSERT_EQ(lib_->GetTypeInfoType(i, &kind), S_OK);
    if (kind != TKIND_ENUM) continue;
    ASSERT_LT(next, expected.size()) << "an enumeration the contract does not have";
    const ContractEnum& want = expected[next++];
    Com<ITypeInfo> info;
    ASSERT_EQ(lib_->GetTypeInfo(i, info.out()), S_OK);
    EXPECT_EQ(NameOf(info.p), want.name);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    const WORD vars = attr->cVars;
    info->ReleaseTypeAttr(attr);
    // Must stop the test, because the loop below indexes the expected values up to the library's
    // count.
    ASSERT_EQ(vars, want.values.size()) << want.name;
    for (WORD k = 0; k < vars; ++k) {
      VARDESC* vd = nullptr;
      ASSERT_EQ(info->GetVarDesc(k, &vd), S_OK);
      // Enumeration members are stored as constants, and lpvarValue holds a value for that kind of
      // variable.
      EXPECT_EQ(vd->varkind, VAR_CONST) << want.name;
      VARIANT v;
      VariantInit(&v);
      ASSERT_EQ(VariantChangeType(&v, vd->lpvarValue, 0, VT_I4), S_OK);
      EXPECT_EQ(V_I4(&v), want.values[k].value) << want.values[k].name;
      EXPECT_EQ(NameOf(info.p, vd->memid), want.values[k].name) << want.name;
      info->ReleaseVarDesc(vd);
    }
  }
  // The loop catches an enumeration too many; this catches one too few.
  EXPECT_EQ(next, expected.size()) << "enumerations missing from the library";
}

// The module's other resources, read as a host or the shell reads them.
namespace resources_of_module {

// Maps the module afresh for each test and unmaps it afterwards. SetUp stops the test if the
// mapping fails, so the tests use module_ unchecked.
class ModuleResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as a data file, the module runs no code and its imports are not resolved, so its
    // resources can be read without starting it.
    module_ = LoadLibraryExW(ModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // Copies the resource out, so the bytes stay valid after the module is unmapped. A resource that
  // is not found gives an empty vector, which the callers' size checks turn into a failure.
  std::vector<unsigned char> Resource(const wchar_t* type, int id) {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    return {bytes, bytes + SizeofResource(module_, found)};
  }
  HMODULE module_ = nullptr;
};

// The module needs nothing beside it: a 32-bit x86 DLL whose every import is a library of the
// system directory, the C and C++ runtimes being linked in. Read from the file as a loader reads
// it, so that a runtime DLL that happens to be reachable on one machine cannot hide.
TEST_F(ModuleResources, ThirtyTwoBitDllImportingSystemLibrariesOnly) {
  std::ifstream in(ModulePath().c_str(), std::ios::binary);
  const std::vector<char> image{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  auto at = [&](size_t offset, size_t size) -> const char* {
    // Subtracts instead of adding, so that a huge offset cannot wrap around and pass. In a
    // 100-byte image, offset 96 with size 8 fails because only 4 bytes remain.
    const bool inside = offset <= image.size() && size <= image.size() - offset;
    return inside ? image.data() + offset : nullptr;
  };
  IMAGE_DOS_HEADER dos;
  ASSERT_NE(at(0, sizeof dos), nullptr);
  // Headers are copied out because their place in the file need not suit the alignment of the
  // structures.
  memcpy(&dos, image.data(), sizeof dos);
  // Without this signature e_lfanew means nothing, so the test stops before following it.
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  IMAGE_NT_HEADERS32 nt;
  const char* ntAt = at(static_cast<size_t>(dos.e_lfanew), sizeof nt);
  ASSERT_NE(ntAt, nullptr);
  memcpy(&nt, ntAt, sizeof nt);
  ASSERT_EQ(nt.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
  EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_TRUE(nt.FileHeader.Characteristics & IMAGE_FILE_DLL);
  // The 32-bit and 64-bit optional headers differ in layout, so the data directories read below
  // are in the expected place only after this check.
  ASSERT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);

  // Addresses in the image become file offsets through the section that holds them.
  const size_t sections = static_cast<size_t>(dos.e_lfanew) +
                          offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                          nt.FileHeader.SizeOfOptionalHeader;
  // For a section at address 0x2000 stored at file offset 0x800, address 0x2010 becomes 0x810. An
  // address in no section gives the file's size, which the callers' bounds checks reject.
  auto offsetOf = [&](DWORD rva) -> size_t {
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section;
      const char* sectionAt = at(sections + i * sizeof section, sizeof section);
      if (sectionAt == nullptr) break;
      memcpy(&section, sectionAt, sizeof section);
      // The size in memory and the size in the file can differ either way, so the larger one
      // decides whether an address belongs to the section.
      const DWORD size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
      // The first comparison guards the second: with an address below the section, the unsigned
      // difference would wrap around.
      if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size)
        return section.PointerToRawData + (rva - section.VirtualAddress);
    }
    return image.size();
  };

  const IMAGE_DATA_DIRECTORY imports =
      nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Address 0 means that there is no import table, and there would be nothing to walk.
  ASSERT_NE(imports.VirtualAddress, 0u);
  char system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  std::vector<std::string> names;
  // The table carries no count. It ends at a descriptor whose name address is zero, and the bounds
  // check inside stops a table that lacks one.
  for (size_t entry = offsetOf(imports.VirtualAddress);; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR descriptor;
    const char* descriptorAt = at(entry, sizeof descriptor);
    ASSERT_NE(descriptorAt, nullptr) << "the import table runs past the file";
    memcpy(&descriptor, descriptorAt, sizeof descriptor);
    if (descriptor.Name == 0) break;
    const size_t nameAt = offsetOf(descriptor.Name);
    ASSERT_LT(nameAt, image.size());
    // The search for the terminator ends with the file, so a name cut off there is not read past
    // the buffer.
    const std::string name(image.data() + nameAt,
                           strnlen(image.data() + nameAt, image.size() - nameAt));
    names.push_back(name);
    const std::string path = std::string(system) + "\\" + name;
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES)
        << name << " is not a library of the system";
  }
  EXPECT_FALSE(names.empty());
}

TEST_F(ModuleResources, TypeLibraryAndRegistrationScriptAreCarried) {
  const std::vector<unsigned char> tlb = Resource(L"TYPELIB", 1);
  ASSERT_GE(tlb.size(), 4u);
  // These four characters open a compiled type library in the format that LoadTypeLibEx reads.
  EXPECT_EQ(std::string(tlb.begin(), tlb.begin() + 4), "MSFT");
  // The script is checked for presence under its type and number, not for its text.
  HRSRC script = FindResourceW(module_, MAKEINTRESOURCEW(102), L"REGISTRY");
  EXPECT_NE(script, nullptr);
}

// The toolbox picture: 16 x 16, 4 bits per pixel, in the standard 16-colour palette.
TEST_F(ModuleResources, ToolboxBitmap) {
  // A bitmap resource has no file header and begins directly with BITMAPINFOHEADER.
  const std::vector<unsigned char> bmp = Resource(MAKEINTRESOURCEW(2) /* RT_BITMAP */, 203);
  // Sixteen pixels of 4 bits make rows of 8 bytes, which need no padding to a multiple of four.
  // With the header and palette that is 40 + 64 + 128 = 232 bytes.
  ASSERT_GE(bmp.size(), sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD) + 16 * 8);
  BITMAPINFOHEADER info;
  memcpy(&info, bmp.data(), sizeof info);
  EXPECT_EQ(info.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(info.biWidth, 16);
  EXPECT_EQ(info.biHeight, 16);
  EXPECT_EQ(info.biPlanes, 1);
  EXPECT_EQ(info.biBitCount, 4);
  EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
  // Zero stands for the full palette of the bit depth, which is 16 colours at 4 bits, so both
  // values describe the same table.
  EXPECT_TRUE(info.biClrUsed == 0 || info.biClrUsed == 16);
  static const unsigned char standard[16][3] = {
      {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
      {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
      {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
      {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
  };
  for (int i = 0; i < 16; ++i) {
    RGBQUAD q;
    // The palette follows the header. Its entries are stored blue first, so they are compared by
    // field name with the red, green, blue rows above.
    memcpy(&q, bmp.data() + info.biSize + i * sizeof(RGBQUAD), sizeof q);
    EXPECT_EQ(q.rgbRed, standard[i][0]) << "palette entry " << i;
    EXPECT_EQ(q.rgbGreen, standard[i][1]) << "palette entry " << i;
    EXPECT_EQ(q.rgbBlue, standard[i][2]) << "palette entry " << i;
  }
  // The shell draws it too: it must load as a picture of that size.
  HBITMAP picture = static_cast<HBITMAP>(
      LoadImageW(module_, MAKEINTRESOURCEW(203), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(picture, nullptr);
  BITMAP drawn{};
  EXPECT_EQ(GetObjectW(picture, sizeof drawn, &drawn), static_cast<int>(sizeof drawn));
  EXPECT_EQ(drawn.bmWidth, 16);
  EXPECT_EQ(drawn.bmHeight, 16);
  // The picture was loaded without LR_SHARED, so the handle belongs to this test and must be
  // deleted here.
  DeleteObject(picture);
}

TEST_F(ModuleResources, NameString) {
  char text[64] = {};
  // LoadStringA returns the number of characters copied, and 0 when there is no such string.
  ASSERT_GT(LoadStringA(module_, 100, text, sizeof text), 0);
  EXPECT_STREQ(text, "KestrinRipvane 1.06");
}

TEST_F(ModuleResources, VersionBlock) {
  const std::wstring path = ModulePath();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  // VerQueryValueW returns pointers into block instead of copies, so block must outlive this
  // pointer and the ones below.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half packs two numbers of 16 bits: 0x00010006 is 1 and 6, and 0x00040000 is 4 and 0.
  // Together they are the 1, 6, 4, 0 of the version strings below, and the two forms must be
  // changed together.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010006u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00040000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010006u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00040000u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes, so 4 covers the language and code page read next.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);  // U.S. English
  EXPECT_EQ(translation[1], 1200);    // Unicode

  struct Case {
    const wchar_t* key;
    const char* value;
  } cases[] = {
      {L"FileVersion", "1, 6, 4, 0"},
      {L"ProductVersion", "1, 6, 4, 0"},
      {L"FileDescription", "KestrinRipvane ActiveX DLL"},
      {L"InternalName", "KestrinRipvane ActiveX DLL"},
      {L"ProductName", "KestrinRipvane ActiveX DLL"},
      {L"OriginalFilename", "KestrinRipvane.DLL"},
      {L"CompanyName", "Kestrin"},
      // Marks the module as self-registering; its value is empty.
      {L"OLESelfRegister", ""},
  };
  for (const auto& c : cases) {
    // The table's name is the translation pair in hexadecimal: 0409 is the language, and 04B0 is
    // 1200, the code page. Changing the pair checked above means changing this name too.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + c.key;
    wchar_t* value = nullptr;
    length = 0;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        << Narrow(c.key);
    // A length of zero is taken as an empty value without reading through the pointer.
    EXPECT_EQ(Narrow(length ? value : L""), c.value) << Narrow(c.key);
  }
}

}  // namespace resources_of_module
}  // namespace
