#pragma once
// Small helpers for the engine's tests: send a command block, look at the sense, a drive with a
// disc in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/virtual_clock.h"
#include "sim/text_files.h"
#include "sim/virtual_drive.h"

namespace sim::testing {

struct Answer {
  ScsiOutcome outcome;
  std::vector<uint8_t> data;  // the whole buffer offered
  uint8_t Key() const { return outcome.sense[2] & 0x0F; }
  uint8_t Asc() const { return outcome.sense[12]; }
  uint8_t Ascq() const { return outcome.sense[13]; }
  bool Good() const { return outcome.completes && outcome.status == kStatusGood; }
  std::string Sense() const;  // "05/20/00"
};

// A data-in (or no-data when bufferLength is 0) command.
Answer Send(ScsiTarget& target, std::initializer_list<uint8_t> cdb, uint32_t bufferLength = 0,
            uint8_t srbFlags = 0x48);
Answer SendIn(ScsiTarget& target, const std::vector<uint8_t>& cdb, uint32_t bufferLength,
              uint8_t srbFlags = 0x48);
// A data-out command (MODE SELECT).
Answer SendOut(ScsiTarget& target, std::initializer_list<uint8_t> cdb, std::vector<uint8_t> data,
               uint8_t srbFlags = 0x40);

// READ CD of `count` sectors with the given flag byte, and the vendor and READ(10) reads.
std::vector<uint8_t> ReadCdCdb(uint32_t lba, uint32_t count, uint8_t flags = 0xF0);
std::vector<uint8_t> Read10Cdb(uint32_t lba, uint32_t count, uint8_t lun = 0);
std::vector<uint8_t> ReadD4Cdb(uint32_t lba, uint32_t count);
std::vector<uint8_t> ReadD8Cdb(uint32_t lba, uint32_t count);

// Clears the unit attention a fresh disc raises, so that a test sees only its own answers.
void ClearAttention(ScsiTarget& target);

// TEST UNIT READY; READ CD of whole sectors into a buffer that holds them; the lead-out READ TOC
// reports.
Answer Tur(ScsiTarget& target);
Answer ReadCd(ScsiTarget& target, uint32_t lba, uint32_t count = 1);
uint32_t TocLeadOut(ScsiTarget& target);

// The raw 2352 bytes of a sector as the disc model holds them.
std::vector<uint8_t> Raw(const Disc& disc, uint32_t lba);

// A drive on a virtual clock with `disc` in it since power-on.
class DriveTest : public ::testing::Test {
 protected:
  explicit DriveTest(std::shared_ptr<const Disc> inserted) : disc(std::move(inserted)) {
    drive.LoadAtPowerOn(disc);
  }
  platform::VirtualClock clock;
  std::shared_ptr<const Disc> disc;
  VirtualDrive drive{Personality{}, clock};
};

// A fresh folder under the temporary directory, removed with the object. Names are UTF-8; what
// is returned is the UTF-8 path of the file written.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string Utf8() const { return Utf8FromPath(path_); }
  std::string Write(const std::string& name, const std::string& content) const;
  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& content) const;
  // A file of `size` bytes that takes no room on the disk (it has no data, only a length).
  std::string Sparse(const std::string& name, uint64_t size) const;

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace sim::testing
