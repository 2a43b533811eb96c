#pragma once
// FAT entries: the variant rules, reading and writing packed entries, the one
// classification of an entry value the whole program uses, and the test that
// recognises the first sector of a FAT copy.
#include <cstdint>

#include "main/Array.h"
#include "ondisk/FsTypes.h"

namespace ondisk {
// The cluster counts that decide a volume's variant: up to kFat12MaxClusters
// it is FAT12, up to kFat16MaxClusters FAT16, beyond that FAT32.
inline constexpr uint32_t kFat12MaxClusters = 4084;
inline constexpr uint32_t kFat16MaxClusters = 65524;
inline constexpr uint32_t kFat32MaxClusters = 0x0FFFFFF5;
// The same limits as the highest cluster number (clusters count from 2).
inline constexpr uint32_t kFirstDataCluster = 2;
inline constexpr uint32_t kFat12MaxClusterNumber = kFat12MaxClusters + kFirstDataCluster - 1;
inline constexpr uint32_t kFat16MaxClusterNumber = kFat16MaxClusters + kFirstDataCluster - 1;
inline constexpr uint32_t kFat32ValueMask = 0x0FFFFFFF;
inline constexpr uint32_t kFat12EntriesPerSector = 340;  // whole entries in 510 bytes
inline constexpr uint32_t kFat16EntriesPerSector = 256;
inline constexpr uint32_t kFat32EntriesPerSector = 128;
// Widened (all bits above the variant set) values of the special entries.
inline constexpr uint32_t kFatReservedFirst = 0xFFFFFFF0;
inline constexpr uint32_t kFatReservedLast = 0xFFFFFFF6;
inline constexpr uint32_t kFatBad = 0xFFFFFFF7;
inline constexpr uint32_t kFatEofFirst = 0xFFFFFFF8;
}  // namespace ondisk

// FatType::None when the count fits no variant.
FatType fatTypeFromClusterCount(uint32_t clusters);
// The variant whose largest FAT can need this many sectors; None for the gaps between them.
FatType fatTypeFromFatSectors(uint32_t sectors);

// Entry `index` of a FAT piece held in buffer. nibbleBase (0 or 1) says whether
// a FAT12 buffer starts in the middle of a byte. A variant other than FAT12,
// FAT16 or FAT32 throws InternalError; an entry past the buffer throws
// std::out_of_range (both are caller faults, never data faults).
uint32_t readFatEntry(FatType type, uint32_t index, ConstArray buffer, uint32_t nibbleBase = 0);
// Entry `index` of a FAT16 (bits 16) or FAT32 (bits 28) piece, inline for chain walks.
inline uint32_t readWideFatEntry(uint32_t bits, uint32_t index, ConstArray buffer) {
  return bits == 16 ? buffer.u16(index * 2) : buffer.u32(index * 4) & ondisk::kFat32ValueMask;
}
// Stores value; FAT32 keeps the top four bits of the stored entry.
void writeFatEntry(FatType type, uint32_t index, Array buffer, uint32_t value, uint32_t nibbleBase = 0);
ClusterKind classifyFatEntry(FatType type, uint32_t value);
// The entry width: 12, 16 or 28 bits, 0 for no variant.
uint32_t fatEntryBits(FatType type);
// classifyFatEntry for a width already known, inline because chain walks
// classify every cluster of every file.
inline ClusterKind classifyFatBits(uint32_t bits, uint32_t value) {
  if (bits == 0) return value == 0 ? FREE_CLUSTER : NOT_CLUSTER;
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  value &= mask;
  if (value == 0) return FREE_CLUSTER;
  // Cluster 1 does not exist and cluster 2 never continues a chain in practice;
  // both mark a damaged entry.
  if (value == 1 || value == 2) return NOT_CLUSTER;
  const uint32_t widened = value | ~mask;
  if (widened < ondisk::kFatReservedFirst) return NEXT_CLUSTER;
  if (widened <= ondisk::kFatReservedLast) return RESERVED_CLUSTER;
  if (widened == ondisk::kFatBad) return BAD_CLUSTER;
  return EOF_CLUSTER;
}

// The variant whose FAT starts in this sector, or FatType::None.
FatType isFatStartSector(ConstArray sector);
