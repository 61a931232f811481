#pragma once
// What the grab engine asks of the control that runs it: the drive access it keeps (the handle,
// its health check and reload), the cancellation it is told about, and the events and error
// codes it turns the engine's news into. The engine never fires an event or stores an error
// code itself.
#include <cstdint>

#include "disc/disc_types.h"

namespace grab {

class GrabHost {
 public:
  virtual ~GrabHost() = default;

  // The handle every read goes through; it changes when the drive access is reloaded.
  virtual disc::CdHandle Handle() = 0;
  virtual void CheckScsiManager() = 0;
  virtual void ReloadScsiManager() = 0;

  // A cancellation asked for (CancelGrab, or a closing track).
  virtual bool CancelRequested() = 0;
  // The open track went away under the track reader; never true for a file grab.
  virtual bool TrackClosed() = 0;
  // The action on an unreadable block, read when a block stays unreadable: it may be changed
  // while a read runs.
  virtual int32_t ErrorAction() = 0;

  virtual void GrabRetry() = 0;
  virtual void GrabBlock(int32_t percent) = 0;
  // Stores the code and fires Error with it.
  virtual void ReportError(int32_t code) = 0;
  // Stores the code without an event.
  virtual void SetLastError(int32_t code) = 0;
};

}  // namespace grab
