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
void completeFromBoot(BootEvidence& e, const FsCandidate& cand, const FatBootParams& boot) {
  const uint64_t lba = cand.lba;
  if (!e.hasSubDir && boot.sectorsPerCluster != 0 && lba + boot.dataLbaOffset <= UINT32_MAX) {
    e.hasSubDir = true;
    e.clusterSectors = boot.sectorsPerCluster;
    e.cluster2Lba = static_cast<uint32_t>(lba + boot.dataLbaOffset);
  }
  if (!e.hasFats && boot.sectorsPerFAT != 0 && lba + boot.reservedSectors <= UINT32_MAX) {
    e.hasFats = true;
    e.fatLba = static_cast<uint32_t>(lba + boot.reservedSectors);
    e.fatSects = boot.sectorsPerFAT;
  }
  if (!e.hasRootDir && lba + boot.rootDirectoryLbaOffset <= UINT32_MAX) {
    e.hasRootDir = true;
    e.rootLba = static_cast<uint32_t>(lba + boot.rootDirectoryLbaOffset);
  }
}

bool readSector(const Driver& driver, uint64_t lba, BootSector& sector) {
  if (driver.sectorSize() != sector.size()) return false;
  return driver.readSectors(lba, 1, sector.data());
}

}  // namespace

BootEvidence bootEvidenceOf(const FsCandidate& cand) {
  BootEvidence e;
  e.lba = cand.lba;
  e.layoutSectors = cand.layoutSectors != 0 ? cand.layoutSectors : cand.maxSs;
  e.pLba = cand.pLba;
  e.hasBootBackup = cand.hasBootBackup;
  e.bootBackupLba = cand.bootBackupLba;
  e.hasFats = cand.hasFats;
  e.fatLba = cand.fatLba;
  e.fatSects = cand.fatSects;
  e.hasRootDir = cand.hasRootDir;
  e.rootLba = cand.rootLba;
  e.hasSubDir = cand.hasSubDir;
  e.clusterSectors = cand.clusterSectors;
  e.cluster2Lba = cand.cluster2Lba;
  e.hasNtfsVolume = cand.hasNtfsVolume;
  e.mftLba = cand.mftLba;
  e.mftMirrLba = cand.mftMirrLba;
  e.ntfsClusterSectors = cand.ntfsClusterSectors;
  e.ntfsRecordSectors = cand.ntfsRecordSectors;
  if (const FatBootParams* boot = fatBootOf(cand)) completeFromBoot(e, cand, *boot);
  return e;
}

VolumeParams makeFsParamsForCandidate(const FsCandidate& cand, const Driver& driver) {
  auto [kind, variant] = systemIdToKind(candidateSystemId(cand));
  const BootBuildSettings settings = bootBuildSettings(driver);
  BootSector sector{};
  if (kind == FsKind::FAT) {
    if (variant != FatType::FAT12 && variant != FatType::FAT16 && variant != FatType::FAT32) return {};
    BootEvidence evidence = bootEvidenceOf(cand);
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
