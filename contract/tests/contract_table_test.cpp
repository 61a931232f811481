// The contract table against the rules the contract states about itself: the DISPIDs in use,
// property pairs, help strings, the names a library stores once, the enumerations that
// arguments and defaults refer to, and the look-ups that late binding relies on.
#include "contract/contract_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "contract/contract_constants.h"

namespace contract {
namespace {

TEST(ContractTable, IdentitiesReadAsRegistryText) {
  // The expected texts are written out independently of the table's hexadecimal fields, so a
  // changed digit or a group printed in the wrong order fails here.
  struct Case {
    Guid guid;
    const char* text;
  } cases[] = {
      {Library().libid, "{931EB834-B73D-4DE2-84C6-E5D4E6B82376}"},
      {Coclass().clsid, "{08317DE8-83BD-4464-A1AA-51EEBE01EE90}"},
      {RipvaneInterface().iid, "{CBE0B202-7857-45B4-B01C-F14C52C64B06}"},
      {Ripvane2Interface().iid, "{63472460-C82C-412D-B746-6BBCB044BF9C}"},
      {EventInterface().iid, "{820503B1-953A-468F-A44C-F59E2403A757}"},
  };
  // ToString returns a std::string, so this compares characters, not pointers.
  for (const auto& c : cases) EXPECT_EQ(c.guid.ToString(), c.text);
  EXPECT_EQ(Library().name, "KESTRINRIPVANELib");
  EXPECT_EQ(Library().majorVersion, 1);
  EXPECT_EQ(Library().minorVersion, 0);
  EXPECT_EQ(Library().lcid, 0u);
}

TEST(ContractTable, UsesExactlyThePublishedDispids) {
  const std::set<int32_t> published = {1,  2,  3,  4,  5,  6,  7,  9,  20, 21, 30, 31,  32,  33, 34,
                                       50, 51, 52, 53, 64, 65, 66, 67, 68, 69, 70, 71,  72,  73, 80,
                                       81, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 110, 111};
  std::set<int32_t> used;
  // The set folds a property's get and put into one number: 61 members, 17 of them puts, leave 44
  // DISPIDs. Comparing whole sets catches a missing DISPID as well as an extra one.
  for (const auto& m : IRipvaneMembers()) used.insert(m.dispid);
  EXPECT_EQ(used, published);
  // The gaps hosts must never reach, DISPID 8 among them.
  for (int32_t id = 0; id <= 120; ++id) {
    // DISPIDs in use are skipped entirely, so this loop does not check whether a read-only
    // property refuses a put.
    if (published.count(id)) continue;
    // The look-up matches on kind as well, so a stray entry of one kind would go unnoticed if only
    // the others were tried.
    for (InvokeKind kind : {InvokeKind::Method, InvokeKind::Get, InvokeKind::Put})
      EXPECT_EQ(FindMember(id, kind), nullptr) << "DISPID " << id;
  }
}

// IRipvane as it was published, member by member in vtable order: hosts bound to its vtable
// and DISPIDs rely on every entry staying where it is.
TEST(ContractTable, IRipvaneKeepsItsPublishedMembersInOrder) {
  // Each line holds kind, declared name and DISPID. Parameters and types are not covered here; a
  // change to them has to be caught by the tests further down.
  const char* published[] = {
      "get driveNum 1",
      "put driveNum 1",
      "get driveCount 2",
      "get driveName 3",
      "get driveLetter 4",
      "get driveReadType 5",
      "put driveReadType 5",
      "get driveSpeed 6",
      "put driveSpeed 6",
      "get driveSpinUpTime 7",
      "put driveSpinUpTime 7",
      "get driveLockCDTrayDuringGrab 9",
      "put driveLockCDTrayDuringGrab 9",
      "get cdType 20",
      "get cdID 21",
      "get grabModePreset 30",
      "put grabModePreset 30",
      "get grabOnErrorAction 31",
      "put grabOnErrorAction 31",
      "get grabOnErrorRetries 32",
      "put grabOnErrorRetries 32",
      "get grabUseExternalASPI 33",
      "put grabUseExternalASPI 33",
      "get grabSafeMode 34",
      "put grabSafeMode 34",
      "get trackNum 50",
      "put trackNum 50",
      "get trackCount 51",
      "get trackDuration 52",
      "get trackSamples 53",
      "get cddbTimeOut 64",
      "put cddbTimeOut 64",
      "get cddbServerAddress 65",
      "put cddbServerAddress 65",
      "get cddbAgentName 66",
      "put cddbAgentName 66",
      "get cddbServerHTTPPort 67",
      "put cddbServerHTTPPort 67",
      "get cddbUserEMail 68",
      "put cddbUserEMail 68",
      "get cddbCGIScript 69",
      "put cddbCGIScript 69",
      "get cddbInfoArtist 70",
      "get cddbInfoAlbum 71",
      "get cddbInfoGenre 72",
      "get cddbInfoTitle 73",
      "get sfmdGrabTime 80",
      "get sfmdCoolDownTime 81",
      "call RefreshCD 90",
      "call OpenTrack 91",
      "call ReadTrack 92",
      "call SeekTrack 93",
      "call CloseTrack 94",
      "call GrabTrackToWav 95",
      "call GrabTrackToRaw 96",
      "call CancelGrab 97",
      "call Eject 98",
      "call GetCDDBInfo 99",
      "call SetSafeModeParams 100",
      "get Status 110",
      "get LastErrorNum 111",
  };
  const auto& members = IRipvaneMembers();
  // Has to be an ASSERT: the loop below indexes both lists with one counter and would run past the
  // shorter one.
  ASSERT_EQ(members.size(), std::size(published));
  for (size_t i = 0; i < members.size(); ++i) {
    const ContractMember& m = members[i];
    const char* kind = m.kind == InvokeKind::Get   ? "get"
                       : m.kind == InvokeKind::Put ? "put"
                                                   : "call";
    // Uses the declared name, so the expected line is "get grabModePreset 30" although the library
    // stores the member as "GrabModePreset".
    EXPECT_EQ(std::string(kind) + " " + m.declaredName + " " + std::to_string(m.dispid),
              published[i]);
  }
  // The default interface begins with IRipvane's members, unchanged, in the same places.
  const auto& all = ControlMembers();
  // The combined list must be exactly as long as its two parts, which also makes indexing it with
  // IRipvane's positions valid below.
  ASSERT_EQ(all.size(), members.size() + IRipvane2Members().size());
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(all[i].declaredName, members[i].declaredName);
    EXPECT_EQ(all[i].dispid, members[i].dispid);
    EXPECT_EQ(all[i].kind, members[i].kind);
  }
}

// IRipvane2 only adds: its members take DISPIDs from 200 up, none of which IRipvane uses, so a
// host of either interface reaches the same member through a DISPID.
TEST(ContractTable, IRipvane2AddsMembersOnFreshDispids) {
  std::set<int32_t> published;
  for (const auto& m : IRipvaneMembers()) published.insert(m.dispid);
  // With an empty list the loop below would check nothing and the test would pass.
  ASSERT_FALSE(IRipvane2Members().empty());
  for (const auto& m : IRipvane2Members()) {
    EXPECT_GE(m.dispid, 200) << m.declaredName;
    EXPECT_EQ(published.count(m.dispid), 0u) << m.declaredName;
    // The look-up returns the first match in the combined list, so getting another member back
    // would mean that an earlier entry already has this DISPID and kind.
    const ContractMember* found = FindMember(m.dispid, m.kind);
    ASSERT_NE(found, nullptr) << m.declaredName;
    EXPECT_EQ(found->declaredName, m.declaredName);
    // Names must be new as well as DISPIDs. The look-up by name stops at the first match, so an
    // IRipvane member of the same name would hide the newer one from late-bound hosts.
    for (const auto& old : IRipvaneMembers())
      EXPECT_FALSE(NamesEqual(old.declaredName, m.declaredName)) << m.declaredName;
  }
  // Exactly one of the two incoming interfaces may be the default, and they need different IIDs so
  // that a host can ask for either.
  EXPECT_NE(Ripvane2Interface().iid, RipvaneInterface().iid);
  EXPECT_EQ(Ripvane2Interface().implFlags, kImplDefault);
  EXPECT_EQ(RipvaneInterface().implFlags, 0);
}

TEST(ContractTable, PropertyPairsShareDispidNameAndType) {
  // Keyed by DISPID and kind together, so the get and put of driveReadType count as two entries,
  // (5, Get) and (5, Put), while a second get on 5 would be a duplicate.
  std::set<std::pair<int32_t, InvokeKind>> seen;
  for (const auto& m : ControlMembers()) {
    // insert reports false in `second` when the key is already present.
    EXPECT_TRUE(seen.insert({m.dispid, m.kind}).second) << m.declaredName << " listed twice";
    switch (m.kind) {
      case InvokeKind::Get:
        ASSERT_EQ(m.params.size(), 1u) << m.declaredName;
        EXPECT_EQ(m.params[0].name, "pVal") << m.declaredName;
        // Compared for equality, so the flags must be exactly 0x2 | 0x8 = 0xA; an extra bit such
        // as kParamOptional fails too.
        EXPECT_EQ(m.params[0].flags, kParamOut | kParamRetval) << m.declaredName;
        EXPECT_EQ(m.helpString, "property " + m.declaredName);
        break;
      case InvokeKind::Put: {
        ASSERT_EQ(m.params.size(), 1u) << m.declaredName;
        EXPECT_EQ(m.params[0].name, "") << m.declaredName;
        EXPECT_EQ(m.params[0].flags, kParamIn) << m.declaredName;
        EXPECT_EQ(m.helpString, "property " + m.declaredName);
        // The pair is found by DISPID rather than by name, which leaves the name free to be
        // checked on its own.
        const ContractMember* get = FindMember(m.dispid, InvokeKind::Get);
        ASSERT_NE(get, nullptr) << m.declaredName << " has a put but no get";
        // This comparison is case-sensitive: applying StoredAs to only one half of a pair would
        // fail here.
        EXPECT_EQ(get->name, m.name);
        // The get stands before its put in the list, so its parameter count has already been
        // asserted when params[0] is read.
        EXPECT_EQ(get->params[0].type, m.params[0].type) << m.declaredName;
        EXPECT_EQ(get->params[0].enumName, m.params[0].enumName) << m.declaredName;
        break;
      }
      case InvokeKind::Method:
        EXPECT_EQ(m.helpString, "method " + m.declaredName);
        for (size_t i = 0; i < m.params.size(); ++i) {
          // Only the last parameter may be the result.
          if (m.params[i].flags & kParamRetval) {
            // For ReadTrack the result has index 1 of two parameters, so 1 + 1 equals the size. A
            // method without a result never gets here.
            EXPECT_EQ(i + 1, m.params.size()) << m.name;
          }
        }
        break;
    }
  }
}

TEST(ContractTable, EveryEnumeratedTypeAndDefaultExists) {
  // An ASSERT inside the lambda leaves only the lambda, so one unknown enumeration does not stop
  // the remaining parameters from being checked.
  auto check = [](const std::string& where, const ContractParam& p) {
    // Only enumerated parameters may name an enumeration or have a default, so for other types
    // both fields must be empty.
    if (p.type != TypeCode::Enum) {
      EXPECT_EQ(p.enumName, "") << where;
      EXPECT_FALSE(p.defaultValue.has_value()) << where;
      return;
    }
    const ContractEnum* e = FindEnum(p.enumName);
    ASSERT_NE(e, nullptr) << where << ": " << p.enumName;
    // FindEnum ignores case; this exact comparison makes the parameter use the enumeration's own
    // spelling.
    EXPECT_EQ(e->name, p.enumName) << where;
    if (p.defaultValue) {
      // A default value needs all three flags, 0x31 together. A value without kParamHasDefault, or
      // the reverse order of neglect for kParamOptional, fails the equality.
      EXPECT_EQ(p.flags, kParamIn | kParamOptional | kParamHasDefault) << where;
      bool known = false;
      // == binds tighter than |=, so `known` turns true at the first equal value and stays true.
      // Origin's default 3 is met at BEGIN_POS, the second entry.
      for (const auto& v : e->values) known |= v.value == *p.defaultValue;
      EXPECT_TRUE(known) << where << " defaults to " << *p.defaultValue;
    }
  };
  for (const auto& m : ControlMembers())
    for (const auto& p : m.params) check(m.declaredName, p);
  for (const auto& ev : IRipvaneEvents())
    for (const auto& p : ev.params) check(ev.name, p);
}

TEST(ContractTable, OptionalArgumentsAndTheirDefaults) {
  struct Case {
    const char* method;
    size_t index;
    const char* name;
    const char* enumName;
    // Given as plain numbers, so the expectation does not move if the constants in
    // contract_constants.h change.
    int32_t byDefault;
  } cases[] = {
      {"SeekTrack", 1, "Origin", "FileSeekConstants", 3},  // BEGIN_POS
      {"GetCDDBInfo", 0, "CDDBSource", "CDDBSource", 0},   // ALL
  };
  for (const auto& c : cases) {
    const ContractMember* m = FindMember(c.method);
    ASSERT_NE(m, nullptr) << c.method;
    // `index` counts from zero and must lie inside the list before params is indexed; Origin is 1
    // because nSamples comes first.
    ASSERT_GT(m->params.size(), c.index);
    const ContractParam& p = m->params[c.index];
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.enumName, c.enumName);
    // An empty optional is unequal to any number, so a missing default fails here without a
    // separate has_value check.
    EXPECT_EQ(p.defaultValue, c.byDefault) << c.method;
  }
}

