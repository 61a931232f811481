#pragma once
// The CDDB client as a control uses it: finding candidate entries for the disc in a drive,
// online or in cdplayer.ini, and reading one of them. The settings and the identifier ring are
// the process's (CddbState); the client only names what it works through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cddb/cddb_types.h"
#include "disc/disc_access.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/sockets.h"

namespace cddb {

enum class CddbSource { Local = 0, Online = 1 };

// Working buffers of a query.
constexpr size_t kRequestBodyBytes = 1024;
constexpr size_t kQueryResponseBytes = 2048;
// A status line, and each match line of a 211 answer, is read with room for 79 characters.
constexpr size_t kQueryLineRoom = 81;
// An inexact answer is read no further than this many lines after its status line.
constexpr int kMaxInexactLines = 100;

class CddbClient {
 public:
  // `clock` measures each exchange against the time-out.
  CddbClient(CddbState& state, disc::DiscAccess& disc, platform::Sockets& sockets,
             platform::Profile& profile, platform::Clock& clock = platform::SystemClock())
      : state_(state), disc_(disc), sockets_(sockets), profile_(profile), clock_(clock) {}

  void SetOption(CddbOption which, const std::string& text) {
    CddbSetOption(state_.settings, which, text);
  }
  void SetOption(CddbOption which, int32_t value) { CddbSetOption(state_.settings, which, value); }
  const CddbSettings& Settings() const { return state_.settings; }

  // Fills `list` (zeroed first) with up to 5 candidates; its count is 0 when there are none.
  // Fails only when the working buffers cannot be had. `timeOutMs` becomes the setting for this
  // query and the read after it.
  bool Query(disc::CdHandle handle, CddbMatchList& list, CddbSource source, int32_t timeOutMs);

  // The entry text of one candidate into `out` (zero-terminated, at most capacity - 1 bytes):
  // from cdplayer.ini for a "cdplayerini" match, else from the server, whose entry is then
  // written back into cdplayer.ini when the setting says so.
  bool Read(CddbMatch& match, char* out, size_t capacity);

 private:
  int ParseQueryAnswer(const char* response, CddbMatchList& list);

  CddbState& state_;
  disc::DiscAccess& disc_;
  platform::Sockets& sockets_;
  platform::Profile& profile_;
  platform::Clock& clock_;
};

}  // namespace cddb
