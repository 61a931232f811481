/*
 * Builds command blocks, runs them on a ScsiTarget and returns the outcome beside the buffer, so a
 * test can look at both. Commands that read, or carry no data, end up in SendIn; SendOut serves
 * those that send data. The CDB builders write multi-byte numbers big-endian and leave the buffer
 * size to the caller. TempDir gives file tests a folder that lasts as long as the object.
 */
#include "sim/tests/engine_support.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "mmc/mmc.h"

namespace sim::testing {

std::string Answer::Sense() const {
  char b[16];
  std::snprintf(b, sizeof b, "%02X/%02X/%02X", Key(), Asc(), Ascq());
  return b;
}

Answer SendIn(ScsiTarget& target, const std::vector<uint8_t>& cdb, uint32_t bufferLength,
              uint8_t srbFlags) {
  Answer a;
  // Zeroed and never cut to the transferred length, so bytes the target leaves alone read as 0.
  a.data.assign(bufferLength, 0);
  ScsiCommand c;
  c.cdb = cdb.data();
  c.cdbLength = static_cast<uint8_t>(cdb.size());
  c.srbFlags = srbFlags;
  // Length 0 means no data phase at all: direction None and a null pointer.
  c.direction = bufferLength ? DataDirection::In : DataDirection::None;
  c.data = bufferLength ? a.data.data() : nullptr;
  c.dataLength = bufferLength;
  a.outcome = target.Execute(c);
  return a;
}

Answer Send(ScsiTarget& target, std::initializer_list<uint8_t> cdb, uint32_t bufferLength,
            uint8_t srbFlags) {
  return SendIn(target, std::vector<uint8_t>(cdb), bufferLength, srbFlags);
}

Answer SendOut(ScsiTarget& target, std::initializer_list<uint8_t> cdb, std::vector<uint8_t> data,
               uint8_t srbFlags) {
  Answer a;
  // The command only points at its CDB, so this copy has to outlive Execute.
  std::vector<uint8_t> block(cdb);
  a.data = std::move(data);
  ScsiCommand c;
  c.cdb = block.data();
  c.cdbLength = static_cast<uint8_t>(block.size());
  c.srbFlags = srbFlags;
  c.direction = DataDirection::Out;
  c.data = a.data.data();
  c.dataLength = static_cast<uint32_t>(a.data.size());
  a.outcome = target.Execute(c);
  return a;
}

// Needs a block of at least 6 bytes; LBA 625 (0x271) becomes 00 00 02 71 in bytes 2 to 5.
static std::vector<uint8_t> WithLba(std::vector<uint8_t> cdb, uint32_t lba) {
  cdb[2] = static_cast<uint8_t>(lba >> 24);
  cdb[3] = static_cast<uint8_t>(lba >> 16);
  cdb[4] = static_cast<uint8_t>(lba >> 8);
  cdb[5] = static_cast<uint8_t>(lba);
  return cdb;
}

std::vector<uint8_t> ReadCdCdb(uint32_t lba, uint32_t count, uint8_t flags) {
  // Byte 10, the sub-channel selection, stays 0; a test that wants sub-channel data sets it
  // afterwards.
  auto c = WithLba({mmc::kReadCd, 0, 0, 0, 0, 0, 0, 0, 0, flags, 0, 0}, lba);
  c[6] = static_cast<uint8_t>(count >> 16);
  c[7] = static_cast<uint8_t>(count >> 8);
  c[8] = static_cast<uint8_t>(count);
  return c;
}
std::vector<uint8_t> Read10Cdb(uint32_t lba, uint32_t count, uint8_t lun) {
  // The LUN sits in the top three bits of byte 1, so LUN 1 gives 0x20.
  auto c = WithLba({0x28, static_cast<uint8_t>(lun << 5), 0, 0, 0, 0, 0, 0, 0, 0}, lba);
  c[7] = static_cast<uint8_t>(count >> 8);
  c[8] = static_cast<uint8_t>(count);
  return c;
}
std::vector<uint8_t> ReadD4Cdb(uint32_t lba, uint32_t count) {
  auto c = WithLba({mmc::kVendorReadD4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, lba);
  // Only the low byte of the count is sent, so 255 sectors is the most one block can ask for.
  c[8] = static_cast<uint8_t>(count);
  return c;
}
std::vector<uint8_t> ReadD8Cdb(uint32_t lba, uint32_t count) {
  auto c = WithLba({mmc::kVendorReadD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, lba);
  c[9] = static_cast<uint8_t>(count);
  return c;
}

Answer Tur(ScsiTarget& target) { return Send(target, {0x00, 0, 0, 0, 0, 0}); }

void ClearAttention(ScsiTarget& target) { Tur(target); }

Answer ReadCd(ScsiTarget& target, uint32_t lba, uint32_t count) {
  return SendIn(target, ReadCdCdb(lba, count), count * kSectorBytes);
}

uint32_t TocLeadOut(ScsiTarget& target) {
  // Track 0xAA is the lead-out. The 12 bytes are a 4-byte header and one 8-byte descriptor, whose
  // last four bytes hold the address.
  const Answer a = Send(target, {mmc::kReadToc, 0, 0, 0, 0, 0, 0xAA, 0, 12, 0}, 12);
  return (uint32_t{a.data[8]} << 24) | (uint32_t{a.data[9]} << 16) | (uint32_t{a.data[10]} << 8) |
         a.data[11];
}

std::vector<uint8_t> Raw(const Disc& disc, uint32_t lba) {
  std::vector<uint8_t> s(kSectorBytes);
  disc.ReadRaw(lba, s.data());
  return s;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("ripvane-sim-" + std::to_string(std::random_device{}()) + "-" +
                    std::to_string(counter++));
    // False means the name is already taken, so the loop draws another; other failures throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  const auto p = path_ / PathFromUtf8(name);
  // Binary mode keeps line ends as given, and the temporary stream closes with this statement,
  // before the path is handed out.
  std::ofstream(p, std::ios::binary) << content;
  return Utf8FromPath(p);
}

std::string TempDir::WriteBytes(const std::string& name,
                                const std::vector<uint8_t>& content) const {
  const auto p = path_ / PathFromUtf8(name);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()),
             static_cast<std::streamsize>(content.size()));
  return Utf8FromPath(p);
}

std::string TempDir::Sparse(const std::string& name, uint64_t size) const {
  const auto p = path_ / PathFromUtf8(name);
  // resize_file needs an existing file, so an empty one is created first.
  std::ofstream(p, std::ios::binary).flush();
  std::filesystem::resize_file(p, size);
  return Utf8FromPath(p);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace sim::testing