// A library keeps one spelling per name: where a member's name equals an enumeration's in all
// but case, the member is stored with the enumeration's spelling (declared first).
TEST(ContractTable, NamesSharedWithEnumerationsTakeTheirSpelling) {
  for (const auto& m : ControlMembers()) {
    EXPECT_TRUE(NamesEqual(m.name, m.declaredName)) << m.declaredName;
    // Searches with the declared name but ignores case, so "grabModePreset" finds the enumeration
    // GrabModePreset. For names without such a match the next line demands that stored and
    // declared spelling are identical.
    const ContractEnum* e = FindEnum(m.declaredName);
    EXPECT_EQ(m.name, e ? e->name : m.declaredName);
  }
  EXPECT_EQ(FindMember("grabModePreset")->name, "GrabModePreset");
  // The help string is built from the declared name and must not follow the stored spelling.
  EXPECT_EQ(FindMember("grabModePreset")->helpString, "property grabModePreset");
}

TEST(ContractTable, EnumeratorNamesAreUniqueAcrossTheLibrary) {
  std::set<std::string> seen;
  // Folds case the way NamesEqual does. The set compares strings exactly, so without folding two
  // names differing only in case would both be accepted.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  };
  for (const auto& e : Enums())
    for (const auto& v : e.values) {
      // One set serves all the enumerations, because their enumerators share a single scope: the
      // same name in two enumerations would clash even with equal values.
      EXPECT_TRUE(seen.insert(lower(v.name)).second) << v.name;
      EXPECT_EQ(FindMember(v.name), nullptr) << v.name << " is also a member";
    }
}

