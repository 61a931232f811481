#pragma once
// `ripvane verify`: existing rips checked against AccurateRip without a drive. From a CUE sheet
// this program wrote (the disc's ids are in it) or from WAV files in disc order (the ids are
// worked out from their lengths and --pregap), each file's checksums are computed in one pass
// and compared with the disc's entry; the lines are those of `rip`.
#include <cstdio>

#include "tools/ripvane/commands.h"

namespace ripvane {

int VerifyRips(const VerifyOptions& options, std::FILE* out, std::FILE* err, HostServices services);

}  // namespace ripvane
