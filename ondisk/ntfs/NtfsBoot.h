#pragma once
// NTFS boot sectors: the decoded parameters and the addressing record of an
// NTFS volume derived from them.
#include <cstdint>
#include <optional>
#include <string>

#include "main/Array.h"
#include "storage/Sector.h"

struct NtfsBootParams {
  uint64_t totalSectors = 0;
  uint8_t sectorsPerCluster = 0;
  uint64_t MFTCluster = 0;
  uint64_t MFTMirrCluster = 0;
  uint8_t sectorsPerFileRecord = 0;
  bool operator==(const NtfsBootParams&) const = default;
};

// Empty when the sector is not an NTFS boot sector. Zero sectors per cluster
// is accepted here; the volume record rejects it.
std::optional<NtfsBootParams> decodeNtfsBoot(ConstArray sector);

struct NTFS_FS_PARAMS {
  Lba startingLba = 0;
  uint64_t totalSectors = 0;
  uint64_t sectorsPerCluster = 0;
  uint64_t mftLcn = 0;
  uint64_t mftMirrLcn = 0;
  uint64_t sectorsPerFileRecord = 0;

  bool isValid() const;
  // Throws InternalError "NTFS_FS_PARAMS(17)" for zero sectors per cluster.
  uint64_t clusterCount() const;
  // Labelled fields, one per line, no line feed after the last.
  std::string text() const;
  bool operator==(const NTFS_FS_PARAMS&) const = default;
};

NTFS_FS_PARAMS ntfsFsParamsFromBoot(Lba lba, const NtfsBootParams& boot);
// Fills params from the boot sector read at lba (all zero when it is not one)
// and answers whether they describe a usable volume.
bool makeNtfsFsParams(Lba lba, ConstArray sector, NTFS_FS_PARAMS& params);
