// Decoding of the structures real tools write: a partitioned disk made by
// sfdisk, mkfs.vfat, mtools and mkntfs, checked against what the tools report.
#include <gtest/gtest.h>

#include <cstring>

#include "support/ScanDisk.h"
#include "ondisk/BootParams.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/mbr/PartitionTable.h"

using namespace scantest;

namespace {

constexpr uint32_t kPlain = 437;

const ScanDisk& disk() { return ScanDisk::get(); }

// First cluster of the entry with this 11-byte short name in a directory sector, or 0.
uint32_t clusterOf(const Sector& dirSector, const char* shortName) {
  for (uint32_t i = 0; i < ondisk::kDirEntriesPerSector; ++i) {
    ConstArray entry = view(dirSector).sub(i * ondisk::kDirEntrySize, ondisk::kDirEntrySize);
    if (std::memcmp(entry.data(), shortName, 11) == 0) return ondisk::dirEntryFirstCluster(entry);
  }
  return 0;
}

}  // namespace

TEST(ImageStructures, MbrSlotsAreThePrimaryPartitions) {
  Sector mbr = disk().sector(0);
  ASSERT_TRUE(isPartitionTable(view(mbr)));
  PartitionTableRecord table = decodePartitionTable(view(mbr), 0);
  EXPECT_EQ(table.lba, 0u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(table.slots[i].systemId, disk().partType(i + 1));
    EXPECT_EQ(table.slots[i].startLba, disk().partStart(i + 1));
    EXPECT_EQ(table.slots[i].sectors, disk().partSize(i + 1));
  }
}

// The 0x05 link of an extended boot record is relative to the extended
// partition; kept as written, it leads to the next record of the chain.
TEST(ImageStructures, ExtendedChainLeadsToEveryLogicalPartition) {
  uint32_t extStart = disk().partStart(4);
  Sector ebr1 = disk().sector(extStart);
  ASSERT_TRUE(isPartitionTable(view(ebr1)));
  PartitionTableRecord first = decodePartitionTable(view(ebr1), extStart);
  EXPECT_EQ(first.slots[0], (PartitionSlot{0x07, disk().partStart(5), disk().partSize(5)}));
  ASSERT_EQ(first.slots[1].systemId, 0x05);
  EXPECT_TRUE(isExtendedSystemId(first.slots[1].systemId));
  uint32_t ebr2Lba = extStart + first.slots[1].startLba;
  EXPECT_LT(ebr2Lba, disk().partStart(6));
  EXPECT_GE(ebr2Lba, disk().partStart(5) + disk().partSize(5));

  // The last record describes only the Linux partition, which is no evidence
  // of a table by itself, yet its slot still decodes.
  Sector ebr2 = disk().sector(ebr2Lba);
  EXPECT_FALSE(isPartitionTable(view(ebr2)));
  PartitionTableRecord second = decodePartitionTable(view(ebr2), ebr2Lba);
  EXPECT_EQ(second.slots[0], (PartitionSlot{0x83, disk().partStart(6), disk().partSize(6)}));
  EXPECT_EQ(second.slots[1], PartitionSlot{});
}

struct FatVolume {
  const char* prefix;
  int part;
  FatType type;
  // What the first FAT sector alone reads as. The fixture's first chains end
  // at once (0xFFF, 0xFFFF), so the FAT12 sector also fits the FAT16 signature
  // and the FAT16 one the FAT32 signature; the FAT size settles the variant.
  FatType startType;
};

class FatVolumes : public ::testing::TestWithParam<FatVolume> {};

TEST_P(FatVolumes, BootSectorMatchesWhatMkfsReported) {
  const FatVolume& v = GetParam();
  std::string p = std::string(v.prefix) + ".";
  uint32_t lba = disk().partStart(v.part);
  Sector boot = disk().sector(lba);

  std::optional<FatBootParams> decoded = decodeFatBoot(view(boot));
  ASSERT_TRUE(decoded);
  uint32_t reserved = disk().number(p + "reserved");
  uint32_t fatSize = disk().number(p + "fatsize");
  bool fat32 = v.type == FatType::FAT32;
  uint32_t rootSectors = fat32 ? 0 : disk().number(p + "rootsectors");
  EXPECT_EQ(decoded->totalSectors, disk().number(p + "total"));
  EXPECT_EQ(decoded->sectorsPerCluster, disk().number(p + "spc"));
  EXPECT_EQ(decoded->sectorsPerFAT, fatSize);
  EXPECT_EQ(decoded->reservedSectors, reserved);
  EXPECT_EQ(decoded->rootEntries, fat32 ? 0u : disk().number(p + "rootentries"));
  EXPECT_EQ(decoded->rootCluster, fat32 ? 2u : 0u);
  EXPECT_EQ(decoded->dataLbaOffset, reserved + 2 * fatSize + rootSectors);
  EXPECT_EQ(decoded->rootDirectoryLbaOffset, reserved + 2 * fatSize);

  std::optional<BootParams> any = decodeBoot(view(boot));
  ASSERT_TRUE(any);
  EXPECT_EQ(any->kind, FsKind::FAT);
  EXPECT_FALSE(decodeNtfsBoot(view(boot)));

  FAT_FS_PARAMS params;
  ASSERT_TRUE(makeFatFsParams(lba, view(boot), params));
  EXPECT_EQ(params.startingLba, lba);
  EXPECT_EQ(params.fatLba, lba + reserved);
  EXPECT_EQ(params.fatMirrLba, lba + reserved + fatSize);
  EXPECT_EQ(params.rootDirLba, fat32 ? 0u : lba + reserved + 2 * fatSize);
  EXPECT_EQ(params.rootDirCluster, fat32 ? 2u : 0u);
  EXPECT_EQ(params.dataClusterLba, lba + reserved + 2 * fatSize + rootSectors);
  EXPECT_EQ(params.clusterCount(), disk().number(p + "clusters"));
  EXPECT_EQ(fatTypeFromClusterCount(params.clusterCount()), v.type);
  EXPECT_EQ(fatTypeFromFatSectors(params.sectorsPerFat), v.type);
  EXPECT_TRUE(isSystemIdCompatible(disk().partType(v.part), FsKind::FAT, v.type));
}

