#include "storage/Driver.h"

#include <stdexcept>

Driver::Driver(dt::ReaderPtr reader, uint64_t sectorSize) : reader_(std::move(reader)), sectorSize_(sectorSize) {
  if (!reader_) throw std::runtime_error("Driver(12)");
  if (sectorSize_ == 0) throw std::runtime_error("Driver(13)");
}
