// The disc identity over the real disc layer and a virtual drive: the TOC as a drive sends it in
// MSF form, with the 150 frames before track 1 that the drive adds.
#include <gtest/gtest.h>

#include <string>

#include "cddb/disc_identity.h"
#include "disc/tests/disc_test_support.h"

namespace cddb {
namespace {

using IdentityOverDriveTest = disc::testing::DiscLayerTest;

TEST_F(IdentityOverDriveTest, PublishedDiscAndTheDemoDisc) {
  // The published 13-track disc, its starts as logical block addresses.
  const uint32_t starts[] = {0,      15089,  29475,  45613,  61270,  75712, 91492,
                             108768, 123548, 139745, 153439, 169089, 188345};
  const uint32_t leadOut = 2734 * 75 + 12 - 150;
  sim::DiscBuilder published;
  for (size_t t = 0; t < 13; ++t) {
    const uint32_t end = t + 1 < 13 ? starts[t + 1] : leadOut;
    published.Audio(sim::Silence(), end - starts[t]);
  }
  std::string error;
  const auto demo = sim::LoadCueSheet(std::string(RIPVANE_DEMO_DISC_DIR) + "/demo.cue", &error);
  ASSERT_TRUE(demo) << error;

  const struct {
    const char* name;
    std::shared_ptr<const sim::Disc> disc;
    uint32_t identifier;
    uint32_t playerKey;
  } cases[] = {
      {"published", published.Build(), 0x940aac0d, 0x1074381},
      // Three tone tracks and a data track in a second session: the entry of demo.cddb.
      {"demo", demo, 0x1500ac04, 0x1600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layer = std::make_unique<disc::DiscLayer>(tp.platform);
    bus.devices.clear();
    LoadAspiDrive({}, c.disc);
    const disc::CdHandle handle = Open(disc::CDRT_ANY);
    ASSERT_NE(handle, disc::kNoCdHandle);
    DiscIdentity identity;
    ASSERT_TRUE(ComputeDiscIdentity(*layer, handle, identity));
    EXPECT_EQ(IdentifierOf(identity), c.identifier) << std::hex << IdentifierOf(identity);
    EXPECT_EQ(ComputePlayerKey(*layer, handle), c.playerKey);
    layer->CloseCdHandle(handle);
    layer->ManageScsiManager(0, 1);
  }
}

}  // namespace
}  // namespace cddb
