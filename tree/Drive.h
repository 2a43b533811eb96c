#pragma once
// Volume access shared by the FAT, NTFS and found-files trees: the Source's
// reader, its sector size and the scan's unreadable ranges.
#include <cstdint>
#include <vector>

#include "main/InterfaceCallback.h"
#include "scan/ScanResults.h"
#include "storage/Reader.h"

class Drive : public UsesInterfaceCallback {
 public:
  Drive(dt::ReaderPtr reader, uint64_t sectorSize, std::vector<UnreadableRange> unreadable)
      : reader_(std::move(reader)), sectorSize_(sectorSize), unreadable_(std::move(unreadable)) {}

  // Lets the user cancel, then reads; true only when every byte was read.
  bool readSectors(uint64_t lba, uint64_t count, void* buffer) {
    check();
    return reader_ && reader_->read(lba * sectorSize_, buffer, count * sectorSize_);
  }

  // Whether [lba, lba + count) intersects an unreadable range (ranges sorted by start).
  bool hasUnreadable(uint64_t lba, uint64_t count) const {
    for (const auto& range : unreadable_) {
      if (range.startLba >= lba + count) break;
      if (range.end() > lba) return true;
    }
    return false;
  }

  uint64_t sectorSize() const { return sectorSize_; }
  const dt::ReaderPtr& reader() const { return reader_; }
  const std::vector<UnreadableRange>& unreadable() const { return unreadable_; }

 private:
  dt::ReaderPtr reader_;
  uint64_t sectorSize_;
  std::vector<UnreadableRange> unreadable_;
};
