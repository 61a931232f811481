#include "sim/aspi_provider.h"

#include <mutex>
#include <type_traits>

#include "disc/aspi.h"

namespace sim {
namespace {

std::mutex& FrontEndLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<AspiFrontEnd>& FrontEndSlot() {
  static std::shared_ptr<AspiFrontEnd> frontEnd;
  return frontEnd;
}

// What answers while no front end is installed: a library that sees no adapter.
AspiFrontEnd& EmptyFrontEnd() {
  static AspiFrontEnd empty{VirtualBus{}};
  return empty;
}

// Entry points are handed around as the platform's untyped symbol addresses.
template <typename Fn>
void* SymbolOf(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

static_assert(
    std::is_same_v<decltype(&ProcessGetASPI32SupportInfo), disc::aspi::GetASPI32SupportInfoFn>);
static_assert(std::is_same_v<decltype(&ProcessSendASPI32Command), disc::aspi::SendASPI32CommandFn>);

}  // namespace

void SetProcessAspiFrontEnd(std::shared_ptr<AspiFrontEnd> frontEnd) {
  std::lock_guard guard(FrontEndLock());
  FrontEndSlot() = std::move(frontEnd);
}

std::shared_ptr<AspiFrontEnd> ProcessAspiFrontEnd() {
  std::lock_guard guard(FrontEndLock());
  return FrontEndSlot();
}

// These are a library's entry points: nothing thrown inside (running out of memory, most likely)
// may reach the caller, who has no way to catch it.
uint32_t ProcessGetASPI32SupportInfo() {
  try {
    // Held for the call, so that a front end replaced meanwhile stays alive until it returns.
    const auto frontEnd = ProcessAspiFrontEnd();
    return frontEnd ? frontEnd->GetASPI32SupportInfo() : EmptyFrontEnd().GetASPI32SupportInfo();
  } catch (...) {
    return uint32_t{disc::aspi::SS_NO_ADAPTERS} << 8;
  }
}

uint32_t ProcessSendASPI32Command(void* requestBlock) {
  try {
    const auto frontEnd = ProcessAspiFrontEnd();
    return frontEnd ? frontEnd->SendASPI32Command(requestBlock)
                    : EmptyFrontEnd().SendASPI32Command(requestBlock);
  } catch (...) {
    // The request ends in error rather than staying pending: no completion will ever come.
    if (requestBlock != nullptr)
      static_cast<disc::aspi::SRB_Header*>(requestBlock)->SRB_Status = disc::aspi::SS_ERR;
    return disc::aspi::SS_ERR;
  }
}

void RegisterAspiProvider(platform::InProcessLibraries& libraries, AspiProviderEntries entries) {
  platform::InProcessLibraries::Symbols symbols;
  if (entries != AspiProviderEntries::SendCommandOnly) {
    symbols["GetASPI32SupportInfo"] = SymbolOf(&ProcessGetASPI32SupportInfo);
  }
  if (entries != AspiProviderEntries::SupportInfoOnly) {
    symbols["SendASPI32Command"] = SymbolOf(&ProcessSendASPI32Command);
  }
  libraries.Register(kAspiLibraryName, std::move(symbols));
}

}  // namespace sim
