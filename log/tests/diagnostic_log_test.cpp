#include "log/diagnostic_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/memory_files.h"
#include "platform/virtual_clock.h"

namespace logging {
namespace {

using platform::FileHandle;
using platform::kInvalidFile;
using platform::kNoFile;
using platform::MemoryFiles;

// The disc layer as far as the log concerns it: it takes the file handed over and writes its own
// lines through it.
class LayerLogDisc final : public LogFileReceiver {
 public:
  // `files` may be null when no handle will be handed over; SetLayerLogFile then skips its check,
  // but WriteLayerLine needs the store once a file is held.
  explicit LayerLogDisc(MemoryFiles* files) : files_(files) {}

  void SetLayerLogFile(FileHandle file) override {
    calls.push_back(file);
    // A withdrawal must come while the file is still open: the layer may still be writing.
    if (file == kNoFile && files_ != nullptr && held != kNoFile) {
      heldStillOpenAtWithdrawal = files_->IsOpen(held);
    }
    // Replaced last, because the check above needs the handle held until now.
    held = file;
  }
  void WriteLayerLine(const std::string& text) {
    if (held == kNoFile) return;
    files_->Write(held, text.data(), text.size());
    files_->Write(held, "\r\n", 2);
    files_->Flush(held);
  }

  std::vector<FileHandle> calls;
  FileHandle held = kNoFile;
  // Stays false until a held file is withdrawn, so a true value also proves that the withdrawal
  // took place.
  bool heldStillOpenAtWithdrawal = false;

 private:
  MemoryFiles* files_;
};

// What OpenLog writes by itself: the banner and an empty line, each ended by CR LF.
const std::string kHead = LogBanner() + "\r\n\r\n";

// A log is a local of the test body, so it is destroyed before these members, which its destructor
// still uses to close the file.
class DiagnosticLogTest : public ::testing::Test {
 protected:
  // A log for the given setting, through ReadLogMode and OpenLog as construction runs them.
  std::unique_ptr<DiagnosticLog> Open(std::optional<std::string> value) {
    // The log keeps a reference to its setting. Holding each setting through a pointer keeps its
    // address fixed when the vector grows for a second log.
    settings.push_back(std::make_unique<platform::FixedLogSetting>(std::move(value)));
    auto log = std::make_unique<DiagnosticLog>(clock, files, *settings.back(), &disc);
    log->ReadLogMode();
    log->OpenLog();
    return log;
  }
  std::string Written() const { return files.Contents(kLogFileName); }

