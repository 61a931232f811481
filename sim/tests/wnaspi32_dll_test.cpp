// WNASPI32.DLL as a program sees it: loaded by name through the system loader, its drives named
// by RIPVANE_VIRTUAL_DRIVES, answering enumeration and reads with completion events.
#include "platform/win32/windows_lean.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "disc/aspi.h"
#include "mmc/mmc.h"
#include "sim/disc.h"

namespace {

namespace fs = std::filesystem;

// Used twice: in the drives file the library reads, and parsed by the test itself to work out the
// expected sectors. The comparison depends on the same text giving the same samples both times.
constexpr const char* kAudio = "audio 150 sine 440 | audio 75 noise 7";
// Must stay below 256, because the read test puts it in the lowest address byte and leaves the
// other three at 0.
constexpr uint32_t kReadLba = 160;

// Three drives on adapters 0 and 2, with adapter 1 left empty on purpose so that the adapter count
// and the number of adapters in use differ. Only the first drive has a disc.
std::string DrivesText() {
  return std::string(
             "[drive]\naddress = 0:1:0\nvendor = KESTRIN\nproduct = DLL TEST\ndisc = gen:") +
         kAudio +
         "\n\n[drive]\naddress = 2:3:4\nproduct = SECOND\n\n[drive]\naddress = 0:9:0\nproduct = "
         "WIDE\n";
}

// Each test loads the library afresh. The module stays in memory after the first, and its drives
// with it; a test's own drives file (another folder, or written anew) gives it fresh drives.
class Wnaspi32Dll : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("ripvane-wnaspi32-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Covers a test that stopped at a failed assertion with the library still loaded; after a test
    // that unloaded it this does nothing.
    Unload();
    SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The path is returned whether or not the file could be written. The case of a file that cannot
  // be opened relies on this.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // A failed assertion returns from this function only, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void Load() {
    module_ = LoadLibraryA("WNASPI32.DLL");
    ASSERT_NE(module_, nullptr) << GetLastError();
    support_ = reinterpret_cast<disc::aspi::GetASPI32SupportInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetASPI32SupportInfo")));
    send_ = reinterpret_cast<disc::aspi::SendASPI32CommandFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "SendASPI32Command")));
    ASSERT_NE(support_, nullptr);
    ASSERT_NE(send_, nullptr);
  }

  void Unload() {
    // Gives back the one reference taken by Load. Clearing the handle afterwards keeps a second
    // call from freeing it twice.
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
  }

  // An execute request as the disc layer sends it: event notification, wait for the event.
  uint8_t Execute(uint8_t adapter, uint8_t target, uint8_t lun, std::initializer_list<uint8_t> cdb,
                  uint8_t* buffer, uint32_t length, disc::aspi::SRB_ExecSCSICmd* out = nullptr) {
    // Manual reset and not signalled at first, so a completion that arrives before the wait begins
    // is still seen.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    disc::aspi::SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = disc::aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = adapter;
    srb.SRB_Target = target;
    srb.SRB_Lun = lun;
    srb.SRB_Flags = disc::aspi::SRB_DIR_IN | disc::aspi::SRB_EVENT_NOTIFY;
    srb.SRB_BufPointer = buffer;
    srb.SRB_BufLen = length;
    srb.SRB_SenseLen = disc::aspi::SENSE_LEN;
    srb.SRB_CDBLen = static_cast<uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), srb.CDBByte);
    // With event notification requested in the flags, this field carries an event handle instead
    // of a callback address.
    srb.SRB_PostProc = event;
    ResetEvent(event);
    // Any status other than pending means there is nothing to wait for. A pending request is
    // waited for here because srb and the event are locals the library still uses until it signals
    // completion.
    if (send_(&srb) == disc::aspi::SS_PENDING) {
      EXPECT_EQ(WaitForSingleObject(event, 4000), WAIT_OBJECT_0);
    }
    CloseHandle(event);
    // The copy is taken after completion, so the caller sees the final status, target status and
    // sense bytes.
    if (out != nullptr) *out = srb;
    return srb.SRB_Status;
  }

  // TEST UNIT READY: SS_COMP with a disc in, or the sense ASC (0x3A: no medium).
  int Ready(uint8_t target = 1) {
    // Each call sends one real command, which counts towards a scripted "remove-after".
    disc::aspi::SRB_ExecSCSICmd srb{};
    const uint8_t status = Execute(0, target, 0, {0x00, 0, 0, 0, 0, 0}, nullptr, 0, &srb);
    return status == disc::aspi::SS_COMP ? 0 : srb.SenseArea[12];
  }

  // Reads one sector and returns the status, dropping the data. The address goes into bytes 2 to 5
  // with the highest byte first, so 160 becomes 0, 0, 0, 160; byte 8 is the sector count and 0x10
  // selects user data.
  uint8_t ReadSector(uint32_t lba) {
    std::vector<uint8_t> sector(sim::kSectorBytes);
    return Execute(
        0, 1, 0,
        {mmc::kReadCd, 0, static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
         static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba), 0, 0, 1, 0x10, 0, 0},
        sector.data(), sim::kSectorBytes);
  }

  fs::path folder_;
  HMODULE module_ = nullptr;
  // Set by Load and not cleared by Unload, so after an unload they must not be called until Load
  // has looked them up again.
  disc::aspi::GetASPI32SupportInfoFn support_ = nullptr;
  disc::aspi::SendASPI32CommandFn send_ = nullptr;
};

