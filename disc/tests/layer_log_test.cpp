// The layer's own lines in the control's diagnostic log: present only in Extended mode,
// interleaved with the control's lines in call order, and never written after the log closes.
#include <gtest/gtest.h>

#include "disc/tests/disc_test_support.h"
#include "log/diagnostic_log.h"

namespace disc::testing {
namespace {

class LayerLogTest : public DiscLayerTest {
 protected:
  std::unique_ptr<logging::DiagnosticLog> OpenControlLog(const char* setting) {
    settings.push_back(std::make_unique<platform::FixedLogSetting>(std::string(setting)));
    auto log =
        std::make_unique<logging::DiagnosticLog>(tp.clock, tp.files, *settings.back(), layer.get());
    log->ReadLogMode();
    log->OpenLog();
    return log;
  }
  int ReadOnce() {
    const CdHandle handle = layer->Handles().Open(1) != nullptr ? 1 : Open(CDRT_READ10);
    TrackBuffer buffer = TrackBuffer::WithRoomFor(1);
    buffer.frameCount = 1;
    return layer->ReadCDAudioLBA(handle, &buffer);
  }
  std::vector<std::unique_ptr<platform::FixedLogSetting>> settings;
};

TEST_F(LayerLogTest, ExtendedModeInterleavesTheLayersLinesWithTheControls) {
  LoadAspiDrive(sim::Personality::OldScsi());
  auto log = OpenControlLog("Extended");
  log->LogLine("RefreshCD");
  ASSERT_EQ(ReadOnce(), aspi::SS_COMP);
  log->LogLineNum("Read result: ", 1);
  ASSERT_EQ(layer->ReadCDAudioLBA(0, nullptr), aspi::SS_ERR);
  log->LogLine("");
  log->CloseLog();

  const std::vector<std::string> lines = LogLines(logging::kLogFileName);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], logging::LogBanner());
  const std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"", "RefreshCD", "ReadCDAudioLBA", "Check Handles",
                                            "Success", "ReadCDAudioLBA_READ10. Check Pointer...",
                                            "Success", "Read result:  1", "ReadCDAudioLBA", ""}));
  // Every line, the layer's included, went out with its CR LF and was flushed at once.
  const std::string text = tp.files.Contents(logging::kLogFileName);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_GE(tp.files.FlushCount(), static_cast<int>(lines.size()));
}

TEST_F(LayerLogTest, OtherModesGiveTheLayerNothing) {
  LoadAspiDrive(sim::Personality::OldScsi());
  for (const char* setting : {"Normal", "No", "extended"}) {
    SCOPED_TRACE(setting);
    auto log = OpenControlLog(setting);
    ASSERT_EQ(ReadOnce(), aspi::SS_COMP);
    log->CloseLog();
    for (const std::string& line : LogLines(logging::kLogFileName)) {
      EXPECT_NE(line, "ReadCDAudioLBA");
    }
  }
}

TEST_F(LayerLogTest, AfterTheLogClosesTheLayerWritesNothing) {
  LoadAspiDrive(sim::Personality::OldScsi());
  auto log = OpenControlLog("Extended");
  ASSERT_EQ(ReadOnce(), aspi::SS_COMP);
  log->CloseLog();
  const std::string closed = tp.files.Contents(logging::kLogFileName);
  ASSERT_EQ(ReadOnce(), aspi::SS_COMP);
  log.reset();
  ASSERT_EQ(ReadOnce(), aspi::SS_COMP);
  EXPECT_EQ(tp.files.CallsOnClosedHandles(), 0);
  EXPECT_EQ(tp.files.CallsOnInvalidHandles(), 0);
  EXPECT_EQ(tp.files.Contents(logging::kLogFileName), closed);
}

// A second control cannot create the file the first holds: it must not take the layer's
// lines away from the first one's file.
TEST_F(LayerLogTest, ASecondControlWithoutAFileLeavesTheHandOverAlone) {
  LoadAspiDrive(sim::Personality::OldScsi());
  auto first = OpenControlLog("Extended");
  auto second = OpenControlLog("Extended");
  EXPECT_EQ(second->logFile(), platform::kInvalidFile);
  ASSERT_EQ(ReadOnce(), aspi::SS_COMP);
  second->CloseLog();
  ASSERT_EQ(ReadOnce(), aspi::SS_COMP);
  int reads = 0;
  for (const std::string& line : LogLines(logging::kLogFileName)) reads += line == "ReadCDAudioLBA";
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace disc::testing