TEST_P(FatVolumes, BothFatCopiesStartWhereTheBootSectorSays) {
  const FatVolume& v = GetParam();
  FAT_FS_PARAMS params;
  ASSERT_TRUE(makeFatFsParams(disk().partStart(v.part), view(disk().sector(disk().partStart(v.part))), params));
  EXPECT_EQ(isFatStartSector(view(disk().sector(params.fatLba))), v.startType);
  EXPECT_EQ(isFatStartSector(view(disk().sector(params.fatMirrLba))), v.startType);
  // The sector before each copy and the second sector of a copy carry no signature.
  EXPECT_EQ(isFatStartSector(view(disk().sector(params.fatLba - 1))), FatType::None);
  EXPECT_EQ(isFatStartSector(view(disk().sector(params.fatMirrLba - 1))), FatType::None);
  if (params.sectorsPerFat > 1) {
    EXPECT_EQ(isFatStartSector(view(disk().sector(params.fatLba + 1))), FatType::None);
  }
}

TEST_P(FatVolumes, RootAndSubdirectorySectorsAreDirectorySectors) {
  const FatVolume& v = GetParam();
  FAT_FS_PARAMS params;
  ASSERT_TRUE(makeFatFsParams(disk().partStart(v.part), view(disk().sector(disk().partStart(v.part))), params));
  uint32_t rootLba = params.rootDirEntries ? params.rootDirLba : params.get_cluster_LBA(params.rootDirCluster);
  Sector root = disk().sector(rootLba);
  std::optional<DirSectorInfo> rootInfo = checkDirSector(view(root), 0, kPlain);
  ASSERT_TRUE(rootInfo);
  EXPECT_FALSE(rootInfo->isFirst);

  uint32_t subdir = clusterOf(root, "SUBDIR     ");
  ASSERT_TRUE(params.isValidCluster(subdir));
  EXPECT_GE(rootInfo->maxCluster, subdir);
  EXPECT_TRUE(params.isValidCluster(rootInfo->maxCluster));

  std::optional<DirSectorInfo> subInfo = checkDirSector(view(disk().sector(params.get_cluster_LBA(subdir))), 0, kPlain);
  ASSERT_TRUE(subInfo);
  EXPECT_TRUE(subInfo->isFirst);
  EXPECT_FALSE(subInfo->isFull);
  EXPECT_EQ(subInfo->dotCluster, subdir);
  EXPECT_EQ(subInfo->dotDotCluster, 0u);  // the parent is the root
  EXPECT_GE(subInfo->maxCluster, 2u);
  // Neither the boot sector nor a FAT sector reads as directory entries.
  EXPECT_FALSE(checkDirSector(view(disk().sector(params.startingLba)), 0, kPlain));
  EXPECT_FALSE(checkDirSector(view(disk().sector(params.fatLba)), 0, kPlain));
}

INSTANTIATE_TEST_SUITE_P(Variants, FatVolumes,
                         ::testing::Values(FatVolume{"fat12", 1, FatType::FAT12, FatType::FAT16},
                                           FatVolume{"fat16", 2, FatType::FAT16, FatType::FAT16_32},
                                           FatVolume{"fat32", 3, FatType::FAT32, FatType::FAT32}),
                         [](const auto& info) { return std::string(info.param.prefix); });

TEST(ImageStructures, Fat16RootSpreadsOverFullSectors) {
  uint32_t lba = disk().partStart(2);
  FAT_FS_PARAMS params;
  ASSERT_TRUE(makeFatFsParams(lba, view(disk().sector(lba)), params));
  // 23 names, most with a long-name entry: the first root sector is full and the run goes on.
  std::optional<DirSectorInfo> first = checkDirSector(view(disk().sector(params.rootDirLba)), 0, kPlain);
  std::optional<DirSectorInfo> second = checkDirSector(view(disk().sector(params.rootDirLba + 1)), 0, kPlain);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_TRUE(first->isFull);
  EXPECT_FALSE(second->isFirst);
  // The unused tail of the root region is zero: not a directory sector.
  EXPECT_FALSE(checkDirSector(view(disk().sector(params.dataClusterLba - 1)), 0, kPlain));
}