TEST_F(Wnaspi32Dll, OursIsTheOneLoadedByName) {
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", Write("drives.txt", DrivesText()).c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  char self[MAX_PATH] = {}, library[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  GetModuleFileNameA(module_, library, MAX_PATH);
  // Windows may have another library of this name installed. Finding the loaded one in the test
  // program's own folder shows that it is the one built here.
  EXPECT_EQ(fs::path(library).parent_path(), fs::path(self).parent_path()) << library;
  disc::aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = disc::aspi::SC_HA_INQUIRY;
  ASSERT_EQ(send_(&inquiry), disc::aspi::SS_COMP);
  // The identification field is 16 bytes without a terminator, hence the explicit length and the
  // trailing blank.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry.HA_ManagerId), 16), "RIPVANE VIRTUAL ");
}

TEST_F(Wnaspi32Dll, AnswersEnumerationOfTheDrivesFile) {
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", Write("drives.txt", DrivesText()).c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  const uint32_t support = support_();
  // Success in the high byte and 3 in the low byte: the count runs from 0 to the highest adapter
  // in use, 2, and so includes the empty adapter 1.
  ASSERT_EQ(support, 0x0103u) << std::hex << support;

  // Walk it as enumeration does: adapters, their targets, LUNs 0 to 7.
  std::vector<std::array<int, 3>> found;
  for (uint8_t a = 0; a < (support & 0xFF); ++a) {
    disc::aspi::SRB_HAInquiry inquiry{};
    inquiry.SRB_Cmd = disc::aspi::SC_HA_INQUIRY;
    inquiry.SRB_HaId = a;
    ASSERT_EQ(send_(&inquiry), disc::aspi::SS_COMP);
    EXPECT_EQ(inquiry.HA_Count, 3);
    // This byte gives the number of targets on the adapter, and 0 there stands for the usual 8.
    const int targets = inquiry.HA_Unique[3] == 0 ? 8 : inquiry.HA_Unique[3];
    for (uint8_t t = 0; t < targets; ++t) {
      for (uint8_t l = 0; l < 8; ++l) {
        disc::aspi::SRB_GDEVBlock type{};
        type.SRB_Cmd = disc::aspi::SC_GET_DEV_TYPE;
        type.SRB_HaId = a;
        type.SRB_Target = t;
        type.SRB_Lun = l;
        // Addresses without a drive are passed over here. The walk goes up by address, so 0:9:0 is
        // found before 2:3:4 although the file names it last.
        if (send_(&type) == disc::aspi::SS_COMP && type.SRB_DeviceType == disc::aspi::DTYPE_CDROM)
          found.push_back({a, t, l});
      }
    }
  }
  // Target 9 widens its adapter to 16 targets, so that the walk reaches it.
  EXPECT_EQ(found, (std::vector<std::array<int, 3>>{{0, 1, 0}, {0, 9, 0}, {2, 3, 4}}));

  std::array<uint8_t, 100> inquiry{};
  ASSERT_EQ(Execute(0, 1, 0, {0x12, 0, 0, 0, 100, 0}, inquiry.data(), inquiry.size()),
            disc::aspi::SS_COMP);
  // Bytes 8 to 15 are the vendor and 16 to 31 the product, both padded with blanks: "KESTRIN"
  // takes one blank and "DLL TEST" eight.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry.data()) + 8, 24),
            "KESTRIN DLL TEST        ");
  ASSERT_EQ(Execute(2, 3, 4, {0x12, 0, 0, 0, 100, 0}, inquiry.data(), inquiry.size()),
            disc::aspi::SS_COMP);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry.data()) + 16, 6), "SECOND");
  disc::aspi::SRB_HAInquiry bad{};
  bad.SRB_Cmd = disc::aspi::SC_HA_INQUIRY;
  // Adapters are numbered 0 to 2, so 3 is the first number past the end.
  bad.SRB_HaId = 3;
  EXPECT_EQ(send_(&bad), disc::aspi::SS_INVALID_HA);
}

