#pragma once
// Rules of the POSIX pass-through that can be checked without a drive.
#include <cstdint>

namespace platform::posix {

enum class TransferDirection : uint8_t { None, FromDevice, ToDevice };

// The direction SG_IO is given for a pass-through request. A request that leaves the direction
// unspecified still moves its data one way, and SG_IO moves it only the way it is told: the
// command decides then, so that the parameter list of a MODE SELECT reaches the drive instead of
// being overwritten by a read.
TransferDirection SgDirectionFor(uint8_t dataIn, uint32_t transferLength, const uint8_t* cdb,
                                 uint8_t cdbLength);

}  // namespace platform::posix
