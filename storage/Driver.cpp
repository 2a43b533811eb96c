/*
 * Builds a Driver, refusing a missing reader or a device sector size of 0.
 */
#include "storage/Driver.h"

#include "main/Errors.h"

Driver::Driver(dt::ReaderPtr reader, uint64_t deviceSectorSize)
    : reader_(std::move(reader)), deviceSectorSize_(deviceSectorSize) {
  if (!reader_) throw InternalError("Driver(12)");
  if (deviceSectorSize_ == 0) throw InternalError("Driver(13)");
}
