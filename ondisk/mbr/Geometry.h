#pragma once
// Disk geometry and cylinder/head/sector addresses, used where partition
// entries are written or sectors are shown with their CHS position.
#include <cstdint>
#include <optional>

class Driver;

struct DiskGeometry {
  uint64_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectors = 0;  // per track
  uint32_t sectorSize = 0;
  uint64_t cylinderSectors = 0;  // cylinders x heads x sectors
  bool operator==(const DiskGeometry&) const = default;
};

struct ChsAddress {
  uint64_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;  // 1-based
  bool operator==(const ChsAddress&) const = default;
};

namespace ondisk {
inline constexpr uint32_t kDefaultTrackSectors = 63;
inline constexpr uint32_t kDefaultHeads = 255;
}  // namespace ondisk

// From the driver properties "SECTORS"/"HEADS", or "REPAIR_SECTORS"/"REPAIR_HEADS"
// when repair is set (the geometry for writing rebuilt structures); 63 and 255
// when a property is missing or not a number.
DiskGeometry geometryFromDriver(const Driver& driver, bool repair);
// Same rule over plain numbers, for callers that already hold them.
DiskGeometry makeGeometry(uint64_t totalSectors, uint32_t heads, uint32_t sectors, uint32_t sectorSize);

// Empty for a geometry without heads or sectors, which has no CHS addresses.
std::optional<ChsAddress> lbaToChs(uint64_t lba, const DiskGeometry& geometry);
// (c x heads + h) x sectors + s - 1; s is 1-based.
uint64_t chsToLba(uint64_t c, uint32_t h, uint32_t s, const DiskGeometry& geometry);
