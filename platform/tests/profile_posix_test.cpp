// Where the POSIX profile calls put a file given by its bare name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/profile.h"

namespace platform {
namespace {

// Sets an environment variable for one scope and gives the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
    // gave. A variable that was not set leaves old_ empty, which the destructor tells apart from
    // one set to "".
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Borrowed, not copied: the name must outlive the guard, as the string literals below do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PosixProfileTest, ABareNameLivesInTheProfileFolder) {
  const auto root = std::filesystem::temp_directory_path() / "ripvane_profile_folder";
  // A file left by an interrupted run could satisfy the exists check below.
  std::filesystem::remove_all(root);
  const std::string rootText = root.string();
  const struct {
    const char* name;
    std::optional<std::string> own, config, home;  // nothing: unset
    std::filesystem::path expected;
  } cases[] = {
      {"own folder", rootText + "/own", rootText + "/xdg", rootText, root / "own" / "cdplayer.ini"},
      {"XDG_CONFIG_HOME", std::nullopt, rootText + "/xdg", rootText,
       root / "xdg" / "kestrinripvane" / "cdplayer.ini"},
      {"a relative XDG_CONFIG_HOME does not count", std::nullopt, "relative", rootText,
       root / ".config" / "kestrinripvane" / "cdplayer.ini"},
      {"HOME", std::nullopt, std::nullopt, rootText,
       root / ".config" / "kestrinripvane" / "cdplayer.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three guards end with each pass of the loop, so no row sees the variables of the row
    // before.
    ScopedVariable own("RIPVANE_PROFILE_DIR", c.own ? c.own->c_str() : nullptr);
    ScopedVariable config("XDG_CONFIG_HOME", c.config ? c.config->c_str() : nullptr);
    ScopedVariable home("HOME", c.home ? c.home->c_str() : nullptr);
    ASSERT_TRUE(SystemProfile().WriteString("cdplayer.ini", "1600", "artist", c.name));
    EXPECT_TRUE(std::filesystem::exists(c.expected));
    EXPECT_EQ(SystemProfile().GetString("cdplayer.ini", "1600", "ARTIST", "", 256), c.name);
    // The last two rows expect the same path: without this removal the HOME row would find the
    // file of the row before it and pass the exists check whatever its own write did.
    std::filesystem::remove(c.expected);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace platform
