#include "ondisk/fat/FatBoot.h"

#include <stdexcept>

#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "ondisk/BootFields.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/LabelledText.h"
#include "ondisk/SectorLayout.h"

namespace {

constexpr uint64_t kMaxLba32 = 0xFFFFFFFFu;
using ondisk::Labelled;
using ondisk::labelledText;

}  // namespace

std::optional<FatBootParams> decodeFatBoot(ConstArray sector) {
  using namespace ondisk::boot;
  if (!ondisk::hasSectorSignature(sector) || sector.u16(kSectorSizeField) != kSectorSize) return std::nullopt;
  FatBootParams p;
  p.sectorsPerCluster = sector.u8(kSectorsPerCluster);
  if (p.sectorsPerCluster == 0 || sector.u8(kNumberOfFats) != kFatCopies) return std::nullopt;
  p.totalSectors = sector.u16(kTotalSectors16);
  if (p.totalSectors == 0) p.totalSectors = sector.u32(kTotalSectors32);
  p.sectorsPerFAT = sector.u16(kSectorsPerFat16);
  if (p.sectorsPerFAT == 0) p.sectorsPerFAT = sector.u32(kSectorsPerFat32);
  if (p.totalSectors == 0 || p.sectorsPerFAT == 0) return std::nullopt;
  p.reservedSectors = sector.u16(kReservedSectors);
  p.rootEntries = sector.u16(kRootEntries);

  // A FAT area that runs past 32-bit LBAs would wrap round to a data start
  // before the FATs; no FAT volume looks like that, so it is not a boot sector.
  uint64_t fatEnd = p.reservedSectors + uint64_t{kFatCopies} * p.sectorsPerFAT;
  uint64_t dataOffset = fatEnd;
  if (p.rootEntries != 0) dataOffset += sectorsFor(uint64_t{p.rootEntries} * ondisk::kDirEntrySize);
  if (dataOffset > kMaxLba32) return std::nullopt;

  p.dataLbaOffset = static_cast<uint32_t>(dataOffset);
  if (p.rootEntries != 0) {
    p.rootCluster = 0;
    p.rootDirectoryLbaOffset = static_cast<uint32_t>(fatEnd);
  } else {
    p.rootCluster = sector.u32(kRootCluster32);
    // Root clusters 0 and 1 wrap; makeFatFsParams rejects those volumes anyway.
    p.rootDirectoryLbaOffset = p.dataLbaOffset + (p.rootCluster - 2) * p.sectorsPerCluster;
  }
  return p;
}

std::string fatBootParamsText(const FatBootParams& p) {
  const Labelled fields[] = {
      {"totalSectors", p.totalSectors},       {"sectorsPerCluster", p.sectorsPerCluster},
      {"sectorsPerFAT", p.sectorsPerFAT},     {"reservedSectors", p.reservedSectors},
      {"rootEntries", p.rootEntries},         {"rootCluster", p.rootCluster},
      {"dataLbaOffset", p.dataLbaOffset},     {"rootDirectoryLbaOffset", p.rootDirectoryLbaOffset},
  };
  return labelledText(fields);
}

FAT_FS_PARAMS fatFsParamsFromBoot(Lba lba, const FatBootParams& boot) {
  FAT_FS_PARAMS p;
  p.startingLba = lba;
  p.totalSectors = boot.totalSectors;
  p.sectorsPerCluster = boot.sectorsPerCluster;
  p.fatLba = lba + boot.reservedSectors;
  p.fatMirrLba = p.fatLba + boot.sectorsPerFAT;
  p.sectorsPerFat = boot.sectorsPerFAT;
  p.rootDirEntries = boot.rootEntries;
  p.rootDirLba = boot.rootEntries != 0 ? lba + boot.rootDirectoryLbaOffset : 0;
  p.rootDirCluster = boot.rootEntries != 0 ? 0 : boot.rootCluster;
  p.dataClusterLba = lba + boot.dataLbaOffset;
  return p;
}

bool makeFatFsParams(Lba lba, ConstArray sector, FAT_FS_PARAMS& params) {
  std::optional<FatBootParams> boot = decodeFatBoot(sector);
  params = boot ? fatFsParamsFromBoot(lba, *boot) : FAT_FS_PARAMS{};
  return boot && params.isValid();
}

bool FAT_FS_PARAMS::isValid() const {
  if (totalSectors == 0 || fatLba == 0 || fatMirrLba == 0 || sectorsPerFat == 0 || sectorsPerCluster == 0 ||
      dataClusterLba == 0)
    return false;
  // The width of a FAT entry follows from the FAT's size; a size between the
  // ranges of the variants leaves no way to read the chains, so the tree
  // could not be built on these parameters.
  if (fatTypeFromFatSectors(sectorsPerFat) == FatType::None) return false;
  if (rootDirEntries != 0) {
    if (rootDirLba == 0 || rootDirLba >= dataClusterLba) return false;
  } else if (rootDirCluster == 0) {
    return false;
  }
  // Parameters put together by hand (or from damaged evidence) may place the
  // FATs outside the volume; reading there would show another volume's data.
  if (fatLba < startingLba || fatMirrLba < fatLba || fatMirrLba + sectorsPerFat > dataClusterLba)
    return false;
  return dataClusterLba - startingLba < totalSectors;
}

uint32_t FAT_FS_PARAMS::clusterCount() const {
  if (sectorsPerCluster == 0) throw InternalError("FAT_FS_PARAMS(8)");
  // The volume's own fields are 32-bit; so is the arithmetic a damaged
  // volume's wrap-around depends on.
  const uint32_t dataOffset = static_cast<uint32_t>(dataClusterLba - startingLba);
  return (totalSectors - dataOffset) / sectorsPerCluster;
}

bool FAT_FS_PARAMS::isValidCluster(uint32_t n) const { return n > 1 && n - 2 < clusterCount(); }

Lba FAT_FS_PARAMS::get_cluster_LBA(uint32_t n) const {
  if (!isValidCluster(n)) DebugLog() << "FAT_FS_PARAMS(22): " << "FAT_FS_PARAMS::get_cluster_LBA: " << n << "\n";
  return dataClusterLba + uint64_t{n - 2} * sectorsPerCluster;
}

std::string FAT_FS_PARAMS::text() const {
  const Labelled fields[] = {
      {N_("Starting LBA"), startingLba},
      {N_("Total Sectors"), totalSectors},
      {N_("Sectors Per Cluster"), sectorsPerCluster},
      {N_("FAT LBA"), fatLba},
      {N_("FATMirr LBA"), fatMirrLba},
      {N_("Sectors Per FAT"), sectorsPerFat},
      {N_("Root Directory Entries"), rootDirEntries},
      {N_("Root Directory LBA"), rootDirLba},
      {N_("Root Directory Cluster"), rootDirCluster},
      {N_("Data Cluster LBA"), dataClusterLba},
  };
  return labelledText(fields);
}
