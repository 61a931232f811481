/*
 * Offers no real drive: the system's CD audio is the NoCdAudio device.
 */
#include "platform/cd_audio.h"

namespace platform {

CdAudio& SystemCdAudio() { return NoCdAudio(); }

}  // namespace platform
