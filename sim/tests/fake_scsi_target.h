#pragma once
// A scripted drive for the front ends' tests: answers every command with `reply`, fills data-in
// buffers with a known byte and remembers what it was sent.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/completion_event.h"
#include "sim/scsi_target.h"

namespace sim::testing {

struct SeenCommand {
  std::vector<uint8_t> cdb;
  DataDirection direction;
  uint8_t srbFlags;
  bool hasBuffer;
  uint32_t dataLength;
  std::vector<uint8_t> dataOut;  // what the buffer held when the command arrived
};

inline ScsiOutcome Good(uint32_t transferred = 0) {
  ScsiOutcome outcome;
  outcome.transferred = transferred;
  return outcome;
}

// Fixed-format sense data with the key and additional sense code of a failed command.
inline ScsiOutcome CheckCondition(uint8_t key, uint8_t asc, uint8_t ascq = 0) {
  ScsiOutcome outcome;
  outcome.status = kStatusCheckCondition;
  outcome.sense[0] = 0x70;
  outcome.sense[2] = key;
  outcome.sense[7] = 10;
  outcome.sense[12] = asc;
  outcome.sense[13] = ascq;
  for (size_t i = 14; i < sizeof outcome.sense; ++i)
    outcome.sense[i] = static_cast<uint8_t>(0xC0 + i);
  return outcome;
}

inline ScsiOutcome NeverCompletes() {
  ScsiOutcome outcome;
  outcome.completes = false;
  return outcome;
}

class FakeTarget final : public ScsiTarget {
 public:
  explicit FakeTarget(uint8_t fill = 0xA5) : fill_(fill) {}

  ScsiOutcome reply = Good();
  bool mediaChanged = false;
  std::vector<SeenCommand> seen;

  ScsiOutcome Execute(const ScsiCommand& command) override {
    SeenCommand s{std::vector<uint8_t>(command.cdb, command.cdb + command.cdbLength),
                  command.direction,
                  command.srbFlags,
                  command.data != nullptr,
                  command.dataLength,
                  {}};
    if (command.data != nullptr) s.dataOut.assign(command.data, command.data + command.dataLength);
    seen.push_back(std::move(s));
    ScsiOutcome outcome = reply;
    if (outcome.completes && outcome.status == kStatusGood &&
        command.direction == DataDirection::In && command.data != nullptr) {
      if (outcome.transferred == 0) outcome.transferred = command.dataLength;
      std::memset(
          command.data, fill_,
          outcome.transferred < command.dataLength ? outcome.transferred : command.dataLength);
    }
    return outcome;
  }

  bool TakeMediaChanged() override { return std::exchange(mediaChanged, false); }

 private:
  uint8_t fill_;
};

// Completion events that only remember which ones were signalled.
class RecordingEvents final : public platform::CompletionEvents {
 public:
  std::vector<platform::EventHandle> signalled;
  platform::EventHandle Create() override { return nullptr; }
  void Reset(platform::EventHandle) override {}
  void Signal(platform::EventHandle event) override { signalled.push_back(event); }
  bool Wait(platform::EventHandle, uint32_t) override { return false; }
  void Close(platform::EventHandle) override {}
};

}  // namespace sim::testing
