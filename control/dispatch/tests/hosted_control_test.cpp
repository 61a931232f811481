// A native host's control over the process services, with the demo drive coming from the
// drives file that RIPVANE_VIRTUAL_DRIVES names. The environment is read once per process, so
// everything is one scenario.
#include "control/dispatch/hosted_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/timers.h"

namespace control::dispatch {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostedControlTest, TheDemoDriveFromTheEnvironmentServesANativeHost) {
  const fs::path dir = fs::temp_directory_path() / ("ripvane-hosted-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "log-setting") << "Normal\n";
  ::setenv("RIPVANE_VIRTUAL_DRIVES", RIPVANE_DEMO_DRIVES, 1);
  ::setenv("RIPVANE_LOG_SETTING", (dir / "log-setting").c_str(), 1);
  const fs::path before = fs::current_path();
  fs::current_path(dir);  // the log is written to the current directory

  {
    auto hosted = CreateProcessControl();
    Dispatcher& d = hosted->Dispatch();
    std::vector<std::string> events;
    FunctionSink sink([&](const EventCall& event) {
      events.push_back(std::string(event.name));
      return true;
    });
    hosted->Sinks().Advise(&sink);

    EXPECT_EQ(d.Get("driveCount").value, Value::I4(1));
    EXPECT_EQ(d.Get("LastErrorNum").value, Value::I4(0));
    EXPECT_EQ(d.Get("driveName").value, Value::String("KESTRIN , VIRTUAL CD-ROM   v1.00 (0:1:0)"));
    // A handle on the drive, then an eject that goes through without an error.
    d.Put("driveReadType", Value::I4(0));
    d.Call("Eject");
    platform::PumpTimers();
    EXPECT_THAT(events, ::testing::Not(Contains("Error")));
    EXPECT_EQ(d.Get("LastErrorNum").value, Value::I4(0));
  }

  const std::string log = ReadFile(dir / "ripvane.log");
  fs::current_path(before);
  fs::remove_all(dir);
  EXPECT_NE(log.find("Ripvane Constructor\r\n"), std::string::npos);
  EXPECT_NE(log.find("Found Drives:  1\r\n"), std::string::npos);
  EXPECT_NE(log.find("Eject Disk\r\n"), std::string::npos);
  const std::string tail = "Ripvane Destructor end\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

}  // namespace
}  // namespace control::dispatch
