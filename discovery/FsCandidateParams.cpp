// The volume parameters a candidate is read with: from the boot sector that
// the evidence synthesizes (FAT), or from the Source's own boot sector when it
// can be read (NTFS).
#include <algorithm>

#include "discovery/FsCandidateBoot.h"
#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

namespace {

const FatBootParams* fatBootOf(const FsCandidate& cand) {
  if (cand.hasBoot && cand.boot.kind == FsKind::FAT) return &cand.boot.fat;
  if (cand.hasBootBackup && cand.bootBackup.kind == FsKind::FAT) return &cand.bootBackup.fat;
  return nullptr;
}

// Fills in what only the boot sector knows: cluster size and cluster 2, the
// FATs and the root directory.
void completeFromBoot(FsCandidate& e, const FatBootParams& boot) {
  const Lba lba = e.lba;
  if (!e.hasSubDir && boot.sectorsPerCluster != 0) {
    e.hasSubDir = true;
    e.clusterSectors = boot.sectorsPerCluster;
    e.cluster2Lba = lba + boot.dataLbaOffset;
  }
  if (!e.hasFats && boot.sectorsPerFAT != 0) {
    e.hasFats = true;
    e.fatLba = lba + boot.reservedSectors;
    e.fatSects = boot.sectorsPerFAT;
  }
  if (!e.hasRootDir) {
    e.hasRootDir = true;
    e.rootLba = lba + boot.rootDirectoryLbaOffset;
  }
}

bool readSector(const Driver& driver, Lba lba, BootSector& sector) {
  return driver.readSectors(lba, 1, sector.data());
}

}  // namespace

FsCandidate bootEvidenceOf(const FsCandidate& cand) {
  FsCandidate e = cand;
  if (e.layoutSectors == 0) e.layoutSectors = cand.maxSs;
  if (const FatBootParams* boot = fatBootOf(cand)) completeFromBoot(e, *boot);
  return e;
}

VolumeParams makeFsParamsForCandidate(const FsCandidate& cand, const Driver& driver) {
  auto [kind, variant] = systemIdToKind(candidateSystemId(cand));
  const BootBuildSettings settings = bootBuildSettings(driver);
  BootSector sector{};
  if (kind == FsKind::FAT) {
    if (variant != FatType::FAT12 && variant != FatType::FAT16 && variant != FatType::FAT32) return {};
    const FsCandidate evidence = bootEvidenceOf(cand);
    if (variant == FatType::FAT32)
      buildFat32Boot(evidence, sector, settings);
    else
      buildFat1216Boot(evidence, sector, settings, variant == FatType::FAT12);
    FAT_FS_PARAMS fat;
    makeFatFsParams(cand.lba, ConstArray(sector.data(), sector.size()), fat);
    return fat;
  }
  if (kind != FsKind::NTFS) return {};
  bool haveSector = cand.hasBoot && readSector(driver, cand.lba, sector);
  if (!haveSector && cand.hasBootBackup) haveSector = readSector(driver, cand.bootBackupLba, sector);
  if (!haveSector) {
    sector.fill(0);
    buildNtfsBoot(bootEvidenceOf(cand), sector, settings);
  }
  NTFS_FS_PARAMS ntfs;
  makeNtfsFsParams(cand.lba, ConstArray(sector.data(), sector.size()), ntfs);
  return ntfs;
}
