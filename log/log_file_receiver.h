#pragma once
// Whoever writes lines of its own into the diagnostic log's file (the disc layer, in Extended
// mode). The log hands the open file over and withdraws it before the file is closed, so that
// nothing ever writes through a closed (and possibly reused) handle.
#include "platform/files.h"

namespace logging {

class LogFileReceiver {
 public:
  virtual ~LogFileReceiver() = default;
  // The file to write to; kNoFile withdraws it.
  virtual void SetLayerLogFile(platform::FileHandle file) = 0;
};

}  // namespace logging
