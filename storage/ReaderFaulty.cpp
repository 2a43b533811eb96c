/*
 * Wraps an inner reader and fails any read whose sector span touches a range in bad_, which
 * failSectors and loadMap fill. Every other read goes to the inner reader unchanged, and readCalls
 * counts every call, failed ones included.
 */
#include "storage/ReaderFaulty.h"

#include <cstdlib>
#include <fstream>

#include "main/DebugLog.h"
#include "main/Text.h"

namespace dt {

ReaderFaulty::ReaderFaulty(ReaderPtr inner, uint64_t sectorSize) : inner_(std::move(inner)), sectorSize_(sectorSize) {
  setSize(inner_ ? inner_->size() : 0);
  if (sectorSize_ == 0) sectorSize_ = kSectorSize;
}

void ReaderFaulty::failSectors(uint64_t lba, uint64_t count) {
  // A second range with the same first LBA replaces the earlier count.
  if (count) bad_[lba] = count;
}

bool ReaderFaulty::loadMap(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line.substr(0, line.find('#')), " \t\r");
    if (line.empty()) continue;
    char* end = nullptr;
    uint64_t lba = std::strtoull(line.c_str(), &end, 10);
    if (end == line.c_str()) return false;
    uint64_t count = 1;
    if (*end == '+') {
      const char* start = end + 1;
      count = std::strtoull(start, &end, 10);
      if (end == start) return false;
    }
    // Anything left after the number, even the space in "100 8", fails the map, and the ranges
    // from earlier lines stay added.
    if (*end != '\0') return false;
    failSectors(lba, count);
  }
  return true;
}

bool ReaderFaulty::isBad(uint64_t lba) const {
  for (const auto& [start, count] : bad_) {
    if (start > lba) break;
    if (lba < start + count) return true;
  }
  return false;
}

bool ReaderFaulty::read(uint64_t offset, void* buffer, uint64_t length) {
  ++readCalls_;
  if (!inner_) return false;
  if (length) {
    // With 512-byte sectors, offset 1000 and length 100 span sectors 1 to 2.
    uint64_t first = offset / sectorSize_;
    uint64_t last = (offset + length - 1) / sectorSize_;
    // Maps are a handful of ranges; a plain walk stays right even when they overlap.
    for (const auto& [start, count] : bad_) {
      // bad_ is ordered by first LBA, so the walk stops at the first range that starts past the
      // span.
      if (start > last) break;
      if (start + count > first) {
        DebugLog() << "ReaderFaulty(46): " << offset << " " << length << "\n";
        return false;
      }
    }
  }
  return inner_->read(offset, buffer, length);
}

}  // namespace dt
