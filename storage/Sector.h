#pragma once
// The sector as every layer above storage sees it. Whatever a device's own
// logical block size, the readers present 512-byte sectors, and every sector
// address is 64-bit: disks past 2 TiB are ordinary.
#include <cstdint>

using Lba = uint64_t;

inline constexpr uint32_t kSectorSize = 512;

// The sectors that hold `bytes`, the last one perhaps partly filled.
constexpr uint64_t sectorsFor(uint64_t bytes) { return bytes / kSectorSize + (bytes % kSectorSize != 0 ? 1 : 0); }

// The largest value a 32-bit on-disk sector field can hold.
inline constexpr uint64_t kMaxSector32 = 0xFFFFFFFFull;