TEST(ContractTable, LateBoundLookupIgnoresCase) {
  struct Case {
    const char* name;
    int32_t dispid;
  } cases[] = {
      {"grabModePreset", 30}, {"GRABMODEPRESET", 30},   {"GrabModePreset", 30},
      {"grabmodepreset", 30}, {"refreshcd", 90},        {"LASTERRORNUM", 111},
      {"getcddbinfo", 99},    {"WHOLETRACK", 200},      {"accurateripconfidence", 213},
      {"detectgaps", 300},    {"CDTEXTPERFORMER", 307},
  };
  for (const auto& c : cases) {
    const ContractMember* m = FindMember(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->dispid, c.dispid) << c.name;
  }
  // One letter too many must not match, so the look-up is neither a prefix search nor a nearest
  // match.
  EXPECT_EQ(FindMember("grabModePresets"), nullptr);
  // An empty name finds nothing because no member has an empty stored name; the nameless entries
  // are put parameters, which this look-up does not search.
  EXPECT_EQ(FindMember(""), nullptr);
  // The second name is the first without its last character, so the lengths alone must tell them
  // apart.
  EXPECT_FALSE(NamesEqual("CDRT_READ10", "CDRT_READ1"));
  EXPECT_TRUE(NamesEqual("cdrt_read_d4_1", "CDRT_READ_D4_1"));
}

