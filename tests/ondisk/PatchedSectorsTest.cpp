// Real sectors from the fixture disk, patched into the damaged and hostile
// forms a scan meets: each must be rejected (or decoded as stated) without a crash.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/ScanDisk.h"
#include "ondisk/BootParams.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/mbr/PartitionTable.h"

using namespace scantest;

namespace {

using Patch = std::function<void(Array)>;

// Takes sectors from the shared fixture disk, alters chosen bytes in a local copy, and checks how
// the on-disk decoders judge the result. The helper patched reads a sector by LBA, hands a
// writable view of it to a Patch lambda and returns the modified Sector. The table-driven tests
// run each case under SCOPED_TRACE so a failure names its case, and they expect both whether a
// sector decodes and whether the volume record built from it is valid. The cases cover partition
// tables, FAT and NTFS boot sectors, boot-parameter comparison and FAT start-sector detection.
const ScanDisk& disk() { return ScanDisk::get(); }
// The patch writes through edit(s), so its changes land in this local Sector and are returned with
// it; the fixture's sector is never handed to the patch.
Sector patched(uint64_t lba, const Patch& patch) {
  Sector s = disk().sector(lba);
  patch(edit(s));
  return s;
}
// Byte offset of MBR entry 0-3, each kPartitionEntrySize bytes after the previous one. Within an
// entry the cases use +0 for the boot flag, +4 for the system id, +8 for the start LBA and +12 for
// the sector count.
uint32_t entryOffset(int entry) { return ondisk::kPartitionTableOffset + entry * ondisk::kPartitionEntrySize; }

// One partition-table case: a patch for sector 0 and whether isPartitionTable must still accept
// the result.
struct TableCase {
  const char* name;
  Patch patch;
  bool isTable;
};

}  // namespace

TEST(PatchedSectors, PartitionTableSectorTest) {
  // Entry 0 of the fixture has a FAT system id, so a bad boot flag there rejects the whole sector.
  // The last case puts the same kind of flag on an unknown type and the sector is still accepted.
  const TableCase cases[] = {
      {"as written", [](Array) {}, true},
      {"signature broken", [](Array s) { s.setU8(510, 0x54); }, false},
      {"boot flag 0x01 on a FAT entry", [](Array s) { s.setU8(entryOffset(0), 0x01); }, false},
      {"known type starting at 0", [](Array s) { s.setU32(entryOffset(1) + 8, 0); }, false},
      {"known type of 0 sectors", [](Array s) { s.setU32(entryOffset(2) + 12, 0); }, false},
      {"all entries empty", [](Array s) { for (int i = 0; i < 4; ++i) s.setU8(entryOffset(i) + 4, 0); }, false},
      {"only a Linux entry",
       [](Array s) {
         // Clearing the other three ids leaves one non-empty entry; a sector whose only entry is
         // an unknown type such as 0x83 is not accepted.
         for (int i = 1; i < 4; ++i) s.setU8(entryOffset(i) + 4, 0);
         s.setU8(entryOffset(0) + 4, 0x83);
       },
       false},
      // An unknown type with a broken entry does not spoil the sector.
      {"broken Linux entry beside FAT ones",
       [](Array s) {
         s.setU8(entryOffset(3) + 4, 0x83);
         s.setU8(entryOffset(3), 0x7F);
       },
       true},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the fixture's sector 0, so patches never accumulate.
    Sector mbr = patched(0, c.patch);
    EXPECT_EQ(isPartitionTable(view(mbr)), c.isTable);
  }
  Sector mbr = disk().sector(0);
  // A view one byte short of a full sector is refused even though its content is the intact table.
  EXPECT_FALSE(isPartitionTable(ConstArray(mbr.data(), 511)));
  // A 300-byte view decodes to a record that carries only the given LBA, 7, with every slot
  // default.
  EXPECT_EQ(decodePartitionTable(ConstArray(mbr.data(), 300), 7), (PartitionTableRecord{7, {}}));
}