TEST(ImageStructures, Fat32BackupBootSectorAtSixMatchesThePrimary) {
  uint32_t lba = disk().partStart(3);
  std::optional<BootParams> primary = decodeBoot(view(disk().sector(lba)));
  std::optional<BootParams> backup = decodeBoot(view(disk().sector(lba + 6)));
  ASSERT_TRUE(primary);
  ASSERT_TRUE(backup);
  EXPECT_TRUE(sameBootParams(*primary, *backup));
  // The information sector right after the boot sector is not a boot sector.
  EXPECT_FALSE(decodeBoot(view(disk().sector(lba + 1))));
  FAT_FS_PARAMS atPrimary, atBackup;
  ASSERT_TRUE(makeFatFsParams(lba, view(disk().sector(lba)), atPrimary));
  ASSERT_TRUE(makeFatFsParams(lba + 6, view(disk().sector(lba + 6)), atBackup));
  EXPECT_FALSE(atPrimary == atBackup);  // the same sector read elsewhere describes another volume
}

TEST(ImageStructures, NtfsBootSectorMatchesNtfsinfo) {
  uint32_t lba = disk().partStart(5);
  Sector boot = disk().sector(lba);
  uint32_t clusterSectors = disk().number("ntfs.cluster_size") / 512;
  std::optional<NtfsBootParams> decoded = decodeNtfsBoot(view(boot));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->sectorsPerCluster, clusterSectors);
  EXPECT_EQ(decoded->MFTCluster, disk().number("ntfs.mft_lcn"));
  EXPECT_EQ(decoded->MFTMirrCluster, disk().number("ntfs.mftmirr_lcn"));
  EXPECT_EQ(decoded->sectorsPerFileRecord, disk().number("ntfs.record_size") / 512);
  EXPECT_FALSE(decodeFatBoot(view(boot)));

  std::optional<BootParams> any = decodeBoot(view(boot));
  ASSERT_TRUE(any);
  EXPECT_EQ(any->kind, FsKind::NTFS);

  NTFS_FS_PARAMS params;
  ASSERT_TRUE(makeNtfsFsParams(lba, view(boot), params));
  EXPECT_EQ(params.startingLba, lba);
  EXPECT_EQ(params.clusterCount(), disk().number("ntfs.volume_clusters"));
  EXPECT_LE(params.startingLba + params.totalSectors, uint64_t{lba} + disk().partSize(5));
  // The first records of $MFT and of its mirror are where the clusters point.
  for (uint64_t lcn : {params.mftLcn, params.mftMirrLcn}) {
    Sector record = disk().sector(lba + lcn * params.sectorsPerCluster);
    EXPECT_EQ(std::memcmp(record.data(), "FILE", 4), 0) << "LCN " << lcn;
  }
  // The backup boot sector sits right after the volume's last sector.
  std::optional<BootParams> backup = decodeBoot(view(disk().sector(lba + params.totalSectors)));
  ASSERT_TRUE(backup);
  EXPECT_TRUE(sameBootParams(*any, *backup));
  EXPECT_EQ(params.text(), "Starting LBA: " + std::to_string(lba) + "\nTotal Sectors: " +
                               std::to_string(params.totalSectors) + "\nSectors Per Cluster: " +
                               std::to_string(clusterSectors) + "\nMFT LCN: " + disk().text("ntfs.mft_lcn") +
                               "\nMFTMirr LCN: " + disk().text("ntfs.mftmirr_lcn") + "\nSectors Per File Record: 2");
}

TEST(ImageStructures, FatParamsTextListsEveryFieldInOrder) {
  uint32_t lba = disk().partStart(1);
  FAT_FS_PARAMS p;
  ASSERT_TRUE(makeFatFsParams(lba, view(disk().sector(lba)), p));
  std::string expected = "Starting LBA: " + std::to_string(p.startingLba) +
                         "\nTotal Sectors: " + disk().text("fat12.total") +
                         "\nSectors Per Cluster: " + disk().text("fat12.spc") +
                         "\nFAT LBA: " + std::to_string(p.fatLba) + "\nFATMirr LBA: " + std::to_string(p.fatMirrLba) +
                         "\nSectors Per FAT: " + disk().text("fat12.fatsize") +
                         "\nRoot Directory Entries: " + disk().text("fat12.rootentries") +
                         "\nRoot Directory LBA: " + std::to_string(p.rootDirLba) + "\nRoot Directory Cluster: 0" +
                         "\nData Cluster LBA: " + std::to_string(p.dataClusterLba);
  EXPECT_EQ(p.text(), expected);
}
