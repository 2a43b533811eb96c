#include "discovery/ImageKind.h"

#include <vector>

#include "ondisk/BootParams.h"
#include "ondisk/fat/FatEntry.h"
#include "storage/Driver.h"
#include "storage/Sector.h"

namespace {

// A FAT32 volume keeps a copy of its boot sector six sectors after the first.
constexpr uint64_t kFat32BackupOffset = 6;

// The 5.25" and 3.5" formats, in sectors of 512 bytes: 160K, 180K, 320K,
// 360K, 640K, 720K, 1.2M, 1.44M and 2.88M.
constexpr uint64_t kFloppySectors[] = {320, 360, 640, 720, 1280, 1440, 2400, 2880, 5760};

std::optional<BootParams> bootAt(const Driver& driver, uint64_t lba) {
  std::vector<uint8_t> sector(driver.sectorSize());
  if (lba >= driver.sectorCount() || !driver.readSectors(lba, 1, sector.data())) return std::nullopt;
  return decodeBoot(ConstArray(sector.data(), static_cast<uint32_t>(sector.size())));
}

// The volume image whose own boot sector was wiped: its backup still sits
// where only a volume starting at sector 0 would put it. On a disk the first
// volume starts at 63 or later, so neither test can fire there.
bool backupBelongsToSectorZero(const Driver& driver) {
  std::optional<BootParams> fat32 = bootAt(driver, kFat32BackupOffset);
  if (fat32 && fat32->kind == FsKind::FAT && fatTypeFromFatSectors(fat32->fat.sectorsPerFAT) == FatType::FAT32)
    return true;
  // An NTFS backup follows the last sector that the volume counts.
  const uint64_t lastLba = driver.sectorCount() - 1;
  std::optional<BootParams> ntfs = bootAt(driver, lastLba);
  return ntfs && ntfs->kind == FsKind::NTFS && ntfs->ntfs.totalSectors == lastLba;
}

// A small card or partition copied whole is one FAT12 volume from sector 0,
// as a floppy is: its boot sector says FAT12 and its size fits the image.
bool holdsLoneFat12Volume(const Driver& driver) {
  std::optional<BootParams> boot = bootAt(driver, 0);
  if (!boot || boot->kind != FsKind::FAT || boot->fat.sectorsPerCluster == 0) return false;
  const FatBootParams& fat = boot->fat;
  if (fat.totalSectors == 0 || fat.totalSectors > driver.sectorCount() || fat.dataLbaOffset >= fat.totalSectors)
    return false;
  return fatTypeFromClusterCount((fat.totalSectors - fat.dataLbaOffset) / fat.sectorsPerCluster) == FatType::FAT12;
}

}  // namespace

bool imageHoldsWholeDisk(const Driver& driver) {
  if (driver.sectorCount() == 0) return true;
  if (bootAt(driver, 0)) return false;
  return !imageIsFloppy(driver) && !backupBelongsToSectorZero(driver);
}

bool imageIsFloppy(const Driver& driver) {
  if (driver.sectorSize() != kSectorSize) return false;
  for (uint64_t sectors : kFloppySectors)
    if (driver.sectorCount() == sectors) return true;
  return holdsLoneFat12Volume(driver);
}