TEST(PatchedSectors, FailedEntriesDecodeAsEmptySlots) {
  Sector mbr = patched(0, [](Array s) {
    s.setU8(entryOffset(3), 0x7F);  // flag neither 0x00 nor 0x80
    s.setU8(entryOffset(3) + 4, 0x83);
    s.setU8(entryOffset(0), 0x80);  // active is fine
  });
  // The active flag 0x80 keeps entry 0, while entry 3's flag 0x7F makes that entry fail. The
  // failed entry comes back as a default PartitionSlot instead of failing the whole table.
  PartitionTableRecord table = decodePartitionTable(view(mbr), 0);
  EXPECT_EQ(table.slots[0].systemId, 0x01);
  EXPECT_EQ(table.slots[3], PartitionSlot{});
}

// Only a 0x05 link stays relative; a 0x0F entry in the same place is made absolute.
TEST(PatchedSectors, ExtendedLbaLinkIsMadeAbsolute) {
  // Partition 4 starts the extended chain; in its first EBR, entry 1's start field is used
  // unchanged while the type is 0x05.
  uint32_t extStart = disk().partStart(4);
  Sector ebr = disk().sector(extStart);
  uint32_t written = view(ebr).u32(entryOffset(1) + 8);
  EXPECT_EQ(decodePartitionTable(view(ebr), extStart).slots[1].startLba, written);
  // Only the system id changes, to 0x0F; the decoded start now adds extStart to the written value.
  edit(ebr).setU8(entryOffset(1) + 4, 0x0F);
  EXPECT_EQ(decodePartitionTable(view(ebr), extStart).slots[1].startLba, extStart + written);
}

// decodes is expected from both decodeFatBoot and decodeBoot; valid is expected from
// makeFatFsParams.
struct BootCase {
  const char* name;
  int part;
  Patch patch;
  bool decodes;
  bool valid;  // of the volume record made at the partition start
};

TEST(PatchedSectors, FatBootSectorTest) {
  // The patched offsets are the standard BPB fields: 11 bytes per sector, 13 sectors per cluster,
  // 14 reserved sectors, 16 FAT count, 19 and 32 total sectors, 22 and 36 FAT size, 44 root
  // cluster. In the 32-bit case, 0xFFFF reserved sectors plus two FATs of 0x7FFFFFFF sectors end
  // the FAT area at 0xFFFF + 0xFFFFFFFE, beyond 2^32.
  const BootCase cases[] = {
      {"zero sectors per cluster", 2, [](Array s) { s.setU8(13, 0); }, false, false},
      {"sector size 4096", 2, [](Array s) { s.setU16(11, 4096); }, false, false},
      {"one FAT", 2, [](Array s) { s.setU8(16, 1); }, false, false},
      {"three FATs", 3, [](Array s) { s.setU8(16, 3); }, false, false},
      {"signature broken", 1, [](Array s) { s.setU8(511, 0); }, false, false},
      {"no total sectors", 2, [](Array s) { s.setU16(19, 0); s.setU32(32, 0); }, false, false},
      {"no FAT size", 3, [](Array s) { s.setU32(36, 0); }, false, false},
      // 2 x 0x80000000 wraps to 0 in 32 bits and would put the data before the FATs.
      {"FAT size wrapping the FAT area", 3, [](Array s) { s.setU32(36, 0x80000000); }, false, false},
      {"FAT area past 32-bit LBAs", 3, [](Array s) { s.setU16(14, 0xFFFF); s.setU32(36, 0x7FFFFFFF); }, false, false},
      {"root cluster 0", 3, [](Array s) { s.setU32(44, 0); }, true, false},
      {"volume smaller than its FATs", 2, [](Array s) { s.setU16(19, 40); }, true, false},
      {"huge sectors per cluster", 1, [](Array s) { s.setU8(13, 0xFF); }, true, true},
      {"no reserved sector at LBA 0", 1, [](Array s) { s.setU16(14, 0); }, true, true},
  };
  for (const BootCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t lba = disk().partStart(c.part);
    Sector boot = patched(lba, c.patch);
    // decodeBoot must accept exactly the cases that decodeFatBoot accepts.
    EXPECT_EQ(decodeFatBoot(view(boot)).has_value(), c.decodes);
    EXPECT_EQ(decodeBoot(view(boot)).has_value(), c.decodes);
    FAT_FS_PARAMS params;
    EXPECT_EQ(makeFatFsParams(lba, view(boot), params), c.valid);
    // When decoding fails, makeFatFsParams must leave params equal to a default-constructed
    // record.
    if (!c.decodes) {
      EXPECT_EQ(params, FAT_FS_PARAMS{});
    }
    // A record reported valid must describe at least one data cluster.
    if (c.valid) {
      EXPECT_GT(params.clusterCount(), 0u);
    }
  }
  // The same intact sector read as if it sat near the end of the 32-bit range:
  // its FAT and data LBAs lie past 2^32, never wrapped round to the disk's start.
  FAT_FS_PARAMS high;
  FAT_FS_PARAMS low;
  const Sector boot = disk().sector(disk().partStart(2));
  // Each LBA built at 0xFFFFFFF0 must be the LBA-0 value plus that start, so any 32-bit wrap would
  // show as a mismatch.
  ASSERT_TRUE(makeFatFsParams(0xFFFFFFF0u, view(boot), high));
  ASSERT_TRUE(makeFatFsParams(0, view(boot), low));
  EXPECT_EQ(high.fatLba, 0xFFFFFFF0u + low.fatLba);
  EXPECT_EQ(high.dataClusterLba, 0xFFFFFFF0u + low.dataClusterLba);
  EXPECT_GT(high.dataClusterLba, kMaxSector32);
}

