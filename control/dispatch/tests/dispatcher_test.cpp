// The dispatch table against the automation contract, late-bound calls by name and DISPID, and
// the conversion of arguments.
#include "control/dispatch/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contract/contract_table.h"
#include "control/tests/control_fixture.h"

namespace control::dispatch {
namespace {

using contract::TypeCode;
using control::ControlTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A property's Get and Put share one DISPID, as 6 does for driveSpeed, so the lookup needs the
// kind as well. A miss records a failure without stopping the test and hands back the first entry,
// since a reference must refer to something; whatever the caller checks next is then about the
// wrong member.
const MemberEntry& EntryOf(int32_t dispid, InvokeKind kind) {
  for (const MemberEntry& entry : MemberTable()) {
    if (entry.dispid == dispid && entry.kind == kind) return entry;
  }
  ADD_FAILURE() << "no entry " << dispid;
  return MemberTable().front();
}

TEST(DispatchTableTest, MatchesTheContractMemberByMember) {
  const auto& expected = contract::ControlMembers();
  const auto& table = MemberTable();
  // Fatal, because the loop indexes both tables with one counter. Entries are paired by position,
  // so a new member must sit at the same place in both tables, not merely be present in each.
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const MemberEntry& got = table[i];
    const contract::ContractMember& want = expected[i];
    SCOPED_TRACE(want.declaredName);
    EXPECT_EQ(got.name, want.declaredName);
    EXPECT_EQ(got.dispid, want.dispid);
    EXPECT_EQ(got.kind, want.kind);
    // Fatal as well, since the inner loop reads want.params up to got's count. It ends the whole
    // test, so entries after a mismatched parameter count go unchecked.
    ASSERT_EQ(got.params.size(), want.params.size());
    for (size_t p = 0; p < got.params.size(); ++p) {
      EXPECT_EQ(got.params[p].type, want.params[p].type) << "parameter " << p;
      EXPECT_EQ(got.params[p].enumName, want.params[p].enumName) << "parameter " << p;
      EXPECT_EQ(got.params[p].flags, want.params[p].flags) << "parameter " << p;
      EXPECT_EQ(got.params[p].defaultValue, want.params[p].defaultValue) << "parameter " << p;
    }
    EXPECT_TRUE(got.call) << "every member can be called";
  }
}

// Runs PrepareArguments on table entries alone, with no control behind them. Seek has one required
// and one optional parameter, so one or two arguments are accepted and none or three are refused.
TEST(DispatchTableTest, ArgumentsAreCountedConvertedAndDefaulted) {
  const MemberEntry& seek = EntryOf(93, InvokeKind::Method);
  const MemberEntry& cddb = EntryOf(99, InvokeKind::Method);
  const MemberEntry& name = EntryOf(65, InvokeKind::Put);
  const MemberEntry& flag = EntryOf(34, InvokeKind::Put);
  const MemberEntry& speed = EntryOf(6, InvokeKind::Put);
  struct Case {
    const char* what;
    const MemberEntry& member;
    std::vector<Value> args;
    DispatchStatus status;
    std::vector<Value> passed;
    // Zero-based index of the argument that would not convert; -1 where no single argument is to
    // blame, which covers success and a wrong count alike.
    int failing = -1;
  };
  // A failed conversion yields no values at all: I4 1 followed by an array blames index 1 and
  // passes nothing, though the 1 was fine. Empty is not the same as missing for a required
  // argument: a put of speed without arguments is BadParamCount, while one Empty counts as given
  // and becomes 0. For the optional Origin, Empty and missing both end as 3.
  const Case cases[] = {
      {"Origin defaults to BEGIN_POS",
       seek,
       {Value::I4(10)},
       DispatchStatus::Ok,
       {Value::I4(10), Value::I4(3)}},
      {"an Empty optional takes the default",
       seek,
       {Value::I4(10), Value()},
       DispatchStatus::Ok,
       {Value::I4(10), Value::I4(3)}},
      {"a given Origin is kept",
       seek,
       {Value::I2(5), Value::I4(1)},
       DispatchStatus::Ok,
       {Value::I4(5), Value::I4(1)}},
      {"CDDBSource defaults to ALL", cddb, {}, DispatchStatus::Ok, {Value::I4(0)}},
      {"too few", seek, {}, DispatchStatus::BadParamCount, {}},
      {"too many",
       seek,
       {Value::I4(1), Value::I4(1), Value::I4(1)},
       DispatchStatus::BadParamCount,
       {}},
      {"a put without its value", speed, {}, DispatchStatus::BadParamCount, {}},
      {"decimal text to a long",
       speed,
       {Value::String(" -42 ")},
       DispatchStatus::Ok,
       {Value::I4(-42)}},
      {"other text", speed, {Value::String("fast")}, DispatchStatus::TypeMismatch, {}, 0},
      {"too big for a long",
       speed,
       {Value::String("99999999999")},
       DispatchStatus::Overflow,
       {},
       0},
      {"an array is no number",
       seek,
       {Value::I4(1), Value::ArrayI2({1})},
       DispatchStatus::TypeMismatch,
       {},
       1},
      {"Empty to a long", speed, {Value()}, DispatchStatus::Ok, {Value::I4(0)}},
      {"Empty to a string", name, {Value()}, DispatchStatus::Ok, {Value::String("")}},
      {"a number to a string", name, {Value::I4(17)}, DispatchStatus::Ok, {Value::String("17")}},
      {"a boolean keeps its bits",
       flag,
       {Value::Bool(int16_t{1})},
       DispatchStatus::Ok,
       {Value::Bool(int16_t{1})}},
      {"a nonzero number is true",
       flag,
       {Value::I4(2)},
       DispatchStatus::Ok,
       {Value::Bool(int16_t{-1})}},
      {"zero is false", flag, {Value::I2(0)}, DispatchStatus::Ok, {Value::Bool(int16_t{0})}},
      {"\"True\" is true",
       flag,
       {Value::String("True")},
       DispatchStatus::Ok,
       {Value::Bool(int16_t{-1})}},
  };
  for (const Case& test : cases) {
    const PreparedArguments prepared = PrepareArguments(test.member, test.args);
    EXPECT_EQ(prepared.status, test.status) << test.what;
    EXPECT_EQ(prepared.values, test.passed) << test.what;
    EXPECT_EQ(prepared.argumentIndex, test.failing) << test.what;
  }
}

class DispatcherTest : public ControlTest {
 protected:
  // Built on first use because it binds to c(), so a test calls CreateWithTwoDrives() before its
  // first d(). The same dispatcher then serves the rest of the test.
  Dispatcher& d() {
    if (!dispatcher_) dispatcher_ = std::make_unique<Dispatcher>(c());
    return *dispatcher_;
  }
  // The dispatcher was built over the control, so it is dropped before the base fixture cleans up.
  void TearDown() override {
    dispatcher_.reset();
    ControlTest::TearDown();
  }
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(DispatcherTest, NamesAreFoundWithoutRegardToCase) {
  CreateWithTwoDrives();
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"grabModePreset", 30}, {"GrabModePreset", 30},
      {"GRABMODEPRESET", 30}, {"grabmodepreset", 30},
      {"refreshcd", 90},      {"LASTERRORNUM", 111},
      {"cddbinfotitle", 73},  {"CDDBQueryStatus", {}},
      {"driveNu", {}},        {"", {}},
  };
  // An empty optional means no such member. The whole name must match, so the prefix driveNu finds
  // nothing, and CDDBQueryStatus is the name of an event, which this lookup does not cover.
  for (const auto& [name, dispid] : cases) EXPECT_EQ(d().IdOfName(name), dispid) << name;
  EXPECT_EQ(d().Get("nosuchmember").status, DispatchStatus::UnknownName);
}

