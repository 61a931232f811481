// libFuzzer target: command blocks of any length, with any flags, direction and buffer, sent to
// the MMC engine over a small disc that has every kind of sector, a pregap and a gap between
// sessions, with faults switched on from the input. A command may cost no more memory than it
// transfers: `make test-fuzz` runs this with a limit on single allocations far below what a read
// of the whole disc would take.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/virtual_clock.h"
#include "sim/disc.h"
#include "sim/virtual_drive.h"

namespace {

// Large enough for a buffer to hold several hundred sectors, small against the disc's 150 MB.
constexpr uint32_t kLargestBuffer = 1u << 20;

std::shared_ptr<const sim::Disc> SmallDisc() {
  using sim::TrackKind;
  // Generated sectors cost nothing until read: 60000 of them make a read of all of them expensive
  // enough to be caught.
  static const auto disc = sim::DiscBuilder()
                               .Audio(sim::Ramp(), 60000)
                               .Pregap(20)
                               .Data(TrackKind::Mode1, 40, 3)
                               .Session()
                               .Pregap(150)
                               .Data(TrackKind::Mode2, 30, 4)
                               .Build();
  return disc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  platform::VirtualClock clock(in.ConsumeIntegral<uint32_t>());
  sim::Personality personality;
  personality.reads = in.ConsumeIntegral<uint8_t>() & 0x0F;
  sim::VirtualDrive drive(personality, clock);
  const auto disc = SmallDisc();
  drive.LoadAtPowerOn(disc);

  const uint8_t faults = in.ConsumeIntegral<uint8_t>();
  if (faults & 0x01) drive.SetCacheSectors(in.ConsumeIntegralInRange<uint32_t>(0, 64));
  if (faults & 0x02)
    drive.SetJitter(in.ConsumeIntegralInRange<uint32_t>(0, 1000000),
                    in.ConsumeIntegralInRange<uint32_t>(1, 64), 1);
  if (faults & 0x04) {
    const uint32_t first = in.ConsumeIntegralInRange<uint32_t>(0, disc->LeadOut());
    drive.AddUnreadable(
        first, first + in.ConsumeIntegralInRange<uint32_t>(0, 100),
        in.ConsumeBool() ? sim::VirtualDrive::kAlways : in.ConsumeIntegralInRange<uint32_t>(1, 3));
  }
  if (faults & 0x08) drive.SetSessionGap(sim::VirtualDrive::SessionGap::Zeros);
  if (faults & 0x10) drive.SetLeadOutOverride(in.ConsumeIntegral<uint32_t>());
  if (faults & 0x20)
    drive.ScheduleRemoval(sim::Trigger::AfterCommands(in.ConsumeIntegralInRange<uint32_t>(0, 8)));
  if (faults & 0x40) drive.ScheduleInsertion(sim::Trigger::AfterMs(in.ConsumeIntegral<uint32_t>()));
  if (faults & 0x80)
    drive.ScheduleBusReset(sim::Trigger::AfterMs(in.ConsumeIntegral<uint16_t>()), 100);
  // A read offset and reads before LBA 0 and into the lead-out.
  const uint8_t reads = in.ConsumeIntegral<uint8_t>();
  if (reads & 0x01) drive.SetOverread(true);
  if (reads & 0x02) drive.SetReadOffset(in.ConsumeIntegralInRange<int32_t>(-88200, 88200));

  for (int i = 0; i < 16 && in.remaining_bytes() > 0; ++i) {
    uint8_t cdb[16] = {};
    const auto bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, sizeof cdb));
    if (!bytes.empty()) std::memcpy(cdb, bytes.data(), bytes.size());
    sim::ScsiCommand command;
    command.cdb = cdb;
    command.cdbLength = in.ConsumeIntegral<uint8_t>();  // may claim more than the block holds
    command.srbFlags = in.ConsumeIntegral<uint8_t>();
    command.direction = static_cast<sim::DataDirection>(in.ConsumeIntegralInRange<int>(0, 2));
    command.dataLength = in.ConsumeIntegralInRange<uint32_t>(0, kLargestBuffer);
    // A buffer of exactly its length, so that the sanitizer sees a byte written past it.
    std::unique_ptr<uint8_t[]> buffer;
    if (in.ConsumeBool()) {
      buffer.reset(new uint8_t[command.dataLength]);
      std::memset(buffer.get(), 0xEE, command.dataLength);
      command.data = buffer.get();
    }
    const sim::ScsiOutcome outcome = drive.Execute(command);
    if (outcome.transferred > (command.data ? command.dataLength : 0)) __builtin_trap();
    if (outcome.completes && outcome.status != sim::kStatusGood &&
        outcome.status != sim::kStatusCheckCondition)
      __builtin_trap();
    clock.Advance(in.ConsumeIntegral<uint16_t>());
    drive.TakeMediaChanged();
  }
  return 0;
}
