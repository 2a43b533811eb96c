/*
 * Decides a FAT's variant from its cluster count or FAT size, reads and writes packed 12-, 16- and
 * 28-bit entries, and classifies entry values through classifyFatBits. isFatStartSector recognises
 * the first sector of a FAT copy by running matches for each variant. A sector matches when
 * entries 0 and 1 carry the media signature and every later entry in it is plausible: no value
 * that cannot be decoded, and no two links to the same cluster. The per-variant tables are chosen
 * by switching on FatType, and the functions share no state.
 */
#include "ondisk/fat/FatEntry.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "ondisk/SectorLayout.h"
#include "main/Errors.h"

namespace {

// These are FAT sizes in sectors for each variant. Sizes in the gaps (13 to 15 and 257 to 511),
// and a size of 0, match no variant.
constexpr uint32_t kFat12FatSectorsMax = 12;
constexpr uint32_t kFat16FatSectorsMin = 16;
constexpr uint32_t kFat16FatSectorsMax = 256;
constexpr uint32_t kFat32FatSectorsMin = 512;
constexpr uint32_t kFat32FatSectorsMax = 0x200000;

constexpr uint32_t kFat12Bits = 12;
constexpr uint32_t kFat16Bits = 16;
// A FAT32 entry takes 32 bits, but only the low 28 bits carry the value.
constexpr uint32_t kFat32Bits = 28;

// Entries 0 and 1 carry the media byte (0xF8 fixed disk, 0xF0 removable) and
// all-ones filler; the top bits of entry 1 hold volume flags and are ignored.
constexpr uint32_t kFat32Entry0Mask = 0x0FFFFFFF;
constexpr uint32_t kFat32Entry1Mask = 0x03FFFFFF;
// One little-endian read of the first four bytes puts FAT16 entry 0 in the low half and entry 1 in
// the high half, so this mask clears only entry 1's top two bits.
constexpr uint32_t kFat16SignatureMask = 0x3FFFFFFF;
constexpr uint32_t kFat12SignatureMask = 0x00FFFFFF;

uint32_t variantBits(FatType type) {
  switch (type) {
    case FatType::FAT12: return kFat12Bits;
    case FatType::FAT16: return kFat16Bits;
    case FatType::FAT32: return kFat32Bits;
    default: return 0;
  }
}

bool hasSignature(FatType type, ConstArray sector) {
  uint32_t first = sector.u32(0);
  switch (type) {
    case FatType::FAT32: {
      uint32_t entry0 = first & kFat32Entry0Mask;
      return (entry0 == 0x0FFFFFF8 || entry0 == 0x0FFFFFF0) &&
             (sector.u32(4) & kFat32Entry1Mask) == kFat32Entry1Mask;
    }
    case FatType::FAT16: {
      uint32_t entries01 = first & kFat16SignatureMask;
      return entries01 == 0x3FFFFFF8 || entries01 == 0x3FFFFFF0;
    }
    case FatType::FAT12: {
      uint32_t entries01 = first & kFat12SignatureMask;
      return entries01 == 0xFFFFF8 || entries01 == 0xFFFFF0;
    }
    default:
      return false;
  }
}

uint32_t entriesPerSector(FatType type) {
  switch (type) {
    case FatType::FAT12: return ondisk::kFat12EntriesPerSector;
    case FatType::FAT16: return ondisk::kFat16EntriesPerSector;
    default: return ondisk::kFat32EntriesPerSector;
  }
}

// Links must be plausible: a non-cluster value is damage, and two entries
// linking to the same cluster would merge two chains, which a FAT never does.
bool entriesAreSane(FatType type, ConstArray sector) {
  // The array is sized for FAT12's 340 entries, the most that any variant fits in a sector, so
  // every link of any variant fits.
  std::array<uint32_t, ondisk::kFat12EntriesPerSector> links;
  uint32_t linkCount = 0;
  uint32_t count = entriesPerSector(type);
  // Entries 0 and 1 are the signature that hasSignature has already checked. The last FAT12 entry,
  // 339, takes nibbles 1017 to 1019, which are bytes 508 and 509, still inside the sector.
  for (uint32_t i = ondisk::kFirstDataCluster; i < count; ++i) {
    uint32_t value = readFatEntry(type, i, sector);
    ClusterKind kind = classifyFatEntry(type, value);
    if (kind == NOT_CLUSTER) return false;
    if (kind == NEXT_CLUSTER) links[linkCount++] = value;
  }
  // Sorting puts equal links next to each other, so a single adjacent_find finds any duplicate.
  std::sort(links.begin(), links.begin() + linkCount);
  return std::adjacent_find(links.begin(), links.begin() + linkCount) == links.begin() + linkCount;
}

bool matches(FatType type, ConstArray sector) { return hasSignature(type, sector) && entriesAreSane(type, sector); }

}  // namespace