  platform::VirtualClock clock;
  MemoryFiles files;
  LayerLogDisc disc{&files};
  std::vector<std::unique_ptr<platform::FixedLogSetting>> settings;  // outlive the logs
};

TEST_F(DiagnosticLogTest, KeywordsAreExactAndCaseSensitive) {
  struct Case {
    std::optional<std::string> value;
    int16_t mode;
  };
  const Case cases[] = {{"No", kLogOff},       {"Normal", kLogNormal}, {"Extended", kLogExtended},
                        {"normal", kLogOff},   {" Normal", kLogOff},   {"Normal ", kLogOff},
                        {"EXTENDED", kLogOff}, {"", kLogOff},          {std::nullopt, kLogOff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    // A store of its own for each case, so that a file created by an earlier keyword cannot
    // satisfy the Exists check.
    MemoryFiles caseFiles;
    platform::FixedLogSetting caseSetting(c.value);
    // The null receiver also takes the Extended case through OpenLog and the destructor with no
    // disc layer to hand the file to.
    DiagnosticLog log(clock, caseFiles, caseSetting, nullptr);
    log.ReadLogMode();
    log.OpenLog();
    EXPECT_EQ(log.logMode(), c.mode);
    // Off creates no file at all.
    EXPECT_EQ(caseFiles.Exists(kLogFileName), c.mode != kLogOff);
    EXPECT_EQ(log.logFile() != kNoFile, c.mode != kLogOff);
  }
}

TEST_F(DiagnosticLogTest, NormalLinesNumberLinesAndEachPieceAsItsOwnWrite) {
  auto log = Open("Normal");
  EXPECT_EQ(Written(), kHead);
  // Spelled out here because kHead is built by LogBanner itself and would follow a change of its
  // wording. The 49 characters end just before the support address.
  EXPECT_EQ(Written().substr(0, 49), "KestrinRipvane 1.06 Dedug. Send this log file on ");

  // Skips the calls made while opening, so that `pieces` holds those of the one line below.
  const size_t before = files.Calls().size();
  log->LogLineNum("Error code:", -19);
  std::vector<std::string> pieces;
  for (size_t i = before; i < files.Calls().size(); ++i) pieces.push_back(files.Calls()[i].bytes);
  EXPECT_EQ(pieces, (std::vector<std::string>{"Error code:", " -19", "\r\n"}));

  // The text ends in a space and LogLineNum puts another before the number, hence the two spaces
  // expected below.
  log->LogLineNum("Found Drives: ", 2);
  log->LogLineNum(std::string("Min:"), INT32_MIN);
  log->LogLine(std::string("GetDriveCount Property end."));
  log->LogLine("");
  EXPECT_EQ(Written(), kHead +
                           "Error code: -19\r\n"
                           "Found Drives:  2\r\n"
                           "Min: -2147483648\r\n"
                           "GetDriveCount Property end.\r\n"
                           "\r\n");
  // Text ends at its terminating zero.
  log->LogLine(std::string("cut\0here", 8));
  // The string overload passes c_str(), so strlen finds 3 characters although the string holds 8.
  // With CR LF that makes the 5 compared.
  EXPECT_EQ(Written().substr(Written().size() - 5), "cut\r\n");

  EXPECT_EQ(files.FlushCount(), 0);  // Normal leaves buffering to the platform
  log->FlushLog();
  EXPECT_EQ(files.FlushCount(), 1);
  EXPECT_TRUE(clock.Sleeps().empty());
  EXPECT_TRUE(disc.calls.empty());  // nothing handed over outside Extended
}

TEST_F(DiagnosticLogTest, ExtendedFlushesEveryLineAndSharesTheFileWithTheDiscLayer) {
  auto log = Open("Extended");
  const FileHandle file = log->logFile();
  ASSERT_EQ(disc.calls, (std::vector<FileHandle>{file}));
  EXPECT_EQ(files.FlushCount(), 2);  // banner and empty line

  log->LogLine("RefreshCD Method");
  disc.WriteLayerLine("ReadToc: status 1");
  log->LogLineNum("Tracks:", 12);
  // Two from opening, then one each for the log's line, the layer's own line and the number line.
  EXPECT_EQ(files.FlushCount(), 2 + 1 + 1 + 1);
  EXPECT_EQ(Written(), kHead + "RefreshCD Method\r\nReadToc: status 1\r\nTracks: 12\r\n");

  log->CloseLog();
  // Withdrawn, and while the file was still open; nothing went through the closed handle.
  EXPECT_EQ(disc.calls, (std::vector<FileHandle>{file, kNoFile}));
  EXPECT_TRUE(disc.heldStillOpenAtWithdrawal);
  EXPECT_FALSE(files.IsOpen(file));
  // The layer drops this line because it holds kNoFile by now; a handle not withdrawn would show
  // up in the count below.
  disc.WriteLayerLine("late line");
  EXPECT_EQ(files.CallsOnClosedHandles(), 0);
  EXPECT_EQ(files.CloseCount(), 1);
}

TEST_F(DiagnosticLogTest, OffPausesTenMillisecondsPerLineCallAndNothingElse) {
  for (std::optional<std::string> value :
       {std::optional<std::string>("No"), std::optional<std::string>()}) {
    // The clock is shared by both rounds, so the first round's pauses must go before the second is
    // counted.
    clock.ClearSleeps();
    auto log = Open(value);
    EXPECT_EQ(log->logFile(), kNoFile);
    log->LogLine("GetDriveNum Property");
    log->LogLineNum("Drive:", 1);
    log->LogLine("");
    log->FlushLog();
    log->CloseLog();
    // One pause for each of the three line calls. OpenLog returns before its banner lines, and
    // FlushLog and CloseLog return without sleeping.
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{10, 10, 10}));
  }
  EXPECT_TRUE(files.Calls().empty());
  EXPECT_TRUE(disc.calls.empty());
}

TEST_F(DiagnosticLogTest, SecondLogOnAHeldFileCountsAsOnWritesNothingAndDoesNotPause) {
  // Stays open to the end of the test, so the second creation is refused.
  auto first = Open("Extended");
  const FileHandle held = first->logFile();
  auto second = Open("Extended");
  EXPECT_EQ(second->logFile(), kInvalidFile);
  EXPECT_EQ(second->logMode(), kLogExtended);
  second->LogLine("GetDriveCount Property");
  second->LogLineNum("Count:", 1);
  second->FlushLog();
  // An invalid handle is not kNoFile, so CloseLog runs past its IsOff test and has to skip the
  // file close by itself.
  second->CloseLog();
  EXPECT_TRUE(clock.Sleeps().empty());
  // The invalid handle never replaced the first log's file in the disc layer.
  EXPECT_EQ(disc.calls, (std::vector<FileHandle>{held}));
  EXPECT_EQ(Written(), kHead);
  EXPECT_TRUE(files.IsOpen(held));
  // Writes failed, and the invalid handle was never closed.
  for (const auto& call : files.Calls()) {
    if (call.file == kInvalidFile) {
      EXPECT_NE(call.op, MemoryFiles::Op::Close);
    }
  }
}

TEST_F(DiagnosticLogTest, DestructionClosesAndWithdrawsOnceAndReopeningDoesNotLeak) {
  {
    auto log = Open("Extended");
    // OpenLog closes the first file before creating the next; otherwise the exclusive creation
    // would be refused, as in the test above.
    log->OpenLog();  // a second open replaces the first file
    EXPECT_EQ(files.OpenCount(), 1u);
    EXPECT_EQ(disc.held, log->logFile());
  }
  // The end of the block destroyed the log without a CloseLog call, so the destructor did the
  // closing.
  EXPECT_EQ(files.OpenCount(), 0u);
  EXPECT_EQ(disc.held, kNoFile);
  EXPECT_EQ(files.CallsOnClosedHandles(), 0);
  EXPECT_EQ(files.CallsOnInvalidHandles(), 0);
}

// The real file layer: bytes on disk, and the refusal of a second opener of the same file.
TEST(DiagnosticLogOnDiskTest, WritesTheFileInTheCurrentDirectoryAndRefusesASecondOpener) {
  const auto saved = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() / "ripvane_log_on_disk";
  // Clears what an interrupted earlier run may have left.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  {
    // The old content is longer than the new log, so a creation that did not truncate would leave
    // a tail in the final comparison. The temporary stream closes at the end of the statement,
    // before the log opens the file.
    std::ofstream(kLogFileName, std::ios::binary)
        << "an old log that is longer than the new one" << std::string(4096, 'x');
  }