TEST(ContractTable, EventsInDispidOrderWithTheirArguments) {
  struct Case {
    const char* name;
    const char* arg;
    TypeCode declared;
    uint16_t flags;
    TypeCode passedAs;
  } cases[] = {
      {"Error", "Code", TypeCode::Enum, kParamIn, TypeCode::I4},
      {"GrabBlock", "Percent", TypeCode::I4, kParamIn, TypeCode::I4},
      {"EndReadTrack", "Result", TypeCode::Bool, kParamNone, TypeCode::I2},
      {"CDDBQueryStatus", "CDDBQueryStatus", TypeCode::Enum, kParamNone, TypeCode::I4},
      {"GrabRetry", nullptr, TypeCode::None, 0, TypeCode::None},
      {"MediaChange", nullptr, TypeCode::None, 0, TypeCode::None},
  };
  const auto& events = IRipvaneEvents();
  ASSERT_EQ(events.size(), std::size(cases));
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& ev = events[i];
    const auto& c = cases[i];
    EXPECT_EQ(ev.name, c.name);
    // Ties position to DISPID: index 0 is event 1 and index 5 is event 6, so the numbering may
    // have no gaps.
    EXPECT_EQ(ev.dispid, static_cast<int32_t>(i + 1)) << c.name;
    EXPECT_EQ(ev.helpString, std::string("method ") + c.name);
    EXPECT_EQ(ev.passedAs, c.passedAs) << c.name;
    // A null `arg` marks an event without a parameter. Its `declared` and `flags` columns are not
    // read, and the skip keeps params[0] from being indexed on an empty list.
    if (!c.arg) {
      EXPECT_TRUE(ev.params.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(ev.params.size(), 1u) << c.name;
    EXPECT_EQ(ev.params[0].name, c.arg);
    EXPECT_EQ(ev.params[0].type, c.declared) << c.name;
    EXPECT_EQ(ev.params[0].flags, c.flags) << c.name;
  }
  // Compares addresses: FindEvent must return the element of the shared list itself, not a copy.
  // Index 3 is the event with DISPID 4.
  EXPECT_EQ(FindEvent("cddbquerystatus"), &events[3]);
}

TEST(ContractTable, FileSeekConstantsKeepTheirPublishedNumbers) {
  const ContractEnum* e = FindEnum("FileSeekConstants");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->values.size(), 3u);
  // The numbers are literal on purpose of independence: the table takes its values from
  // contract_constants.h, so comparing with those constants would not notice a renumbering. The
  // order checked is the library's, 1, 3, 2, not ascending.
  EXPECT_EQ(e->values[0].name, "CURRENT_POS");
  EXPECT_EQ(e->values[0].value, 1);
  EXPECT_EQ(e->values[1].name, "BEGIN_POS");
  EXPECT_EQ(e->values[1].value, 3);
  EXPECT_EQ(e->values[2].name, "END_POS");
  EXPECT_EQ(e->values[2].value, 2);
}

