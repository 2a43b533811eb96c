#include "scan/SectorsCollector.h"

#include <cstring>
#include <stdexcept>

#include "main/Errors.h"

SectorsCollector::SectorsCollector(uint32_t windowSectors, uint32_t lookahead)
    : windowSectors_(windowSectors), lookahead_(lookahead) {
  if (windowSectors_ == 0) throw InternalError("SectorsCollector(14)");
  buffer_.resize(static_cast<size_t>(windowSectors_ + lookahead_) * kSectorSize);
}

void SectorsCollector::collectorAdd(uint64_t lba, uint32_t count) {
  if (count > windowSectors_) throw InternalError("SectorsCollector(21)");
  size_t index;
  uint64_t at;
  uint32_t available;
  if (held_ && lba == firstLba_ + held_ && flushedHeld_ == 0) {
    index = 0;
    at = firstLba_;
    available = held_ + count;
  } else {
    // Not a continuation: the held sectors will never get their lookahead, so
    // they are processed now with what they have.
    if (flushedHeld_ < held_) collectorFlush();
    index = held_;
    at = lba;
    available = count;
  }
  while (available > lookahead_) {
    processSector(buffer_.data() + index * kSectorSize, at, available);
    ++index;
    ++at;
    --available;
  }
  // Keep the unprocessed tail at the start of the buffer for the next chunk.
  std::memmove(buffer_.data(), buffer_.data() + index * kSectorSize, static_cast<size_t>(available) * kSectorSize);
  firstLba_ = at;
  held_ = available;
  flushedHeld_ = 0;
}

void SectorsCollector::collectorFlush() {
  for (uint32_t i = flushedHeld_; i < held_; ++i)
    processSector(buffer_.data() + static_cast<size_t>(i) * kSectorSize, firstLba_ + i, held_ - i);
  flushedHeld_ = held_;
}
