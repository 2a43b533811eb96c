#pragma once
// FAT boot sectors: the decoded parameters of one boot sector and the
// absolute addressing record of a FAT volume derived from them.
#include <cstdint>
#include <optional>
#include <string>

#include "main/Array.h"
#include "storage/Sector.h"

// Offsets are relative to the boot sector.
struct FatBootParams {
  uint32_t totalSectors = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t sectorsPerFAT = 0;
  uint32_t reservedSectors = 0;
  uint32_t rootEntries = 0;
  uint32_t rootCluster = 0;
  uint32_t dataLbaOffset = 0;
  uint32_t rootDirectoryLbaOffset = 0;
  bool operator==(const FatBootParams&) const = default;
};

// Empty when the sector is not a FAT boot sector.
std::optional<FatBootParams> decodeFatBoot(ConstArray sector);
// Each field as "label: value", one per line.
std::string fatBootParamsText(const FatBootParams& params);

// How a FAT volume is addressed once found; every LBA is absolute on the
// Source and 64-bit, the sizes and counts are the volume's own 32-bit fields.
struct FAT_FS_PARAMS {
  Lba startingLba = 0;
  uint32_t totalSectors = 0;
  uint32_t sectorsPerCluster = 0;
  Lba fatLba = 0;
  Lba fatMirrLba = 0;
  uint32_t sectorsPerFat = 0;
  uint32_t rootDirEntries = 0;
  Lba rootDirLba = 0;           // 0 on FAT32
  uint32_t rootDirCluster = 0;  // 0 on FAT12/16
  Lba dataClusterLba = 0;       // the LBA of cluster 2

  bool isValid() const;
  // Throws InternalError "FAT_FS_PARAMS(8)" for zero sectors per cluster;
  // callers check isValid() first.
  uint32_t clusterCount() const;
  bool isValidCluster(uint32_t n) const;
  // Logs an invalid n and still answers, so a damaged chain can be followed for display.
  Lba get_cluster_LBA(uint32_t n) const;
  // Labelled fields, one per line, no line feed after the last.
  std::string text() const;
  bool operator==(const FAT_FS_PARAMS&) const = default;
};

FAT_FS_PARAMS fatFsParamsFromBoot(Lba lba, const FatBootParams& boot);
// Fills params from the boot sector read at lba (all zero when it is not one)
// and answers whether they describe a usable volume.
bool makeFatFsParams(Lba lba, ConstArray sector, FAT_FS_PARAMS& params);