// The table names every enumerator the core acts on, under the name hosts use for it, with the
// number the core gives it: hosts pass these and the core acts on them.
TEST(ContractTable, TheCoresEnumerationsCarryTheContractsValues) {
  struct Case {
    const char* enumName;
    const char* name;
    // This number and the table's value come from the same definition in contract_constants.h. The
    // comparison therefore catches an entry filed under the wrong enumeration or name, not a
    // renumbering of the constant.
    int32_t core;
  } cases[] = {
      {"ErrorConstants", "NOERRORS", contract::NOERRORS},
      {"ErrorConstants", "BUSY", contract::BUSY},
      {"ErrorConstants", "MEMORY", contract::MEMORY},
      {"ErrorConstants", "FORMATFILE", contract::FORMATFILE},
      {"ErrorConstants", "FORMATNOTSUPPORT", contract::FORMATNOTSUPPORT},
      {"ErrorConstants", "OUTDRIVER", contract::OUTDRIVER},
      {"ErrorConstants", "INPDRIVER", contract::INPDRIVER},
      {"ErrorConstants", "MIXERDRIVER", contract::MIXERDRIVER},
      {"ErrorConstants", "ACMDRIVER", contract::ACMDRIVER},
      {"ErrorConstants", "FILEACCESS", contract::FILEACCESS},
      {"ErrorConstants", "INVALIDOPERATION", contract::INVALIDOPERATION},
      {"ErrorConstants", "INVALIDPARAM", contract::INVALIDPARAM},
      {"ErrorConstants", "ASPIDRIVER", contract::ASPIDRIVER},
      {"CDDBQueryStatus", "QUERY", contract::QUERY},
      {"CDDBQueryStatus", "PROCESSANSWER", contract::PROCESSANSWER},
      {"ReadTypeConstants", "CDRT_ANY", contract::CDRT_ANY},
      {"ReadTypeConstants", "CDRT_ATAPI1", contract::CDRT_ATAPI1},
      {"ReadTypeConstants", "CDRT_ATAPI2", contract::CDRT_ATAPI2},
      {"ReadTypeConstants", "CDRT_READ6", contract::CDRT_READ6},
      {"ReadTypeConstants", "CDRT_READ10", contract::CDRT_READ10},
      {"ReadTypeConstants", "CDRT_READ_D8", contract::CDRT_READ_D8},
      {"ReadTypeConstants", "CDRT_READ_D4", contract::CDRT_READ_D4},
      {"ReadTypeConstants", "CDRT_READ_D4_1", contract::CDRT_READ_D4_1},
      {"ReadTypeConstants", "CDRT_READ10_2", contract::CDRT_READ10_2},
      {"CDDiskType", "UNRECOGNIZED", contract::UNRECOGNIZED},
      {"CDDiskType", "REDBOOK", contract::REDBOOK},
      {"CDDiskType", "YELLOWBOOK", contract::YELLOWBOOK},
      {"CDDiskType", "ORANGEBOOK", contract::ORANGEBOOK},
      {"CDDiskType", "GREENBOOK", contract::GREENBOOK},
      {"CDDiskType", "BLUEBOOK", contract::BLUEBOOK},
      {"GrabModePreset", "PLAY", contract::PLAY},
      {"GrabModePreset", "BURST", contract::BURST},
      {"GrabModePreset", "SYNCH", contract::SYNCH},
      {"GrabModePreset", "SECURE", contract::SECURE},
      {"GrabModePreset", "PARANOID", contract::PARANOID},
      {"GrabActionOnError", "STOPGRAB", contract::STOPGRAB},
      {"GrabActionOnError", "SILENCE", contract::SILENCE},
      {"GrabActionOnError", "CUT", contract::CUT},
      {"GrabActionOnError", "CORRECT", contract::CORRECT},
      {"FileSeekConstants", "CURRENT_POS", contract::CURRENT_POS},
      {"FileSeekConstants", "BEGIN_POS", contract::BEGIN_POS},
      {"FileSeekConstants", "END_POS", contract::END_POS},
      {"CDDBSource", "ALL", contract::ALL},
      {"CDDBSource", "ONLINEDATABASE", contract::ONLINEDATABASE},
      {"CDDBSource", "CDPLAYERINI", contract::CDPLAYERINI},
  };
  // Keyed by enumeration and enumerator, so an entry listed under the wrong enumeration does not
  // count as covering the right one.
  std::set<std::pair<std::string, std::string>> checked;
  for (const auto& c : cases) {
    const ContractEnum* e = FindEnum(c.enumName);
    ASSERT_NE(e, nullptr) << c.enumName;
    const ContractEnumerator* found = nullptr;
    for (const auto& v : e->values)
      if (v.name == c.name) found = &v;
    // Stops before `found` is dereferenced when the table lacks the name. The match above is
    // case-sensitive, unlike the look-ups.
    ASSERT_NE(found, nullptr) << c.enumName << "::" << c.name;
    EXPECT_EQ(c.core, found->value) << c.enumName << "::" << c.name;
    // Recorded so that the closing loops can check the other direction: an enumerator added to the
    // table but not to `cases` has a count of 0 there and fails.
    checked.insert({c.enumName, c.name});
  }
  // Every enumerator of the contract has its core counterpart checked above.
  for (const auto& e : Enums())
    for (const auto& v : e.values)
      EXPECT_EQ(checked.count({e.name, v.name}), 1u) << e.name << "::" << v.name;
}

}  // namespace
}  // namespace contract
