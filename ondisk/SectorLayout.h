#pragma once
// Facts every on-disk anchor shares: the sector size the analysis assumes and
// the closing signature of boot sectors and partition-table sectors.
#include <cstdint>

#include "main/Array.h"

namespace scan {

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kSignatureOffset = 510;
inline constexpr uint16_t kSectorSignature = 0xAA55;

// True for a whole sector that ends with the 0x55 0xAA signature. A short
// buffer is never a sector, so every test can start here without bounds worries.
inline bool hasSectorSignature(ConstArray sector) {
  return sector.size() >= kSectorSize && sector.u16(kSignatureOffset) == kSectorSignature;
}

}  // namespace scan
