/*
 * Turns file-system kinds, FAT variants and FAT entry kinds into display text.
 */
#include "ondisk/FsTypes.h"

const char* fatTypeName(FatType type) {
  switch (type) {
    case FatType::FAT12: return "FAT12";
    case FatType::FAT16: return "FAT16";
    case FatType::FAT32: return "FAT32";
    case FatType::FAT16_32: return "FAT16_32";
    // Any unlisted value, FatType::None included, reads as "FATXX".
    default: return "FATXX";
  }
}

std::string fileSystemName(FsKind kind, FatType type) {
  switch (kind) {
    case FsKind::FAT: return fatTypeName(type);
    case FsKind::NTFS: return "NTFS";
    default: return std::string();
  }
}

std::string clusterKindText(ClusterKind kind, uint32_t value) {
  switch (kind) {
    case FREE_CLUSTER: return "FREE";
    case RESERVED_CLUSTER: return "RSRV";
    case BAD_CLUSTER: return "BAD";
    case EOF_CLUSTER: return "EOF";
    // NOT_CLUSTER and NEXT_CLUSTER show the entry value as a number.
    default: return std::to_string(value);
  }
}