  platform::VirtualClock clock;
  platform::FixedLogSetting normal("Normal");
  platform::FixedLogSetting extended("Extended");
  LayerLogDisc disc(nullptr);
  FileHandle second = kNoFile;
  {
    DiagnosticLog log(clock, platform::SystemFiles(), normal, &disc);
    log.ReadLogMode();
    log.OpenLog();
    ASSERT_NE(log.logFile(), kInvalidFile);
    log.LogLineNum("Found Drives: ", 1);
    {
      // Extended on purpose: had its open succeeded, the handle would have reached `disc`, whose
      // call list is expected to be empty.
      DiagnosticLog other(clock, platform::SystemFiles(), extended, &disc);
      other.ReadLogMode();
      other.OpenLog();
      // Copied out because `other` ends with this block and the check comes after the cleanup.
      second = other.logFile();
      other.LogLine("must not appear");
    }
    log.LogLine("end");
    log.CloseLog();
  }
  std::ifstream in(dir / kLogFileName, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Windows refuses to delete an open file or the current directory, so the stream is closed and
  // the old directory restored before remove_all.
  in.close();
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(second, kInvalidFile);
  EXPECT_TRUE(disc.calls.empty());
  EXPECT_TRUE(clock.Sleeps().empty());
  // The whole file is compared, so neither the old content nor the second log's line can be in it.
  EXPECT_EQ(bytes, kHead + "Found Drives:  1\r\nend\r\n");
}

}  // namespace
}  // namespace logging
