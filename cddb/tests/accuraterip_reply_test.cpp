// The database's reply: the published two-block reply and the rip that matches it, refusal of
// the whole reply on any length or id that does not fit, and empty slots.
#include "cddb/accuraterip_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cddb/testing/accuraterip_test_server.h"

namespace cddb {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// dBAR-002-0000f21c-00027ef8-05021002.bin: a block of v1 sums, then one of v2 sums.
const std::vector<uint8_t> kPublished = FromHex(
    "021cf20000f87e020002100205 0c05c74f28a4f8973b 142ef3c19cde0055dc "
    "021cf20000f87e020002100205 07abf977dc00000000 07c3d297dd00000000");
const AccurateRipIds kPublishedIds{2, 0x0000f21c, 0x00027ef8, 0x05021002};

TEST(AccurateRipReplyTest, PublishedReplyParses) {
  ASSERT_EQ(kPublished.size(), 62u);
  AccurateRipReply reply;
  ASSERT_TRUE(ParseAccurateRipReply(kPublished.data(), kPublished.size(), kPublishedIds, &reply));
  ASSERT_EQ(reply.blocks.size(), 2u);
  for (const AccurateRipBlock& block : reply.blocks) {
    EXPECT_EQ(block.trackCount, 2);
    EXPECT_EQ(block.id1, 0x0000f21cu);
    EXPECT_EQ(block.id2, 0x00027ef8u);
    EXPECT_EQ(block.id3, 0x05021002u);
    ASSERT_EQ(block.tracks.size(), 2u);
  }
  const struct {
    size_t block, track;
    uint8_t confidence;
    uint32_t crc, crc450;
  } entries[] = {
      {0, 0, 12, 0x284fc705, 0x3b97f8a4},
      {0, 1, 20, 0x9cc1f32e, 0xdc5500de},
      {1, 0, 7, 0xdc77f9ab, 0},
      {1, 1, 7, 0xdd97d2c3, 0},
  };
  for (const auto& e : entries) {
    const AccurateRipTrackEntry& entry = reply.blocks[e.block].tracks[e.track];
    EXPECT_EQ(entry.confidence, e.confidence);
    EXPECT_EQ(entry.crc, e.crc);
    EXPECT_EQ(entry.crc450, e.crc450);
  }
}

// The rip whose tracks give v1 284fc705, 9cc1f32e and v2 dc77f9ab, dd97d2c3 is accurate on
// both tracks by either sum; a sum that is in the reply for the other track is no match.
TEST(AccurateRipReplyTest, ConfidenceOfTheMatchingRip) {
  AccurateRipReply reply;
  ASSERT_TRUE(ParseAccurateRipReply(kPublished.data(), kPublished.size(), kPublishedIds, &reply));
  const struct {
    int track;
    uint32_t crc;
    int confidence;
  } cases[] = {
      {1, 0x284fc705, 12}, {2, 0x9cc1f32e, 20}, {1, 0xdc77f9ab, 7}, {2, 0xdd97d2c3, 7},
      {1, 0x9cc1f32e, 0},  {2, 0x12345678, 0},  {0, 0x284fc705, 0}, {3, 0x284fc705, 0},
      {1, 0x3b97f8a4, 0},  // a 450-frame sum is not the track's CRC
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccurateRipConfidence(reply, c.track, c.crc), c.confidence)
        << "track " << c.track << " crc " << std::hex << c.crc;
  }
  EXPECT_EQ(AccurateRipEntryCount(reply, 1), 2);
  EXPECT_EQ(AccurateRipEntryCount(reply, 2), 2);
  EXPECT_EQ(AccurateRipEntryCount(reply, 3), 0);
}

// The blocks the test server's files are written with are the published bytes.
TEST(AccurateRipReplyTest, BlocksWrittenForTestsAreThePublishedBytes) {
  const std::string written =
      testing::AccurateRipBlockBytes(kPublishedIds,
                                     {{12, 0x284fc705, 0x3b97f8a4}, {20, 0x9cc1f32e, 0xdc5500de}}) +
      testing::AccurateRipBlockBytes(kPublishedIds, {{7, 0xdc77f9ab, 0}, {7, 0xdd97d2c3, 0}});
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), kPublished);
}

TEST(AccurateRipReplyTest, ReplyThatDoesNotFitIsRefusedWhole) {
  auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  const std::vector<uint8_t> cut(kPublished.begin(), kPublished.end() - 1);
  std::vector<uint8_t> longer = kPublished;
  longer.push_back(0);
  const std::vector<uint8_t> headerOnly(kPublished.begin(), kPublished.begin() + 13);
  const std::vector<uint8_t> partOfAHeader(kPublished.begin(), kPublished.begin() + 40);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    AccurateRipIds ids;
  } cases[] = {
      {"empty", {}, kPublishedIds},
      {"one byte short", cut, kPublishedIds},
      {"one byte more", longer, kPublishedIds},
      {"a header without its tracks", headerOnly, kPublishedIds},
      {"a block, then part of a header", partOfAHeader, kPublishedIds},
      {"the second block counts 3 tracks", with(kPublished, 31, 3), kPublishedIds},
      {"the second block's id1 differs", with(kPublished, 32, 0x1d), kPublishedIds},
      {"the second block's id2 differs", with(kPublished, 36, 0xf9), kPublishedIds},
      {"the second block's id3 differs", with(kPublished, 43, 0x06), kPublishedIds},
      {"another disc's ids asked", kPublished,
       AccurateRipIds{2, 0x0000f21c, 0x00027ef8, 0x05021003}},
      {"another track count asked", kPublished,
       AccurateRipIds{3, 0x0000f21c, 0x00027ef8, 0x05021002}},
  };
  for (const auto& c : cases) {
    AccurateRipReply reply;
    reply.blocks.resize(1);
    EXPECT_FALSE(ParseAccurateRipReply(c.bytes.data(), c.bytes.size(), c.ids, &reply)) << c.name;
    EXPECT_TRUE(reply.blocks.empty()) << c.name;
  }
}

// Confidence 0 with CRC 0 is a slot the database left unfilled: it is no entry, and a rip whose
// sum happens to be 0 does not match it.
TEST(AccurateRipReplyTest, EmptySlotsAreNoEntries) {
  const std::vector<uint8_t> bytes = FromHex(
      "021cf20000f87e020002100205 000000000000000000 142ef3c19cde0055dc "
      "021cf20000f87e020002100205 000000000011111111 000000000000000000");
  AccurateRipReply reply;
  ASSERT_TRUE(ParseAccurateRipReply(bytes.data(), bytes.size(), kPublishedIds, &reply));
  EXPECT_EQ(AccurateRipEntryCount(reply, 1), 0);
  EXPECT_EQ(AccurateRipEntryCount(reply, 2), 1);
  EXPECT_EQ(AccurateRipConfidence(reply, 1, 0), 0);
  EXPECT_EQ(AccurateRipConfidence(reply, 2, 0x9cc1f32e), 20);
}

}  // namespace
}  // namespace cddb