TEST(PatchedSectors, FatOffsetsFollowTheFields) {
  // There are 32 reserved sectors plus two FATs of 1000 sectors, so data starts at 32 + 2 × 1000 =
  // 2032. Cluster 2 is the first data cluster, so the root sits there too.
  Sector fat32 = patched(disk().partStart(3), [](Array s) {
    s.setU16(14, 32);
    s.setU32(36, 1000);
    s.setU32(44, 2);
  });
  std::optional<FatBootParams> p32 = decodeFatBoot(view(fat32));
  ASSERT_TRUE(p32);
  EXPECT_EQ(p32->dataLbaOffset, 2032u);
  EXPECT_EQ(p32->rootDirectoryLbaOffset, 2032u);
  // Root cluster 5 is three clusters past cluster 2, so its offset grows by 3 × sectorsPerCluster.
  edit(fat32).setU32(44, 5);
  EXPECT_EQ(decodeFatBoot(view(fat32))->rootDirectoryLbaOffset, 2032u + 3 * p32->sectorsPerCluster);

  // With 512-byte sectors, 512 root entries of 32 bytes fill 32 sectors. 1 reserved + 2 × 200 FAT
  // sectors puts the root at 401 and data at 401 + 32 = 433.
  Sector fat16 = patched(disk().partStart(2), [](Array s) {
    s.setU16(17, 512);
    s.setU16(14, 1);
    s.setU16(22, 200);
  });
  std::optional<FatBootParams> p16 = decodeFatBoot(view(fat16));
  ASSERT_TRUE(p16);
  EXPECT_EQ(p16->rootDirectoryLbaOffset, 401u);
  EXPECT_EQ(p16->dataLbaOffset, 433u);
  // FAT16 has no root cluster field, so it decodes as 0.
  EXPECT_EQ(p16->rootCluster, 0u);
}

