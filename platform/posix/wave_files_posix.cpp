#include "platform/direct_wave_files.h"
#include "platform/wave_files.h"

namespace platform {

// There are no multimedia file calls here: the layout is written directly.
std::unique_ptr<WaveFiles> WaveFilesOver(Files& files) {
  return std::make_unique<DirectWaveFiles>(files);
}

}  // namespace platform
