// The members that tell what the disc says about itself, over the real disc layer and a virtual
// drive: gaps and hidden audio, catalogue number, ISRCs, pre-emphasis and CD-Text, read only
// when asked; and the grab of the hidden audio as "track 0".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/tests/grab_fixture.h"
#include "sim/cd_text.h"

namespace control {
namespace {

constexpr uint32_t kS = disc::kSectorBytes;
constexpr uint32_t kHidden = 300;

// Noise hidden before track 1 (ISRC), track 2 with a 150-sector gap and pre-emphasis in the TOC,
// track 3 with a gap of one sector and pre-emphasis only in its Q frames; a catalogue number
// and CD-Text in English and Japanese.
std::shared_ptr<const sim::Disc> CodedDisc() {
  sim::CdTextBlock english, japanese;
  english.titles = {"Joyful Night", "One", "Two", "Three"};
  english.performers = {"Les \xC9lus", "", "Guest"};
  japanese.language = sim::kCdTextJapanese;
  japanese.characterSet = sim::kCdTextMsJis;
  japanese.titles = {"\x93\xFA\x96\x7B"};
  return sim::DiscBuilder()
      .Pregap(kHidden, sim::Noise(5))
      .Audio(sim::Ramp(3), 900)
      .Isrc("GBAYE6700012")
      .Pregap(150)
      .Audio(sim::Ramp(5), 900)
      .AdrControl(0x11)
      .Isrc("USRC17607839")
      .Pregap(1)
      .Audio(sim::Ramp(7), 900)
      .QControl(1)
      .Catalog("0724349828928")
      .CdText(sim::CdTextPacks({english, japanese}, 1, 3))
      .Build();
}

class DiscFactsMembersTest : public GrabControlTest {
 protected:
  // The commands a member sent, as they came.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const auto& r : drive->CommandLog()) out.push_back(r.Hex());
    return out;
  }
  static bool AsksForFacts(const sim::CommandRecord& r) {
    return r.Opcode() == 0x42 || (r.Opcode() == 0x43 && (r.cdb[2] & 0x0F) == 5) ||
           (r.Opcode() == 0xBE && r.cdb.size() > 10 && r.cdb[10] != 0);
  }
  std::string Text(void (RipvaneControl::*member)(int32_t, std::string*), int32_t track) {
    std::string value = "untouched";
    (c().*member)(track, &value);
    return value;
  }
};

TEST_F(DiscFactsMembersTest, AHostThatAsksNothingSendsNoneOfTheirCommands) {
  Start(CodedDisc());
  int32_t result = 0;
  c().GrabTrackToRaw("one", &result);
  c().put_trackNum(0);  // without wholeTrack, track 0 is still track 1
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), 1);
  c().OpenTrack(2);
  std::vector<int16_t> samples;
  c().ReadTrack(588, &samples);
  c().CloseTrack();
  c().RefreshCD();
  for (const auto& r : drive->CommandLog()) EXPECT_FALSE(AsksForFacts(r)) << r.Hex();
  // Results asked for before DetectGaps are none, and send nothing either.
  drive->ClearCommandLog();
  int32_t pregap = -1;
  c().trackPregap(2, &pregap);
  EXPECT_EQ(pregap, 0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_hiddenTrackAudio), 0);
  EXPECT_TRUE(drive->CommandLog().empty());
}

