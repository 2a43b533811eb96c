/*
 * Derives a disk geometry, from driver properties with fixed defaults or from plain numbers,
 * keeping only whole cylinders, and converts between LBA and CHS addresses under that geometry.
 */
#include "ondisk/mbr/Geometry.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "storage/Driver.h"

namespace {

// Falls back on a missing value, trailing characters, a leading minus (which strtoull would wrap
// to a huge number), a range error or a value over 32 bits, so "12x" and "-1" both give the
// fallback.
uint32_t numberProperty(const Driver& driver, const char* key, uint32_t fallback) {
  std::string text = driver.properties().get(key);
  if (text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-' || value > std::numeric_limits<uint32_t>::max()) return fallback;
  return static_cast<uint32_t>(value);
}

}  // namespace

DiskGeometry makeGeometry(uint64_t totalSectors, uint32_t heads, uint32_t sectors, uint32_t sectorSize) {
  DiskGeometry g;
  g.heads = heads;
  g.sectors = sectors;
  g.sectorSize = sectorSize;
  uint64_t cylinderSize = uint64_t{heads} * sectors;
  // Only whole cylinders count: 1,000,000 sectors at 255 × 63 = 16065 per cylinder gives 62
  // cylinders and 996,030 sectors; zero heads or sectors gives 0 instead of dividing by zero.
  g.cylinders = cylinderSize == 0 ? 0 : totalSectors / cylinderSize;
  g.cylinderSectors = g.cylinders * cylinderSize;
  return g;
}

DiskGeometry geometryFromDriver(const Driver& driver, bool repair) {
  uint32_t sectors = numberProperty(driver, repair ? "REPAIR_SECTORS" : "SECTORS", ondisk::kDefaultTrackSectors);
  uint32_t heads = numberProperty(driver, repair ? "REPAIR_HEADS" : "HEADS", ondisk::kDefaultHeads);
  return makeGeometry(driver.sectorCount(), heads, sectors, static_cast<uint32_t>(driver.sectorSize()));
}

std::optional<ChsAddress> lbaToChs(uint64_t lba, const DiskGeometry& geometry) {
  if (geometry.heads == 0 || geometry.sectors == 0) return std::nullopt;
  ChsAddress chs;
  // With 255 heads and 63 sectors, LBA 16128 gives cylinder 1, head 256 mod 255 = 1 and sector 0 +
  // 1 = 1, and chsToLba(1, 1, 1) gives 16128 back.
  chs.cylinder = lba / (uint64_t{geometry.heads} * geometry.sectors);
  chs.head = static_cast<uint32_t>((lba / geometry.sectors) % geometry.heads);
  chs.sector = static_cast<uint32_t>(lba % geometry.sectors + 1);
  return chs;
}

uint64_t chsToLba(uint64_t c, uint32_t h, uint32_t s, const DiskGeometry& geometry) {
  return (c * geometry.heads + h) * geometry.sectors + s - 1;
}
