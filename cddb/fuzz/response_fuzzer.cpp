// libFuzzer target: a server's answer, as any bytes, through the whole client: the exchange
// into its fixed buffers, the query's status and match lines, the read's entry text and the
// write-back of that text into cdplayer.ini.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cddb/cddb_client.h"
#include "cddb/player_ini.h"
#include "cddb/tests/cddb_test_support.h"
#include "platform/profile.h"

namespace {

// Hands out the answer as a peer would, in pieces no larger than asked for.
class AnsweringSockets final : public platform::Sockets {
 public:
  std::string answer;
  size_t at = 0;
  platform::SocketHandle OpenTcp() override {
    at = 0;
    return 1;
  }
  void SetTimeouts(platform::SocketHandle, uint32_t, uint32_t) override {}
  bool Resolve(const std::string&, uint32_t* address) override {
    *address = 0x0100007F;
    return true;
  }
  bool Connect(platform::SocketHandle, uint32_t, uint16_t) override { return true; }
  int Send(platform::SocketHandle, const void*, size_t count) override {
    return static_cast<int>(count);
  }
  int Receive(platform::SocketHandle, void* bytes, size_t count) override {
    const size_t n = std::min(count, answer.size() - at);
    std::memcpy(bytes, answer.data() + at, n);
    at += n;
    return static_cast<int>(n);
  }
  void Close(platform::SocketHandle) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the read's capacity, so that answers meet buffers of every size.
  if (size < 1) return 0;
  const size_t capacity = 1 + data[0] * 12;
  AnsweringSockets sockets;
  sockets.answer.assign(reinterpret_cast<const char*>(data + 1), size - 1);

  cddb::testing::FakeTocDisc disc;
  disc.toc = cddb::testing::MsfToc({{150}, {13500}, {20000, true}}, 22500);
  platform::MemoryProfile profile;
  cddb::CddbState state;
  cddb::CddbClient client(state, disc, sockets, profile);
  client.SetOption(cddb::CddbOption::WriteBack, 1);

  cddb::CddbMatchList list;
  client.Query(cddb::testing::FakeTocDisc::kHandle, list, cddb::CddbSource::Online, 0);
  if (list.count < 0 || list.count > cddb::kMaxMatches) __builtin_trap();
  for (int i = 0; i < list.count; ++i) {
    const cddb::CddbMatch& m = list.matches[static_cast<size_t>(i)];
    if (std::strlen(m.category) > 11 || std::strlen(m.discId) > 8 || std::strlen(m.artist) > 80 ||
        std::strlen(m.title) > 79) {
      __builtin_trap();
    }
  }

  // The read of the first match, or of one the answer never named.
  cddb::CddbMatch match = list.count > 0 ? list.matches[0] : cddb::CddbMatch{};
  if (list.count == 0) std::strcpy(match.category, "rock");
  std::string out(capacity + 1, '#');
  if (client.Read(match, out.data(), capacity)) {
    if (std::strlen(out.c_str()) >= capacity) __builtin_trap();
  }
  if (out[capacity] != '#') __builtin_trap();
  // Whatever was written back is a file that reads again without a broken line.
  const std::string file = profile.Contents(cddb::kPlayerIniFile);
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && (i + 1 >= file.size() || file[i + 1] != '\n')) __builtin_trap();
    if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) __builtin_trap();
  }
  return 0;
}