TEST_F(DispatcherTest, NoMemberAnswersAnUnusedDispidOrTheWrongKindOfCall) {
  CreateWithTwoDrives();
  const std::pair<int32_t, InvokeKind> cases[] = {
      {8, InvokeKind::Get},    {0, InvokeKind::Method},
      {112, InvokeKind::Get},  {2, InvokeKind::Put},  // driveCount is read-only
      {90, InvokeKind::Get},                          // RefreshCD is a method
      {1, InvokeKind::Method},                        // driveNum is a property
  };
  for (const auto& [dispid, kind] : cases) {
    // A DISPID that exists under another kind answers just like an unused one: 90 read as a
    // property gets the same MemberNotFound as 112.
    EXPECT_EQ(d().Invoke(dispid, kind).status, DispatchStatus::MemberNotFound) << dispid;
  }
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(DispatcherTest, CallsByNameAndByDispidReachTheSameMember) {
  CreateWithTwoDrives();
  EXPECT_EQ(d().Put("DRIVESPEED", Value::I4(7)).status, DispatchStatus::Ok);
  // The control settles 7 to 4, yet the put answered Ok: the status tells that the value converted
  // and the member ran, not that the control kept the value as given.
  EXPECT_EQ(d().Get("driveSpeed").value, Value::I4(4));
  EXPECT_EQ(d().Invoke(6, InvokeKind::Get).value, Value::I4(4));
  EXPECT_EQ(d().Invoke(6, InvokeKind::Put, {Value::String("48")}).status, DispatchStatus::Ok);
  EXPECT_EQ(d().Get("driveSpeed").value, Value::I4(48));

  EXPECT_EQ(d().Put("driveNum", Value::I4(2)).status, DispatchStatus::Ok);
  EXPECT_EQ(d().Get("drivename").value, Value::String("Drive Two"));
  // DISPID 2 is driveCount, so this 2 is the number of drives and not the drive number put above.
  EXPECT_EQ(d().Invoke(2, InvokeKind::Get).value, Value::I4(2));
  EXPECT_EQ(d().Get("grabModePreset").value, Value::I4(contract::BURST));
  EXPECT_EQ(d().Get("grabSafeMode").value, Value::Bool(int16_t{-1}));
  EXPECT_EQ(d().Get("grabUseExternalASPI").value, Value::Bool(int16_t{0}));
}

TEST_F(DispatcherTest, BooleansFollowAutomationConversionThenTheControlsOwnRule) {
  CreateWithTwoDrives();
  // A number converts to VARIANT_TRUE; a VARIANT_BOOL of 1 reaches the control as it is, and
  // the control counts only -1 as true.
  const std::pair<Value, Value> cases[] = {
      {Value::I4(1), Value::Bool(int16_t{-1})},
      {Value::Bool(int16_t{1}), Value::Bool(int16_t{0})},
      {Value::Flag(true), Value::Bool(int16_t{-1})},
      {Value::I4(0), Value::Bool(int16_t{0})},
  };
  // The expected reads alternate between -1 and 0, so from the second row on a put that was
  // dropped would show up as the previous row's answer.
  for (const auto& [put, reads] : cases) {
    d().Put("driveLockCDTrayDuringGrab", put);
    EXPECT_EQ(d().Get("driveLockCDTrayDuringGrab").value, reads) << Describe(put);
  }
}

TEST_F(DispatcherTest, ResultsAreTheCallersOwnValues) {
  CreateWithTwoDrives();
  CallResult name = d().Get("driveName");
  d().Put("driveNum", Value::I4(2));
  EXPECT_EQ(name.value, Value::String("Drive One")) << "a copy, not a view of the control";
  // ReadTrack without an open track hands out an array of its own, empty.
  CallResult read = d().Call("ReadTrack", {Value::I4(588)});
  ASSERT_EQ(read.status, DispatchStatus::Ok);
  // Fatal, so that TakeArrayI2 is reached only with an array in the value. Taking it moves the
  // array out and leaves the value Empty, which the last check confirms.
  ASSERT_EQ(read.value.kind(), Value::Kind::ArrayI2);
  EXPECT_THAT(read.value.TakeArrayI2(), IsEmpty());
  EXPECT_TRUE(read.value.empty());
}

TEST_F(DispatcherTest, AMemberThatFailsStillCompletesInDispatch) {
  CreateWithTwoDrives();
  const CallResult eject = d().Call("Eject");
  // No handle on the drive exists yet, so Eject fails inside the control. The status covers only
  // the dispatch; the member's own failure travels by the Error event and LastErrorNum, and a
  // caller has to look there.
  EXPECT_EQ(eject.status, DispatchStatus::Ok);
  EXPECT_TRUE(eject.value.empty());
  EXPECT_THAT(sinks.ErrorCodes(), ElementsAre(contract::INVALIDOPERATION));
  EXPECT_EQ(d().Get("LastErrorNum").value, Value::I4(contract::INVALIDOPERATION));
  // A rejected argument never reaches the member.
  sinks.fired.clear();
  // The sinks were cleared first because Eject's Error would otherwise still be in the list and
  // hide whether this call fired one.
  EXPECT_EQ(d().Call("OpenTrack", {Value::String("one")}).status, DispatchStatus::TypeMismatch);
  EXPECT_THAT(sinks.fired, IsEmpty());
}

TEST_F(DispatcherTest, GetCddbInfoWithoutArgumentsAnswersFalse) {
  CreateWithTwoDrives();
  const CallResult found = d().Call("GetCDDBInfo");
  EXPECT_EQ(found.status, DispatchStatus::Ok);
  EXPECT_EQ(found.value, Value::Bool(int16_t{0}));
  // No track has been opened, and still the result is a number rather than Empty. Only its kind is
  // checked here, not its value.
  EXPECT_EQ(d().Call("SeekTrack", {Value::I4(0)}).value.kind(), Value::Kind::I4);
}

}  // namespace
}  // namespace control::dispatch