TEST_F(Wnaspi32Dll, ReadCdGivesTheDiscsSectorsAndAnEmptyDriveChecksCondition) {
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", Write("drives.txt", DrivesText()).c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  std::vector<uint8_t> sectors(2 * sim::kSectorBytes);
  const uint8_t lba[4] = {0, 0, 0, static_cast<uint8_t>(kReadLba)};
  // The 0x04 in byte 1 is expected sector type 1, audio, shifted left by two bits. Byte 8 asks for
  // two sectors, which matches the size of the buffer.
  ASSERT_EQ(
      Execute(0, 1, 0, {mmc::kReadCd, 0x04, lba[0], lba[1], lba[2], lba[3], 0, 0, 2, 0x10, 0, 0},
              sectors.data(), static_cast<uint32_t>(sectors.size())),
      disc::aspi::SS_COMP);

  std::string error;
  auto disc = sim::ParseDiscDescription(kAudio, &error);
  ASSERT_TRUE(disc) << error;
  std::vector<uint8_t> expected(2 * sim::kSectorBytes);
  disc->ReadRaw(kReadLba, expected.data());
  disc->ReadRaw(kReadLba + 1, expected.data() + sim::kSectorBytes);
  EXPECT_TRUE(sectors == expected) << "the sectors differ from the disc image";

  disc::aspi::SRB_ExecSCSICmd srb{};
  // The drive at 2:3:4 has no disc line in the file, so it reports that no medium is present.
  EXPECT_EQ(Execute(2, 3, 4, {0x00, 0, 0, 0, 0, 0}, nullptr, 0, &srb), disc::aspi::SS_ERR);
  // Three levels have to agree: the request ended in error, the target status 0x02 is CHECK
  // CONDITION, and the low four bits of sense byte 2 hold the sense key.
  EXPECT_EQ(srb.SRB_TargStat, 0x02);
  EXPECT_EQ(srb.SenseArea[2] & 0x0F, 0x02) << "NOT READY";
  EXPECT_EQ(srb.SenseArea[12], mmc::kMediumNotPresent.asc) << "MEDIUM NOT PRESENT";
}

