#pragma once
// A reader that fails every read touching chosen sectors of an inner reader.
// It lets read-error paths be exercised without failing hardware. The map file
// holds one "LBA" or "LBA+COUNT" per line ('#' starts a comment).
#include <cstdint>
#include <map>
#include <string>

#include "storage/Reader.h"
#include "storage/Sector.h"

namespace dt {

class ReaderFaulty : public Reader {
 public:
  ReaderFaulty(ReaderPtr inner, uint64_t sectorSize = kSectorSize);
  void failSectors(uint64_t lba, uint64_t count = 1);
  // Adds the ranges of a map file; false when it cannot be read or a line is not a range.
  bool loadMap(const std::string& path);
  bool isBad(uint64_t lba) const;
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  uint64_t readCalls() const { return readCalls_; }

 private:
  ReaderPtr inner_;
  uint64_t sectorSize_;
  std::map<uint64_t, uint64_t> bad_;  // first LBA -> count
  uint64_t readCalls_ = 0;
};

}  // namespace dt
