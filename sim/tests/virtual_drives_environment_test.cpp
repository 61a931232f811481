// The drives named by RIPVANE_VIRTUAL_DRIVES, brought in process: behind the registered
// "WNASPI32.DLL" provider and as pass-through volumes, both over the same drives.
#include "sim/virtual_drives_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "disc/aspi.h"
#include "mmc/mmc.h"
#include "platform/libraries.h"
#include "platform/pass_through.h"
#include "sim/aspi_provider.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// The folder is created on the first call and the same path is returned afterwards. The process id
// in its name keeps two runs at the same time apart.
fs::path Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("ripvane-environment-" + std::to_string(getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// caller hands the path to a reader.
std::string Write(const std::string& name, const std::string& text) {
  const fs::path path = Folder() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Every case of this program sees the same variable, set before anything reads it.
class Environment : public ::testing::Environment {
 public:
  // The first drive has the higher adapter number, so a case can tell file order from address
  // order: E turns out to be 0:4:1, the second section. SECOND has no disc.
  void SetUp() override {
    const std::string path =
        Write("drives.txt",
              "[drive]\naddress = 1:2:0\nproduct = FIRST\ndisc = gen:audio 150 silence\n"
              "[drive]\naddress = 0:4:1\nproduct = SECOND\n");
    // The last argument replaces a value inherited from the shell. setenv copies the string, so
    // path may go out of scope.
    setenv(kVirtualDrivesVariable, path.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  }
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// INQUIRY data holds the product name in bytes 16 to 31, padded with blanks. "FIRST" therefore
// comes back with 11 blanks after it.
std::string Product(const uint8_t* inquiry) {
  return std::string(reinterpret_cast<const char*>(inquiry) + 16, 16);
}

TEST(VirtualDrivesEnvironment, ProviderIsRegisteredAndAnswersFromTheFile) {
  ASSERT_TRUE(InstallVirtualDrivesFromEnvironment());
  auto& libraries = platform::SystemLibraries();
  platform::LibraryModule module = libraries.Load("WNASPI32.DLL");
  ASSERT_NE(module, nullptr);
  auto support = reinterpret_cast<disc::aspi::GetASPI32SupportInfoFn>(
      libraries.Symbol(module, "GetASPI32SupportInfo"));
  auto send = reinterpret_cast<disc::aspi::SendASPI32CommandFn>(
      libraries.Symbol(module, "SendASPI32Command"));
  ASSERT_TRUE(support && send);
  // The high byte is the status, 1 for success, and the low byte the number of adapters: 2, since
  // the file uses adapters 0 and 1.
  EXPECT_EQ(support(), 0x0102u);

  std::array<uint8_t, 36> inquiry{};
  disc::aspi::SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = disc::aspi::SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = 1;
  srb.SRB_Target = 2;
  srb.SRB_Flags = disc::aspi::SRB_DIR_IN;
  srb.SRB_BufPointer = inquiry.data();
  srb.SRB_BufLen = inquiry.size();
  srb.SRB_CDBLen = 6;
  const uint8_t cdb[] = {0x12, 0, 0, 0, 36, 0};
  std::memcpy(srb.CDBByte, cdb, sizeof cdb);
  ASSERT_EQ(send(&srb), disc::aspi::SS_COMP);
  EXPECT_EQ(Product(inquiry.data()), "FIRST           ");

  // A host that unloads the library and loads it again finds the drive as it left it: the
  // ejected disc stays out.
  const uint8_t eject[] = {0x1B, 0, 0, 0, 0x02, 0}, ready[] = {0, 0, 0, 0, 0, 0};
  std::memcpy(srb.CDBByte, eject, sizeof eject);
  // Neither the eject nor the readiness test below transfers data, so the INQUIRY buffer is taken
  // out of play.
  srb.SRB_BufLen = 0;
  ASSERT_EQ(send(&srb), disc::aspi::SS_COMP);
  libraries.Free(module);
  module = libraries.Load("WNASPI32.DLL");
  // The earlier pointer belonged to the module just freed, so the function is looked up again.
  send = reinterpret_cast<disc::aspi::SendASPI32CommandFn>(
      libraries.Symbol(module, "SendASPI32Command"));
  ASSERT_TRUE(send);
  std::memcpy(srb.CDBByte, ready, sizeof ready);
  // Sense room is needed from here on, because the next command is expected to fail and its sense
  // bytes are examined.
  srb.SRB_SenseLen = disc::aspi::SENSE_LEN;
  EXPECT_EQ(send(&srb), disc::aspi::SS_ERR);
  EXPECT_EQ(srb.SenseArea[12], mmc::kMediumNotPresent.asc) << "MEDIUM NOT PRESENT after the reload";
  // Put back for the other cases, which share the drives.
  srb.CDBByte[4] = 0x03;
  // START STOP UNIT with 0x03 in byte 4 loads the disc, where 0x02 ejected it. The other bytes are
  // still zero from the readiness test.
  srb.CDBByte[0] = 0x1B;
  EXPECT_EQ(send(&srb), disc::aspi::SS_COMP);
  SetProcessAspiFrontEnd(nullptr);
}

TEST(VirtualDrivesEnvironment, VolumesFromDOnCarryTheSameDrives) {
  auto volumes = VirtualVolumesFromEnvironment();
  ASSERT_NE(volumes, nullptr);
  EXPECT_EQ(volumes->DriveType('D'), platform::kDriveCdRom);
  EXPECT_EQ(volumes->DriveType('E'), platform::kDriveCdRom);
  EXPECT_NE(volumes->DriveType('F'), platform::kDriveCdRom);
  const auto e = volumes->Open('E', platform::kGenericRead, platform::kFileShareRead);
  platform::ScsiAddress address{};
  uint32_t returned = 0;
  ASSERT_TRUE(volumes->Control(e, platform::kIoctlScsiGetAddress, nullptr, 0, &address,
                               sizeof address, &returned));
  EXPECT_EQ(address.PortNumber, 0);
  EXPECT_EQ(address.TargetId, 4);
  EXPECT_EQ(address.Lun, 1);

  auto bus = VirtualBusFromEnvironment();
  ASSERT_TRUE(bus);
  ASSERT_EQ(bus->devices.size(), 2u);
  // Compares the device objects themselves: a second call must give the same drive, not a new one
  // built from the same text.
  EXPECT_EQ(VirtualBusFromEnvironment()->devices[1].device, bus->devices[1].device)
      << "read once per process";
}

// Each refusal says why on stderr, with the line that names a disc; none reads from a device or
// waits for a pipe's writer.
TEST(VirtualDrivesEnvironment, AnUnusableFileGivesNoDrivesAndSaysWhy) {
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
  // loader that opened one before checking its type would hang this test.
  const std::string fifo = (Folder() / "pipe").string(),
                    fifoSheet = (Folder() / "sheet.cue").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(fifoSheet.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {Write("broken.txt", "[drive]\nspeed = 4\n"), "line 2: unknown key 'speed'"},
      {(Folder() / "absent.txt").string(), "cannot open drives file"},
      {Folder().string(), "is a folder, not a drives file"},
      {"/dev/zero", "/dev/zero is not a regular file (a device or a pipe), not a drives file"},
      {fifo, "pipe is not a regular file"},
      {Write("zero.txt", "[drive]\n\ndisc = /dev/zero\n"),
       "line 3: disc: /dev/zero is not a regular file"},
      {Write("fifo.txt", "[drive]\ndisc = pipe\n"),
       "line 2: disc: " + fifo + " is not a regular file"},
      {Write("fifo-cue.txt", "[drive]\ndisc = sheet.cue\n"),
       "line 2: disc: sheet.cue: sheet.cue is not a regular file"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const VirtualBus bus = LoadVirtualBus(c.path);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bus.devices.empty()) << c.path;
    // 0xE8 in the high byte is the ASPI status for no adapters, and the low byte counts 0 of them.
    EXPECT_EQ(AspiFrontEnd(bus).GetASPI32SupportInfo(), 0xE800u);
    EXPECT_NE(said.find(c.message), std::string::npos) << c.path << " -> " << said;
    EXPECT_NE(said.find("no virtual drives"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace sim
