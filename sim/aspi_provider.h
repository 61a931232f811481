#pragma once
// The process-wide ASPI front end and the entry points that reach it: what the virtual drive's
// WNASPI32.DLL exports, and what the in-process provider "WNASPI32.DLL" offers to the platform's
// library registry where there is no such library to load.
#include <cstdint>
#include <memory>

#include "platform/libraries.h"
#include "sim/aspi_front_end.h"

namespace sim {

// The front end the entry points below forward to; nullptr (the start) answers like a library
// without adapters.
void SetProcessAspiFrontEnd(std::shared_ptr<AspiFrontEnd> frontEnd);
std::shared_ptr<AspiFrontEnd> ProcessAspiFrontEnd();

// Plain entry points with the signatures of disc::aspi::GetASPI32SupportInfoFn and
// disc::aspi::SendASPI32CommandFn.
uint32_t ProcessGetASPI32SupportInfo();
uint32_t ProcessSendASPI32Command(void* requestBlock);

constexpr const char* kAspiLibraryName = "WNASPI32.DLL";

// Which entry points a provider offers: both, or one of them for the loader's tests of an
// incomplete library.
enum class AspiProviderEntries { Both, SupportInfoOnly, SendCommandOnly };

// Registers the process entry points under "WNASPI32.DLL" as "GetASPI32SupportInfo" and
// "SendASPI32Command", and nothing else: the optional names a loader may look up are absent.
void RegisterAspiProvider(platform::InProcessLibraries& libraries,
                          AspiProviderEntries entries = AspiProviderEntries::Both);

}  // namespace sim