FatType fatTypeFromClusterCount(uint32_t clusters) {
  if (clusters <= ondisk::kFat12MaxClusters) return FatType::FAT12;
  if (clusters <= ondisk::kFat16MaxClusters) return FatType::FAT16;
  if (clusters <= ondisk::kFat32MaxClusters) return FatType::FAT32;
  return FatType::None;
}

FatType fatTypeFromFatSectors(uint32_t sectors) {
  if (sectors >= 1 && sectors <= kFat12FatSectorsMax) return FatType::FAT12;
  if (sectors >= kFat16FatSectorsMin && sectors <= kFat16FatSectorsMax) return FatType::FAT16;
  if (sectors >= kFat32FatSectorsMin && sectors <= kFat32FatSectorsMax) return FatType::FAT32;
  return FatType::None;
}

uint32_t readFatEntry(FatType type, uint32_t index, ConstArray buffer, uint32_t nibbleBase) {
  switch (type) {
    case FatType::FAT16:
    case FatType::FAT32:
      return readWideFatEntry(variantBits(type), index, buffer);
    case FatType::FAT12: {
      // Each FAT12 entry takes three nibbles. With nibbleBase 0, index 0 is byte 0 plus the low
      // nibble of byte 1 as bits 8 to 11. Index 1 starts at nibble 3: the high nibble of byte 1
      // plus byte 2 shifted up by four.
      uint32_t nibble = nibbleBase + 3 * index;
      uint32_t at = nibble / 2;
      uint32_t low = buffer.u8(at);
      uint32_t high = buffer.u8(at + 1);
      if (nibble % 2 == 0) return low | ((high & 0x0F) << 8);
      return (low >> 4) | (high << 4);
    }
    default:
      throw InternalError("FatEntry(124)");
  }
}

void writeFatEntry(FatType type, uint32_t index, Array buffer, uint32_t value, uint32_t nibbleBase) {
  switch (type) {
    case FatType::FAT16:
      buffer.setU16(index * 2, static_cast<uint16_t>(value));
      return;
    case FatType::FAT32: {
      uint32_t kept = buffer.u32(index * 4) & ~ondisk::kFat32ValueMask;
      buffer.setU32(index * 4, kept | (value & ondisk::kFat32ValueMask));
      return;
    }
    case FatType::FAT12: {
      uint32_t nibble = nibbleBase + 3 * index;
      uint32_t at = nibble / 2;
      uint8_t low = buffer.u8(at);
      uint8_t high = buffer.u8(at + 1);
      // The neighbouring entry shares byte at+1 in the even case and byte at in the odd case, so
      // only this entry's nibble of that shared byte is replaced.
      if (nibble % 2 == 0) {
        low = static_cast<uint8_t>(value);
        high = static_cast<uint8_t>((high & 0xF0) | ((value >> 8) & 0x0F));
      } else {
        low = static_cast<uint8_t>((low & 0x0F) | ((value & 0x0F) << 4));
        high = static_cast<uint8_t>(value >> 4);
      }
      buffer.setU8(at, low);
      buffer.setU8(at + 1, high);
      return;
    }
    default:
      throw InternalError("FatEntry(155)");
  }
}

ClusterKind classifyFatEntry(FatType type, uint32_t value) { return classifyFatBits(variantBits(type), value); }

uint32_t fatEntryBits(FatType type) { return variantBits(type); }

FatType isFatStartSector(ConstArray sector) {
  // matches reads entries across the whole 512-byte sector, so a shorter buffer is refused before
  // any test runs.
  if (sector.size() < kSectorSize) return FatType::None;
  bool fat16 = matches(FatType::FAT16, sector);
  bool fat32 = matches(FatType::FAT32, sector);
  // A sector that passes both the FAT16 and the FAT32 tests is reported as FAT16_32 rather than as
  // a guess. FAT12 is tried only when neither wide variant matched.
  if (fat16 && fat32) return FatType::FAT16_32;
  if (fat16) return FatType::FAT16;
  if (fat32) return FatType::FAT32;
  if (matches(FatType::FAT12, sector)) return FatType::FAT12;
  return FatType::None;
}