// Names the ANSI code page may not carry: the variable, the folder, the log and the BIN file are
// read and opened by their wide names; a sheet saved in the ANSI code page is read in it.
TEST_F(Wnaspi32Dll, NamesOutsideAsciiWork) {
  const fs::path folder = folder_ / fs::path(u8"\u00fcn\u00ef");
  fs::create_directories(folder);
  const std::wstring bin = L"tr\u00e9k 1.bin";
  // Twenty sectors of one repeated byte, so the sector read below is recognised whatever its
  // position.
  std::ofstream(folder / fs::path(bin), std::ios::binary)
      << std::string(20 * sim::kSectorBytes, '\x6B');
  const std::string sheet = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  std::ofstream(folder / "utf8.cue", std::ios::binary) << "FILE \"tr\xC3\xA9k 1.bin\" BINARY\n"
                                                       << sheet;
  char ansi[64] = {};
  BOOL lossy = FALSE;
  // lossy is set when the code page lacks the letter and a substitute had to be used. That sheet
  // would name a file that does not exist, so the second drive then uses the UTF-8 sheet too.
  WideCharToMultiByte(CP_ACP, 0, bin.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy);
  std::ofstream(folder / "ansi.cue", std::ios::binary) << "FILE \"" << ansi << "\" BINARY\n"
                                                       << sheet;
  std::ofstream(folder / "drives.ini", std::ios::binary)
      << "[drive]\naddress = 0:1:0\ndisc = utf8.cue\ncommand-log = journal \xC3\xBC.txt\n"
      << "[drive]\naddress = 0:2:0\ndisc = " << (lossy ? "utf8.cue" : "ansi.cue") << "\n";
  // The wide call is needed because the folder name may not survive conversion to the ANSI code
  // page.
  SetEnvironmentVariableW(L"RIPVANE_VIRTUAL_DRIVES", (folder / "drives.ini").c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_EQ(support_(), 0x0101u);
  for (uint8_t target : {1, 2}) {
    std::vector<uint8_t> sector(sim::kSectorBytes);
    ASSERT_EQ(Execute(0, target, 0, {mmc::kReadCd, 0, 0, 0, 0, 3, 0, 0, 1, 0x10, 0, 0},
                      sector.data(), sim::kSectorBytes),
              disc::aspi::SS_COMP)
        << int(target);
    EXPECT_EQ(sector, std::vector<uint8_t>(sim::kSectorBytes, 0x6B)) << int(target);
  }
  std::ifstream log(folder / fs::path(u8"journal \u00fc.txt"), std::ios::binary);
  std::string first;
  // Takes the first word of the log, the opcode of the first command sent to target 1: BE, READ
  // CD. The library is still loaded here, so the entry must have reached the file without waiting
  // for an unload.
  log >> first;
  EXPECT_EQ(first, "cdb=BE");
  // Placed last so that everything else has been checked by the time the test is marked as
  // skipped.
  if (lossy)
    GTEST_SKIP() << "the ANSI code page has no \u00e9: the sheet saved in it was not tried";
}

TEST_F(Wnaspi32Dll, WithoutUsableDrivesTheLibraryHasNoAdapters) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: the variable is not set
  } cases[] = {
      {"unset variable", nullptr},
      {"malformed file", "[drive]\naddress = 99:0:0\n"},
      {"unknown section", "[tray]\n"},
  };
  for (const auto& c : cases) {
    // A null value removes the variable. The string from Write lives until the end of this call,
    // which is long enough for Windows to copy it.
    SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES",
                            c.text ? Write("broken.txt", c.text).c_str() : nullptr);
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(support_(), 0xE800u) << c.name;
    disc::aspi::SRB_GDEVBlock type{};
    type.SRB_Cmd = disc::aspi::SC_GET_DEV_TYPE;
    // The request is all zeros apart from the command, so it asks for 0:0:0 and must be told that
    // there is no device there.
    EXPECT_EQ(send_(&type), disc::aspi::SS_NO_DEVICE) << c.name;
    Unload();
  }
  // The folder missing-dir is not created, so nothing is written and the variable names a file
  // that does not exist.
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", Write("missing-dir/none.txt", "").c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_EQ(support_(), 0xE800u) << "a file that cannot be opened";
  Unload();
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", folder_.string().c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_EQ(support_(), 0xE800u) << "a folder";
}

// A drive keeps what happened to it when its driver is unloaded and loaded again, as hardware
// does: a host reloads the library to recover, and must not get the disc back by it.
TEST_F(Wnaspi32Dll, DrivesKeepTheirStateAcrossAnUnloadAndReload) {
  struct Case {
    const char* name;
    const char* keys;  // added to the drive's section
    // before runs under the first load and after under the second. The flaky sector shows the
    // idea: sector 160 fails once, so a drive built anew would fail the second read as well, while
    // a kept one has used its failure up.
    std::function<void()> before, after;
  } cases[] = {
      {"ejected by START STOP UNIT", "",
       [&] {
         ASSERT_EQ(Execute(0, 1, 0, {mmc::kStartStopUnit, 0, 0, 0, 0x02, 0}, nullptr, 0),
                   disc::aspi::SS_COMP);
         EXPECT_EQ(Ready(), mmc::kMediumNotPresent.asc);
       },
       [&] { EXPECT_EQ(Ready(), mmc::kMediumNotPresent.asc) << "the tray stays open"; }},
      {"scripted removal", "remove-after = 2 commands\n",
       [&] {
         int removedAt = 0;
         // Polls up to five times and accepts the removal at any of them, so the case does not
         // depend on exactly which command it strikes.
         for (int i = 1; i <= 5 && removedAt == 0; ++i) {
           if (Ready() == mmc::kMediumNotPresent.asc) removedAt = i;
         }
         EXPECT_NE(removedAt, 0) << "the removal never struck";
       },
       [&] { EXPECT_EQ(Ready(), mmc::kMediumNotPresent.asc) << "the removal is not undone"; }},
      {"flaky sector", "flaky = 160-160:1\n",
       [&] { EXPECT_EQ(ReadSector(160), disc::aspi::SS_ERR) << "the first read fails"; },
       [&] { EXPECT_EQ(ReadSector(160), disc::aspi::SS_COMP) << "its one failure is spent"; }},
  };
  // Iterating by reference matters, because the case's index for its file name is worked out from
  // its address in the array.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file of its own per case, so that each starts with fresh drives.
    const std::string drives =
        Write(std::string("keep-") + std::to_string(&c - cases) + ".txt",
              std::string("[drive]\naddress = 0:1:0\ndisc = gen:") + kAudio + "\n" + c.keys);
    SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", drives.c_str());
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_EQ(support_(), 0x0101u);
    c.before();
    Unload();
    // Asked after the handle was given back. GetModuleHandle takes no reference of its own, so the
    // check does not keep the library loaded.
    EXPECT_NE(GetModuleHandleA("WNASPI32.DLL"), nullptr) << "the library stays in memory";
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_EQ(support_(), 0x0101u);
    c.after();
    Unload();
  }
}

