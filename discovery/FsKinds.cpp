#include "discovery/FsKinds.h"

#include "ondisk/LabelledText.h"
#include "ondisk/fat/FatEntry.h"

namespace {

constexpr uint8_t kIdFat12 = 0x01;
constexpr uint8_t kIdFat16 = 0x04;
constexpr uint8_t kIdNtfs = 0x07;
constexpr uint8_t kIdFat32 = 0x0B;

FatType fatVariant(const BootParams& boot) { return fatTypeFromFatSectors(boot.fat.sectorsPerFAT); }

uint8_t fatSystemId(const BootParams& boot) {
  switch (fatVariant(boot)) {
    case FatType::FAT12: return kIdFat12;
    case FatType::FAT16: return kIdFat16;
    case FatType::FAT32: return kIdFat32;
    default: return 0;
  }
}

__int128 fatStatedSectors(const BootParams& boot) { return boot.fat.totalSectors; }
std::string fatBootText(const BootParams& boot) { return fatBootParamsText(boot.fat); }

FatType noVariant(const BootParams&) { return FatType::None; }
uint8_t ntfsSystemId(const BootParams&) { return kIdNtfs; }
// The last sector, holding the backup boot sector, is not counted in the total.
__int128 ntfsStatedSectors(const BootParams& boot) { return __int128{boot.ntfs.totalSectors} + 1; }

std::string ntfsBootText(const BootParams& boot) {
  const NtfsBootParams& p = boot.ntfs;
  const ondisk::Labelled fields[] = {
      {"totalSectors", p.totalSectors},
      {"sectorsPerCluster", p.sectorsPerCluster},
      {"MFTCluster", p.MFTCluster},
      {"MFTMirrCluster", p.MFTMirrCluster},
      {"sectorsPerFileRecord", p.sectorsPerFileRecord},
  };
  return ondisk::labelledText(fields);
}

const FsKindFacts kKinds[] = {
    {FsKind::FAT, "FAT", fatTypeName, fatVariant, fatSystemId, fatStatedSectors, fatBootText},
    {FsKind::NTFS, "NTFS", nullptr, noVariant, ntfsSystemId, ntfsStatedSectors, ntfsBootText},
};

}  // namespace

const FsKindFacts* fsKindFacts(FsKind kind) {
  for (const FsKindFacts& facts : kKinds)
    if (facts.kind == kind) return &facts;
  return nullptr;
}

std::string fsKindName(FsKind kind) {
  const FsKindFacts* facts = fsKindFacts(kind);
  return facts ? facts->name : "";
}

std::string fsVariantName(FsKind kind, FatType variant) {
  const FsKindFacts* facts = fsKindFacts(kind);
  if (!facts) return "";
  return facts->variantName ? facts->variantName(variant) : facts->name;
}
