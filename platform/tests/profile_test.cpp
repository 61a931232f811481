// The promises of the profile calls, held against every implementation the build has: profile
// files in memory, and the system's profile calls on a file in a scratch folder.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

enum class Subject { Memory, System };

// Each TEST_P body runs once per Subject, so an expectation added here must hold for both
// implementations.
class ProfileTest : public ::testing::TestWithParam<Subject> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("ripvane_profile_") + info->name();
    // The name of a parameterised test holds a slash, as in "SomeTest/Memory". Left in, it would
    // make a nested folder, and TearDown would remove only the inner one.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The system's calls get a full path, which keeps the test's file in the scratch folder; the
    // profile in memory needs no folder.
    file = GetParam() == Subject::Memory ? "cdplayer.ini" : (dir / "cdplayer.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  Profile& p() { return GetParam() == Subject::Memory ? memory : SystemProfile(); }
  // The default is a text that no test stores, so a missing entry cannot pass for a stored one.
  std::string Get(const std::string& section, const std::string& key, size_t capacity = 256) {
    return p().GetString(file, section, key, "<default>", capacity);
  }

  MemoryProfile memory;
  std::filesystem::path dir;
  std::string file;
};

TEST_P(ProfileTest, MissingFileSectionOrKeyReadsAsTheDefault) {
  EXPECT_EQ(Get("30200", "ARTIST"), "<default>");
  EXPECT_EQ(p().GetInt(file, "30200", "NUMTRACKS", 0), 0);
  // A second default shows that the result is the caller's number and not a fixed 0.
  EXPECT_EQ(p().GetInt(file, "30200", "NUMTRACKS", 7), 7);
  // From here the file and section 30200 exist, so the lookups below miss first at the section,
  // then at the key.
  ASSERT_TRUE(p().WriteString(file, "30200", "artist", "A"));
  EXPECT_EQ(Get("30201", "artist"), "<default>");
  EXPECT_EQ(Get("30200", "title"), "<default>");
  EXPECT_EQ(p().GetInt(file, "30200", "numtracks", 5), 5);
}

TEST_P(ProfileTest, WritesCreateAndReplaceAndNamesMatchWithoutCase) {
  // The order matters: the fifth row must come after the first to replace it, and the rows after
  // "1600" return to a section that is no longer the last one.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } writes[] = {
      {"30200", "artist", "First Artist"},
      {"30200", "numtracks", "12"},
      {"30200", "0", "Opening"},
      {"1600", "artist", "Other Disc"},
      {"30200", "ARTIST", "Second Artist"},  // replaces, whatever the case
      {"30200", "title", "Album"},
  };
  for (const auto& w : writes) ASSERT_TRUE(p().WriteString(file, w.section, w.key, w.value));
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } reads[] = {
      {"30200", "ARTIST", "Second Artist"}, {"30200", "Artist", "Second Artist"},
      {"30200", "TITLE", "Album"},          {"30200", "0", "Opening"},
      {"1600", "ARTIST", "Other Disc"},     {"1600", "title", "<default>"},
  };
  for (const auto& r : reads) {
    EXPECT_EQ(Get(r.section, r.key), r.value) << r.section << "/" << r.key;
  }
  EXPECT_EQ(p().GetInt(file, "30200", "NUMTRACKS", 0), 12);
  // A capacity of 7 counts the terminating zero, leaving six characters of "Second Artist".
  EXPECT_EQ(Get("30200", "artist", 7), "Second") << "cut to capacity - 1";
  ASSERT_TRUE(p().WriteString(file, "30200", "numtracks", "3"));
  EXPECT_EQ(p().GetInt(file, "30200", "NumTracks", 0), 3);
  EXPECT_EQ(Get("30200", "0"), "Opening") << "a write leaves the other keys alone";
}

// The names given here become the part after the slash that SetUp turns into the folder name, so
// the two runs of a test get separate folders.
INSTANTIATE_TEST_SUITE_P(Implementations, ProfileTest,
                         ::testing::Values(Subject::Memory, Subject::System),
                         [](const ::testing::TestParamInfo<Subject>& info) {
                           return std::string(info.param == Subject::Memory ? "Memory" : "System");
                         });

}  // namespace
}  // namespace platform
