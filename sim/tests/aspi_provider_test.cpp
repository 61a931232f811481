#include "sim/aspi_provider.h"

#include <gtest/gtest.h>

#include <new>

#include "disc/aspi.h"
#include "sim/tests/fake_scsi_target.h"

namespace sim {
namespace {

// Leaves the process without a front end whatever a test installed.
class AspiProviderTest : public ::testing::Test {
 protected:
  // GoogleTest runs this after a failed ASSERT too, so a test that stops early does not hand its
  // drive on to the next.
  void TearDown() override { SetProcessAspiFrontEnd(nullptr); }
};

// The drive sits at target 1, so a block that is to reach it must set SRB_Target; a zeroed block
// addresses target 0, where there is nothing. `device` is optional and hands out the fake, which
// the bus shares.
std::shared_ptr<AspiFrontEnd> OneDrive(std::shared_ptr<testing::FakeTarget>* device = nullptr) {
  auto target = std::make_shared<testing::FakeTarget>();
  if (device != nullptr) *device = target;
  VirtualBus bus;
  bus.devices.push_back(BusDevice{0, 1, 0, target});
  return std::make_shared<AspiFrontEnd>(bus);
}

TEST_F(AspiProviderTest, WithoutAFrontEndTheEntryPointsSeeNoAdapter) {
  SetProcessAspiFrontEnd(nullptr);
  EXPECT_EQ(ProcessGetASPI32SupportInfo(), 0xE800u);
  disc::aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = disc::aspi::SC_HA_INQUIRY;
  EXPECT_EQ(ProcessSendASPI32Command(&inquiry), disc::aspi::SS_INVALID_HA);
  EXPECT_EQ(ProcessSendASPI32Command(nullptr), disc::aspi::SS_ERR);
}

TEST_F(AspiProviderTest, EntryPointsForwardToTheInstalledFrontEnd) {
  std::shared_ptr<testing::FakeTarget> device;
  SetProcessAspiFrontEnd(OneDrive(&device));
  EXPECT_EQ(ProcessGetASPI32SupportInfo(), 0x0101u);
  disc::aspi::SRB_GDEVBlock type{};
  type.SRB_Cmd = disc::aspi::SC_GET_DEV_TYPE;
  type.SRB_Target = 1;
  EXPECT_EQ(ProcessSendASPI32Command(&type), disc::aspi::SS_COMP);
  EXPECT_EQ(type.SRB_DeviceType, disc::aspi::DTYPE_CDROM);
  SetProcessAspiFrontEnd(nullptr);
  EXPECT_EQ(ProcessGetASPI32SupportInfo(), 0xE800u);
}

// A drive that runs out of memory on every command.
class ThrowingTarget final : public ScsiTarget {
 public:
  ScsiOutcome Execute(const ScsiCommand&) override { throw std::bad_alloc(); }
  bool TakeMediaChanged() override { throw std::bad_alloc(); }
};

TEST_F(AspiProviderTest, NothingThrownInsideLeavesTheEntryPoints) {
  VirtualBus bus;
  bus.devices.push_back(BusDevice{0, 1, 0, std::make_shared<ThrowingTarget>()});
  SetProcessAspiFrontEnd(std::make_shared<AspiFrontEnd>(bus));
  uint8_t buffer[36] = {};
  disc::aspi::SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = disc::aspi::SC_EXEC_SCSI_CMD;
  srb.SRB_Target = 1;
  srb.SRB_Flags = disc::aspi::SRB_DIR_IN;
  srb.SRB_BufPointer = buffer;
  srb.SRB_BufLen = sizeof buffer;
  srb.SRB_CDBLen = 6;
  srb.CDBByte[0] = 0x12;
  srb.CDBByte[4] = sizeof buffer;
  uint32_t status = 0;
  EXPECT_NO_THROW(status = ProcessSendASPI32Command(&srb));
  EXPECT_EQ(status, disc::aspi::SS_ERR);
  EXPECT_EQ(srb.SRB_Status, disc::aspi::SS_ERR) << "not left pending: no completion will come";
}

TEST_F(AspiProviderTest, RegisteredProviderOffersExactlyTheTwoEntryPoints) {
  SetProcessAspiFrontEnd(OneDrive());
  platform::InProcessLibraries libraries;
  RegisterAspiProvider(libraries);
  platform::LibraryModule module = libraries.Load("wnaspi32.dll");
  ASSERT_NE(module, nullptr);
  auto support = reinterpret_cast<disc::aspi::GetASPI32SupportInfoFn>(
      libraries.Symbol(module, "GetASPI32SupportInfo"));
  auto send = reinterpret_cast<disc::aspi::SendASPI32CommandFn>(
      libraries.Symbol(module, "SendASPI32Command"));
  ASSERT_NE(support, nullptr);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(support(), 0x0101u);
  disc::aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = disc::aspi::SC_HA_INQUIRY;
  EXPECT_EQ(send(&inquiry), disc::aspi::SS_COMP);
  for (const char* optional :
       {"GetASPI32Buffer", "FreeASPI32Buffer", "TranslateASPI32Address", "GetASPI32DLLVersion"}) {
    EXPECT_EQ(libraries.Symbol(module, optional), nullptr) << optional;
  }
}

TEST_F(AspiProviderTest, IncompleteProvidersLackOneEntryPoint) {
  struct Case {
    AspiProviderEntries entries;
    bool support, send;
  } cases[] = {{AspiProviderEntries::SupportInfoOnly, true, false},
               {AspiProviderEntries::SendCommandOnly, false, true},
               {AspiProviderEntries::Both, true, true}};
  for (const auto& c : cases) {
    // A fresh set of libraries for each case, so an entry point registered by one cannot show up
    // in the next. No front end is installed because the symbols are only looked up, not called.
    platform::InProcessLibraries libraries;
    RegisterAspiProvider(libraries, c.entries);
    platform::LibraryModule module = libraries.Load(kAspiLibraryName);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(libraries.Symbol(module, "GetASPI32SupportInfo") != nullptr, c.support);
    EXPECT_EQ(libraries.Symbol(module, "SendASPI32Command") != nullptr, c.send);
  }
}

}  // namespace
}  // namespace sim
