#pragma once
// What the grab engine asks of the control that runs it: the drive access it keeps (the handle,
// its health check and reload), the cancellation it is told about, and the events and error
// codes it turns the engine's news into. The engine speaks its own words (failures, responses
// to an unreadable block, seek origins); the host maps them to the contract's codes at the
// moment it is told, so events keep their order. The engine never fires an event or stores an
// error code itself.
#include <cstdint>

#include "disc/disc_types.h"

namespace grab {

// What to do with a block that stayed unreadable: end the read, put zeros in its place, leave
// it out, or nothing the engine knows (which ends the read as a fault of its own).
enum class ErrorResponse : uint8_t { Stop, Zeros, Skip, Unknown };

// What went wrong in a read, as the engine tells its host.
enum class GrabFailure : uint8_t {
  None,             // the read goes on: any earlier failure is forgotten
  Stopped,          // an unreadable block ended the read, as the response asked
  UnknownResponse,  // an unreadable block met a response the engine does not know
  WriteFailed,      // the grabbed bytes could not be written
};

// Where a seek counts from.
enum class SeekOrigin : uint8_t { Begin, End, Current };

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
  // The response to an unreadable block, asked when a block stays unreadable: the setting
  // behind it may be changed while a read runs.
  virtual ErrorResponse ResponseToUnreadable() = 0;

  virtual void GrabRetry() = 0;
  virtual void GrabBlock(int32_t percent) = 0;
  // Stores the failure's code and fires Error with it.
  virtual void ReportFailure(GrabFailure failure) = 0;
  // Stores the failure's code without an event.
  virtual void SetLastFailure(GrabFailure failure) = 0;
};

}  // namespace grab
