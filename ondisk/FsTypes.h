#pragma once
// The file-system kinds and FAT variants the analysis tells apart, and the
// meaning of one FAT entry. Their numbers are stored in saved scans.
#include <cstdint>
#include <string>

// Found: the files found by their content, which form a tree of their own.
enum class FsKind : uint8_t { None = 0, FAT = 1, NTFS = 2, Found = 3 };

// FAT16_32: a FAT whose first sector reads as both FAT16 and FAT32. Any
// other number is an unknown variant.
enum class FatType : uint8_t { None = 0, FAT12 = 1, FAT16 = 2, FAT32 = 3, FAT16_32 = 4 };

enum ClusterKind : uint8_t {
  NOT_CLUSTER = 0,
  FREE_CLUSTER = 1,
  RESERVED_CLUSTER = 2,
  BAD_CLUSTER = 3,
  NEXT_CLUSTER = 4,
  EOF_CLUSTER = 5,
};

// "FAT12", "FAT16", "FAT32", "FAT16_32", or "FATXX" for an unknown variant.
const char* fatTypeName(FatType type);
// "NTFS" for NTFS, the variant word for FAT, empty for no kind.
std::string fileSystemName(FsKind kind, FatType type);
// "FREE", "RSRV", "BAD", "EOF"; a link or a non-cluster value shows the entry value itself.
std::string clusterKindText(ClusterKind kind, uint32_t value);