TEST(PatchedSectors, NtfsBootSectorTest) {
  struct NtfsCase {
    const char* name;
    Patch patch;
    bool decodes;
    bool valid;
    unsigned recordSectors;
  };
  // Byte 64 gives the record size. A positive value counts clusters, so one cluster per record
  // giving 8 sectors reflects the fixture's cluster size. A negative value n means 2^-n bytes:
  // 0xF4 = -12 gives 4096 bytes = 8 sectors, and 0xF0 = -16 gives 65536 bytes = 128 sectors. -128,
  // 2^17 bytes and sizes below one sector leave 0 and an invalid volume.
  const NtfsCase cases[] = {
      {"as written", [](Array) {}, true, true, 2},
      {"sector size 4096", [](Array s) { s.setU16(11, 4096); }, false, false, 0},
      {"two FATs", [](Array s) { s.setU8(16, 2); }, false, false, 0},
      {"16-bit FAT size set", [](Array s) { s.setU16(22, 1); }, false, false, 0},
      {"OEM name without padding", [](Array s) { s.setU8(7, 0); }, false, false, 0},
      {"signature broken", [](Array s) { s.setU16(510, 0); }, false, false, 0},
      {"zero sectors per cluster", [](Array s) { s.setU8(13, 0); }, true, false, 2},
      {"no total sectors", [](Array s) { s.setU64(40, 0); }, true, false, 2},
      {"neither MFT nor mirror", [](Array s) { s.setU64(48, 0); s.setU64(56, 0); }, true, false, 2},
      {"only the mirror", [](Array s) { s.setU64(48, 0); }, true, true, 2},
      {"one cluster per record", [](Array s) { s.setU8(64, 1); }, true, true, 8},
      {"4096-byte records", [](Array s) { s.setU8(64, 0xF4); }, true, true, 8},
      {"record size byte -128", [](Array s) { s.setU8(64, 0x80); }, true, false, 0},
      {"record size 2^16 bytes", [](Array s) { s.setU8(64, 0xF0); }, true, true, 128},
      {"record size 2^17 bytes", [](Array s) { s.setU8(64, 0xEF); }, true, false, 0},
      {"one-sector records", [](Array s) { s.setU8(64, 0xF7); }, true, true, 1},
      {"records smaller than a sector", [](Array s) { s.setU8(64, 0xF8); }, true, false, 0},
  };
  uint32_t lba = disk().partStart(5);
  for (const NtfsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sector boot = patched(lba, c.patch);
    std::optional<NtfsBootParams> decoded = decodeNtfsBoot(view(boot));
    ASSERT_EQ(decoded.has_value(), c.decodes);
    // No NTFS sector, patched or not, may pass as a FAT boot sector.
    EXPECT_FALSE(decodeFatBoot(view(boot)));
    NTFS_FS_PARAMS params;
    EXPECT_EQ(makeNtfsFsParams(lba, view(boot), params), c.valid);
    if (decoded) {
      EXPECT_EQ(decoded->sectorsPerFileRecord, c.recordSectors);
    }
  }
  NTFS_FS_PARAMS noClusters;
  // makeNtfsFsParams reports this record invalid; the check is only that clusterCount on it throws
  // the error tagged 17.
  makeNtfsFsParams(lba, view(patched(lba, [](Array s) { s.setU8(13, 0); })), noClusters);
  try {
    noClusters.clusterCount();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "NTFS_FS_PARAMS(17)");
  }
}

TEST(PatchedSectors, BootParamsOfDifferentVolumesDiffer) {
  std::optional<BootParams> fat12 = decodeBoot(view(disk().sector(disk().partStart(1))));
  std::optional<BootParams> fat16 = decodeBoot(view(disk().sector(disk().partStart(2))));
  std::optional<BootParams> ntfs = decodeBoot(view(disk().sector(disk().partStart(5))));
  ASSERT_TRUE(fat12 && fat16 && ntfs);
  // sameBootParams holds for a record with itself, and it separates FAT12 from FAT16 and FAT from
  // NTFS.
  EXPECT_TRUE(sameBootParams(*fat12, *fat12));
  EXPECT_FALSE(sameBootParams(*fat12, *fat16));
  EXPECT_FALSE(sameBootParams(*fat12, *ntfs));
  // Changing only the root directory offset makes two FAT records differ, so that field takes part
  // in the comparison.
  BootParams fat16OtherRoot = *fat16;
  fat16OtherRoot.fat.rootDirectoryLbaOffset += 1;
  EXPECT_FALSE(sameBootParams(*fat16, fat16OtherRoot));
  // A kind mismatch is never equal, even when the unused members agree.
  BootParams asNtfs = *fat16;
  asNtfs.kind = FsKind::NTFS;
  EXPECT_FALSE(sameBootParams(*fat16, asNtfs));
}

