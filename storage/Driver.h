#pragma once
// An opened Source: a reader, its sector size and the properties the scan,
// the analysis and the saved scan consult ("ID", "DESCRIPTION", ...).
#include <cstdint>
#include <memory>

#include "storage/Attributes.h"
#include "storage/Reader.h"

class Driver {
 public:
  // Throws std::runtime_error "Driver(12)" without a reader, "Driver(13)" for sector size 0.
  Driver(dt::ReaderPtr reader, uint64_t sectorSize);

  const dt::ReaderPtr& reader() const { return reader_; }
  uint64_t sectorSize() const { return sectorSize_; }
  uint64_t sectorCount() const { return reader_->size() / sectorSize_; }
  Attributes& properties() { return properties_; }
  const Attributes& properties() const { return properties_; }

  bool readSectors(uint64_t lba, uint64_t count, void* buffer) const {
    return reader_->read(lba * sectorSize_, buffer, count * sectorSize_);
  }

 private:
  dt::ReaderPtr reader_;
  uint64_t sectorSize_;
  Attributes properties_;
};

using DriverPtr = std::shared_ptr<Driver>;
