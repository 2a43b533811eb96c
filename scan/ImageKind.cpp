/*
 * Reads sector 0: an empty image, an unreadable first sector or one that decodes as no boot sector
 * counts as a whole disk.
 */
#include "scan/ImageKind.h"

#include <vector>

#include "scan/BootParams.h"
#include "storage/Driver.h"

bool imageHoldsWholeDisk(const Driver& driver) {
  std::vector<uint8_t> sector(driver.sectorSize());
  if (driver.sectorCount() == 0 || !driver.readSectors(0, 1, sector.data())) return true;
  return !decodeBoot(ConstArray(sector.data(), static_cast<uint32_t>(sector.size()))).has_value();
}