TEST(PatchedSectors, FatStartSectorTest) {
  FAT_FS_PARAMS fat16;
  // fatLba gives the sector where each partition's first FAT begins; every case below patches one
  // of these two sectors.
  ASSERT_TRUE(makeFatFsParams(disk().partStart(2), view(disk().sector(disk().partStart(2))), fat16));
  FAT_FS_PARAMS fat12;
  ASSERT_TRUE(makeFatFsParams(disk().partStart(1), view(disk().sector(disk().partStart(1))), fat12));
  // A FAT as mkfs leaves it: the two signature entries, then nothing allocated.
  auto fresh = [](FatType type, std::function<void(Array)> then = {}) {
    return [type, then](Array s) {
      // FAT12 entries 0 and 1 take 3 bytes and FAT16 ones take 4, so zeroing from there keeps the
      // media byte and signature while freeing every later entry.
      for (uint32_t i = type == FatType::FAT12 ? 3 : 4; i < 512; ++i) s.setU8(i, 0);
      if (then) then(s);
    };
  };
  auto entries = [](FatType type, std::vector<std::pair<uint32_t, uint32_t>> values) {
    return [type, values](Array s) {
      for (auto [index, value] : values) writeFatEntry(type, index, s, value);
    };
  };
  struct StartCase {
    const char* name;
    Lba lba;
    Patch patch;
    FatType expected;
  };
  const FatType F12 = FatType::FAT12, F16 = FatType::FAT16;
  // Expected is the type isFatStartSector reports. FAT12 entry 339 starts in byte 508 (339 × 3 /
  // 2), near the sector's end.
  const StartCase cases[] = {
      {"fresh FAT16", fat16.fatLba, fresh(F16), F16},
      {"fresh FAT12", fat12.fatLba, fresh(F12), F12},
      {"removable media byte", fat16.fatLba, fresh(F16, [](Array s) { s.setU8(0, 0xF0); }), F16},
      {"floppy media byte 0xF9", fat16.fatLba, fresh(F16, [](Array s) { s.setU8(0, 0xF9); }), FatType::None},
      {"FAT16 chain", fat16.fatLba, fresh(F16, entries(F16, {{2, 3}, {3, 4}, {4, 0xFFFF}})), F16},
      // Rejected as FAT16; the first three bytes still carry the FAT12 signature
      // and the same bytes read as 12-bit entries happen to be plausible.
      {"two links to cluster 5", fat16.fatLba, fresh(F16, entries(F16, {{2, 5}, {3, 5}})), F12},
      {"FAT16 entry 1 (no cluster)", fat16.fatLba, fresh(F16, entries(F16, {{4, 1}})), F12},
      {"FAT16 link to cluster 2", fat16.fatLba, fresh(F16, entries(F16, {{255, 2}})), F12},
      // Bytes 60-61 are also FAT12 entry 40, which then holds 1 as well.
      {"FAT16 entry 1 that is no FAT12 data either", fat16.fatLba, fresh(F16, entries(F16, {{30, 1}})), FatType::None},
      {"FAT12 chain", fat12.fatLba, fresh(F12, entries(F12, {{3, 4}, {4, 5}, {5, 0xFFF}, {339, 0xFF8}})), F12},
      {"two FAT12 links to 9", fat12.fatLba, fresh(F12, entries(F12, {{7, 9}, {338, 9}})), FatType::None},
      {"FAT12 entry 2 (no cluster)", fat12.fatLba, fresh(F12, entries(F12, {{2, 2}})), FatType::None},
      {"bad and reserved entries repeat", fat16.fatLba,
       fresh(F16, entries(F16, {{100, 0xFFF7}, {101, 0xFFF0}, {102, 0xFFF7}, {103, 0xFFF0}, {104, 0xFFF8}, {105, 0xFFFF}})),
       F16},
      // The same entries read as FAT32: entries 2 and 3 form one all-ones word.
      {"FAT16 whose entries 2 and 3 end chains", fat16.fatLba, fresh(F16, entries(F16, {{2, 0xFFFF}, {3, 0xFFFF}})),
       FatType::FAT16_32},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isFatStartSector(view(patched(c.lba, c.patch))), c.expected);
  }
  Sector fat = disk().sector(fat16.fatLba);
  // A 400-byte view of an intact FAT sector is refused with None.
  EXPECT_EQ(isFatStartSector(ConstArray(fat.data(), 400)), FatType::None);
}
