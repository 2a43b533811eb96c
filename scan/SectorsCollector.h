#pragma once
// A sliding window over the sectors a scan reads. Each sector is processed
// only once `lookahead` sectors follow it in memory, so a test that looks past
// the sector (a multi-sector NTFS record, a file header) never needs a second read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/Sector.h"

class SectorsCollector {
 public:
  // Sectors are kSectorSize bytes, as storage presents them.
  SectorsCollector(uint32_t windowSectors, uint32_t lookahead);
  virtual ~SectorsCollector() = default;
  SectorsCollector(const SectorsCollector&) = delete;
  SectorsCollector& operator=(const SectorsCollector&) = delete;

  // Where the next read must place its sectors (after the held ones), and how
  // many bytes fit there.
  uint8_t* writePointer() { return buffer_.data() + static_cast<size_t>(held_) * kSectorSize; }
  size_t writeCapacity() const { return buffer_.size() - static_cast<size_t>(held_) * kSectorSize; }
  // count sectors starting at lba have been placed at writePointer().
  void collectorAdd(uint64_t lba, uint32_t count);
  // Processes every held sector with what remains after it.
  void collectorFlush();

  uint32_t windowSectors() const { return windowSectors_; }

 protected:
  // remaining: sectors available from this one to the end of the held data, itself included.
  virtual void processSector(const uint8_t* sector, uint64_t lba, uint32_t remaining) = 0;

 private:
  uint32_t windowSectors_;
  uint32_t lookahead_;
  std::vector<uint8_t> buffer_;
  uint64_t firstLba_ = 0;
  uint32_t held_ = 0;
  uint32_t flushedHeld_ = 0;  // held sectors already processed by a flush
};