TEST_F(DiscFactsMembersTest, GapsCodesEmphasisAndTextOfADiscThatHasThem) {
  Start(CodedDisc());
  int16_t complete = 0;
  c().DetectGaps(&complete);
  EXPECT_EQ(complete, kVariantTrue);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  const struct {
    int32_t track, pregap;
    const char* isrc;
    int16_t emphasis;
    const char* title;
    const char* performer;
  } tracks[] = {
      {1, static_cast<int32_t>(kHidden), "GBAYE6700012", kVariantFalse, "One", ""},
      {2, 150, "USRC17607839", kVariantTrue, "Two", "Guest"},
      {3, 1, "", kVariantTrue, "Three", ""},
  };
  for (const auto& t : tracks) {
    SCOPED_TRACE(t.track);
    int32_t pregap = -1;
    c().trackPregap(t.track, &pregap);
    EXPECT_EQ(pregap, t.pregap);
    EXPECT_EQ(Text(&RipvaneControl::trackISRC, t.track), t.isrc);
    int16_t emphasis = 7;
    c().trackPreEmphasis(t.track, &emphasis);
    EXPECT_EQ(emphasis, t.emphasis);
    EXPECT_EQ(Text(&RipvaneControl::cdTextTitle, t.track), t.title);
    EXPECT_EQ(Text(&RipvaneControl::cdTextPerformer, t.track), t.performer);
  }
  EXPECT_EQ(Read(c(), &RipvaneControl::get_hiddenTrackAudio), static_cast<int32_t>(kHidden));
  EXPECT_EQ(Text(&RipvaneControl::cdTextTitle, 0), "Joyful Night");
  EXPECT_EQ(Text(&RipvaneControl::cdTextPerformer, 0), "Les \xC3\x89lus");
  std::string catalog;
  c().get_discCatalogNumber(&catalog);
  EXPECT_EQ(catalog, "0724349828928");
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);

  // What was read is kept for the disc: asking again sends nothing.
  drive->ClearCommandLog();
  c().get_discCatalogNumber(&catalog);
  EXPECT_EQ(Text(&RipvaneControl::trackISRC, 2), "USRC17607839");
  EXPECT_EQ(Text(&RipvaneControl::cdTextTitle, 1), "One");
  EXPECT_THAT(Sent(), ::testing::IsEmpty());

  // Tracks the disc does not have.
  for (const int32_t track : {0, 4, -1}) {
    SCOPED_TRACE(track);
    sinks.fired.clear();
    int32_t pregap = -1;
    c().trackPregap(track, &pregap);
    EXPECT_THAT(Fired(EventId::Error), ::testing::ElementsAre(INVALIDPARAM));
    EXPECT_EQ(pregap, -1);
  }
  sinks.fired.clear();
  EXPECT_EQ(Text(&RipvaneControl::cdTextTitle, 4), "");
  EXPECT_THAT(Fired(EventId::Error), ::testing::ElementsAre(INVALIDPARAM));
}

TEST_F(DiscFactsMembersTest, TrackNumbersAreTheHostsOnAMixedModeDisc) {
  // A data track first: host track 1 is the TOC's track 2, for the codes and for CD-Text.
  sim::CdTextBlock block;
  block.titles = {"Mixed", "Data", "Audio"};
  Start(sim::DiscBuilder()
            .Data(sim::TrackKind::Mode1, 600)
            .Pregap(150)
            .Audio(sim::Ramp(), 900)
            .Isrc("GBAYE6700012")
            .CdText(sim::CdTextPacks({block}, 1, 2))
            .Build());
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackCount), 1);
  EXPECT_EQ(Text(&RipvaneControl::trackISRC, 1), "GBAYE6700012");
  EXPECT_EQ(Text(&RipvaneControl::cdTextTitle, 1), "Audio");
  int16_t complete = 0;
  c().DetectGaps(&complete);
  int32_t pregap = -1;
  c().trackPregap(1, &pregap);
  EXPECT_EQ(pregap, 0);  // after a data track the gap is not searched
  EXPECT_EQ(Read(c(), &RipvaneControl::get_hiddenTrackAudio), 0);
}

TEST_F(DiscFactsMembersTest, AGrabOfTrackZeroWithWholeTrackRipsTheHiddenAudio) {
  Start(CodedDisc());
  c().put_wholeTrack(kVariantTrue);
  c().put_trackNum(0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), 0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackSamples), static_cast<int32_t>(kHidden * 588));
  int32_t result = 0;
  c().GrabTrackToRaw("hidden", &result);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  EXPECT_TRUE(files.Contents("hidden.raw") == DiscBytes(0, kHidden));
  EXPECT_EQ(files.Contents("hidden.raw").size(), kHidden * kS);

  // The track reader likewise.
  c().OpenTrack(0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), NOERRORS);
  std::vector<int16_t> samples;
  c().ReadTrack(588 * 10, &samples);
  c().CloseTrack();
  EXPECT_TRUE(AsBytes(samples) == DiscBytes(0, 10));

  // A disc whose first track starts at sector 0 has no track 0.
  Start(sim::DiscBuilder().Audio(sim::Ramp(), 600).Build());
  c().put_wholeTrack(kVariantTrue);
  c().put_trackNum(0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_trackNum), 1);
  c().OpenTrack(0);
  EXPECT_EQ(Read(c(), &RipvaneControl::get_LastErrorNum), INVALIDPARAM);
}

TEST_F(DiscFactsMembersTest, WithoutADiscTheMembersRefuse) {
  Start(CodedDisc());
  drive->Remove();
  c().RefreshCD();
  sinks.fired.clear();
  int16_t complete = 5;
  c().DetectGaps(&complete);
  EXPECT_EQ(complete, kVariantFalse);
  EXPECT_THAT(Fired(EventId::Error), ::testing::Not(::testing::IsEmpty()));
  std::string catalog = "x";
  c().get_discCatalogNumber(&catalog);
  EXPECT_EQ(catalog, "");
}

}  // namespace
}  // namespace control
