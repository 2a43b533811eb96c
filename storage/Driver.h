#pragma once
// An opened Source: a reader presenting 512-byte sectors, the facts its
// opening established, and the geometry hints ("HEADS", "SECTORS", ...) a
// caller may give it.
#include <cstdint>
#include <limits>
#include <memory>

#include "storage/Attributes.h"
#include "storage/Reader.h"
#include "storage/Sector.h"
#include "storage/SourceFacts.h"

class Driver {
 public:
  // deviceSectorSize: the logical block size of the device behind the reader
  // (4096 on some disks). It is only told, never used to address: readers
  // present kSectorSize-byte sectors whatever the device's own size.
  // Throws InternalError "Driver(12)" without a reader, "Driver(13)" for sector size 0.
  explicit Driver(dt::ReaderPtr reader, uint64_t deviceSectorSize = kSectorSize);

  const dt::ReaderPtr& reader() const { return reader_; }
  // Always kSectorSize; every LBA above storage counts in these sectors.
  uint64_t sectorSize() const { return kSectorSize; }
  uint64_t deviceSectorSize() const { return deviceSectorSize_; }
  uint64_t sectorCount() const { return reader_->size() / kSectorSize; }
  SourceFacts& facts() { return facts_; }
  const SourceFacts& facts() const { return facts_; }
  // Geometry hints by name; none are set unless a caller sets them.
  Attributes& properties() { return properties_; }
  const Attributes& properties() const { return properties_; }

  // False for sectors that do not exist, also when their byte offset would
  // not fit in 64 bits (a damaged field must never wrap round to sector 0).
  bool readSectors(Lba lba, uint64_t count, void* buffer) const {
    constexpr uint64_t kMaxSectors = std::numeric_limits<uint64_t>::max() / kSectorSize;
    if (lba > kMaxSectors || count > kMaxSectors - lba) return false;
    return reader_->read(lba * kSectorSize, buffer, count * kSectorSize);
  }

 private:
  dt::ReaderPtr reader_;
  uint64_t deviceSectorSize_;
  SourceFacts facts_;
  Attributes properties_;
};

using DriverPtr = std::shared_ptr<Driver>;