// A load that finds the variable naming another file, or the file changed, builds the drives
// afresh; the same file, however it is named, keeps them.
TEST_F(Wnaspi32Dll, AChangedDrivesFileStartsAfresh) {
  const std::string text = std::string("[drive]\naddress = 0:1:0\ndisc = gen:") + kAudio + "\n";
  struct Case {
    const char* name;
    std::function<std::string(const std::string& path)> change;  // gives the variable's next value
    bool enumerate;  // whether the host calls GetASPI32SupportInfo before its commands
    bool fresh;
  } cases[] = {
      {"the same file", [](const std::string& path) { return path; }, true, false},
      {"the same file by another name",
       [&](const std::string&) { return (folder_ / "." / "x" / ".." / "case.txt").string(); }, true,
       false},
      {"rewritten with other text",
       [&](const std::string&) { return Write("case.txt", text + "; changed\n"); }, true, true},
      {"touched, the same text",
       [](const std::string& path) {
         // The text stays the same and only the write time moves, so the time by itself must be
         // enough to count as a change. Two seconds is visible even on a file system that stores
         // times in steps of that size.
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
         return path;
       },
       true, true},
      {"another file with the same text",
       [&](const std::string&) { return Write("other.txt", text); }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("case.txt", text);
    // Sets the write time back by 1 hour for the first case, 2 for the second and so on. Each case
    // thus begins with a time not used before, which gets it new drives, and a rewrite made now is
    // clearly later.
    fs::last_write_time(
        path, fs::file_time_type::clock::now() - std::chrono::hours(1) * (&c - cases + 1));
    SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", path.c_str());
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_EQ(support_(), 0x0101u);
    // The eject marks this set of drives. After the reload, a missing disc means the drives were
    // kept, and a disc in place means they were built again.
    ASSERT_EQ(Execute(0, 1, 0, {mmc::kStartStopUnit, 0, 0, 0, 0x02, 0}, nullptr, 0),
              disc::aspi::SS_COMP);
    Unload();
    // The change is made between the two loads, after the first has read the file and before the
    // second looks at it.
    SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", c.change(path).c_str());
    ASSERT_NO_FATAL_FAILURE(Load());
    // Without this call the readiness test is the first request after the reload, so a command
    // alone must also notice the changed file.
    if (c.enumerate) {
      EXPECT_EQ(support_(), 0x0101u);
    }
    EXPECT_EQ(Ready(), c.fresh ? 0 : mmc::kMediumNotPresent.asc);
    Unload();
    std::error_code ignored;
    fs::remove(folder_ / "other.txt", ignored);
  }

  // Unset in between: the load without drives forgets them, and the file named again is read anew.
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", Write("case.txt", text).c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_EQ(support_(), 0x0101u);
  ASSERT_EQ(Execute(0, 1, 0, {mmc::kStartStopUnit, 0, 0, 0, 0x02, 0}, nullptr, 0),
            disc::aspi::SS_COMP);
  Unload();
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", nullptr);
  ASSERT_NO_FATAL_FAILURE(Load());
  // No drives are available during this load, and that is what makes the library drop the ejected
  // one.
  EXPECT_EQ(support_(), 0xE800u);
  Unload();
  SetEnvironmentVariableA("RIPVANE_VIRTUAL_DRIVES", (folder_ / "case.txt").string().c_str());
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_EQ(support_(), 0x0101u);
  // The file was not written again and has the same path, text and time as at the first load. The
  // disc can be back only because the load in between forgot the drives.
  EXPECT_EQ(Ready(), 0);
}

}  // namespace
