#pragma once
// The closing signature that boot sectors and partition-table sectors share.
#include <cstdint>

#include "main/Array.h"
#include "storage/Sector.h"

namespace ondisk {

inline constexpr uint32_t kSignatureOffset = 510;
inline constexpr uint16_t kSectorSignature = 0xAA55;

// True for a whole sector that ends with the 0x55 0xAA signature. A short
// buffer is never a sector, so every test can start here without bounds worries.
inline bool hasSectorSignature(ConstArray sector) {
  return sector.size() >= kSectorSize && sector.u16(kSignatureOffset) == kSectorSignature;
}

}  // namespace ondisk
