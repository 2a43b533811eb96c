// The boot sector builders over hand-made evidence: the rules for every
// field, the defaults and their log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/DebugLog.h"
#include "discovery/BootBuild.h"
#include "support/TestUtil.h"

namespace {

// Wraps the whole sector in a read-only ConstArray, so the field readers below can take values at
// byte offsets as the decoders do.
ConstArray view(const BootSector& s) { return ConstArray(s.data(), static_cast<uint32_t>(s.size())); }
// u16, u32 and u64 read a field of 2, 4 or 8 bytes at byte offset at through that view, the same
// way the built sector will later be read back.
uint32_t u16(const BootSector& s, uint32_t at) { return view(s).u16(at); }
uint32_t u32(const BootSector& s, uint32_t at) { return view(s).u32(at); }
uint64_t u64(const BootSector& s, uint32_t at) { return view(s).u64(at); }
// Copies n raw bytes, so spaces and embedded NUL bytes are compared exactly rather than cut at the
// first NUL.
std::string text(const BootSector& s, uint32_t at, uint32_t n) { return std::string(s.begin() + at, s.begin() + at + n); }
// Searches the whole captured debug log, so each test clears the log before the build call whose
// lines it checks.
bool logHas(const std::string& line) { return testutil::logText().find(line) != std::string::npos; }

// A value-initialised BootSector is all zero bytes: a sector with no stored fields for the
// builders to keep.
BootSector zeros() { return BootSector{}; }

}  // namespace

// Each case gives a sector count and variant. The boundaries show the row limits: FAT16 gives 0 at
// 8400 and 2 at 8401, and 2 at 32680 and 4 at 32681. At 4194305 sectors FAT16 falls back to 0, and
// FAT16_32 gives 0 even at 1000.
TEST(BootBuild, DefaultClusterSizesTakeTheFirstRowWhoseLimitIsReached) {
  struct Case {
    uint32_t size;
    FatType variant;
    uint32_t expected;
  };
  const Case cases[] = {
      {100, FatType::FAT12, 1},          {4000000, FatType::FAT12, 1},     {8400, FatType::FAT16, 0},
      {8401, FatType::FAT16, 2},         {32680, FatType::FAT16, 2},       {32681, FatType::FAT16, 4},
      {4194304, FatType::FAT16, 64},     {4194305, FatType::FAT16, 0},     {66600, FatType::FAT32, 0},
      {66601, FatType::FAT32, 1},        {33554432, FatType::FAT32, 16},   {33554433, FatType::FAT32, 32},
      {4294967295u, FatType::FAT32, 64}, {1000, FatType::FAT16_32, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(defaultClusterSectors(c.size, c.variant), c.expected) << c.size << " " << fatTypeName(c.variant);
  // NTFS defaults step up at 256000 sectors (2), somewhere below 999999 (4) and at 1000000 (8).
  EXPECT_EQ(defaultNtfsClusterSectors(255999), 1u);
  EXPECT_EQ(defaultNtfsClusterSectors(256000), 2u);
  EXPECT_EQ(defaultNtfsClusterSectors(999999), 4u);
  EXPECT_EQ(defaultNtfsClusterSectors(1000000), 8u);
}

// Only a run of letters and digits padded with spaces passes; eight spaces pass too, while an
// inner space, a hyphen, a trailing non-space or NUL padding fails.
TEST(BootBuild, PlainTextIsLettersAndDigitsThenOnlySpaces) {
  struct Case {
    const char* field;  // 8 bytes
    bool plain;
  };
  const Case cases[] = {{"FAT16   ", true}, {"        ", true},  {"MYFS1234", true}, {"FAT 16  ", false},
                        {"FAT16  x", false}, {"FAT-16  ", false}, {"fat32\0\0\0", false}};
  for (const Case& c : cases) EXPECT_EQ(isPlainText(ConstArray(c.field, 8)), c.plain) << c.field;
}

// A FAT16 volume found only through subdirectories, with FATs known: the
// root directory fills the gap between the second FAT and cluster 2.
TEST(BootBuild, Fat16FromSubdirectoriesAndFats) {
  FsCandidate e;
  e.lba = 1000;
  e.pLba = 0;
  e.layoutSectors = 200000;
  e.hasSubDir = true;
  e.clusterSectors = 4;
  // Cluster 2 sits 600 sectors in. One reserved sector and two 256-sector FATs take 513 of them,
  // leaving 87 sectors of root directory at 16 entries per sector.
  e.cluster2Lba = e.lba + 600;
  e.hasFats = true;
  e.fatLba = e.lba + 1;
  e.fatSects = 256;
  BootSector s = zeros();
  testutil::clearLog();
  // The last argument false builds the FAT16 form, as the type text at 54 shows; the next test
  // passes true and gets FAT12 fields.
  buildFat1216Boot(e, s, BootBuildSettings{}, false);

  EXPECT_EQ(s[13], 4);
  EXPECT_EQ(u16(s, 14), 1u);     // reserved
  EXPECT_EQ(s[16], 2);           // FATs
  EXPECT_EQ(u16(s, 17), 1392u);  // (600 - 1 - 512) x 16
  EXPECT_EQ(u16(s, 22), 256u);
  EXPECT_EQ(u16(s, 19), 0u);  // the size needs the 32-bit field
  // 200000 does not fit 16 bits, so it goes in the 32-bit total at offset 32.
  EXPECT_EQ(u32(s, 32), 200000u);
  // Default settings give media byte 0xF8; the floppy settings in the next test give 0xF0.
  EXPECT_EQ(s[21], 0xF8);
  EXPECT_EQ(u32(s, 28), 1000u);  // lba - pLba
  EXPECT_EQ(s[36], 0x80);
  EXPECT_EQ(s[38], 0x29);
  EXPECT_EQ(text(s, 54, 8), "FAT16   ");
  // Sector size 512, 63 sectors per track and 255 heads are written whatever the evidence holds.
  EXPECT_EQ(u16(s, 11), 512u);
  EXPECT_EQ(u16(s, 24), 63u);
  EXPECT_EQ(u16(s, 26), 255u);
  EXPECT_EQ(u16(s, 510), 0xAA55u);
  // The short jump gets displacement 0 when the sector held no usable jump.
  EXPECT_EQ(text(s, 0, 3), std::string("\xEB\x00\x90", 3));
  // Nothing was defaulted, but 256 sectors is not what this size would need.
  EXPECT_FALSE(logHas("DL(457)"));
  EXPECT_FALSE(logHas("DL(482)"));
  EXPECT_TRUE(logHas("DL(512): new_b->wFatSects != SectorsPerFAT "));

  // The same candidate decodes back to the volume it describes.
  FAT_FS_PARAMS params;
  // Decoding the built sector proves the derived root entry count puts cluster 2 exactly at
  // cluster2Lba.
  ASSERT_TRUE(makeFatFsParams(e.lba, view(s), params));
  EXPECT_EQ(params.dataClusterLba, e.cluster2Lba);
  EXPECT_EQ(params.fatLba, e.fatLba);
}

TEST(BootBuild, Fat1216DefaultsAreLogged) {
  FsCandidate e;
  e.lba = 63;
  e.layoutSectors = 20000;
  BootBuildSettings floppy;
  floppy.usesPartitionTables = false;
  floppy.isFloppy = true;
  testutil::clearLog();
  BootSector s = zeros();
  buildFat1216Boot(e, s, floppy, true);
  // A FAT12 volume of 20000 sectors gets one sector per cluster, as in the first test's table.
  EXPECT_EQ(s[13], 1);
  EXPECT_EQ(u16(s, 14), 1u);
  // 224 entries at 32 bytes take 14 sectors, the 14 in the FAT size sum below.
  EXPECT_EQ(u16(s, 17), 224u);
  // 20000 fits 16 bits, so the 16-bit total is used and the 32-bit one stays zero.
  EXPECT_EQ(u16(s, 19), 20000u);
  EXPECT_EQ(u32(s, 32), 0u);
  EXPECT_EQ(s[21], 0xF0);
  EXPECT_EQ(u32(s, 28), 0u);  // FAT12 without partition tables
  // (20000 - 1 - 14) / 1 + 2 clusters of 1.5 bytes: 29981 bytes, 59 sectors.
  EXPECT_EQ(u16(s, 22), 59u);
  EXPECT_EQ(s[38], 0);  // FAT12 leaves the extended fields alone
  EXPECT_TRUE(logHas("DL(457): bClustSize set to default 1\n"));
  EXPECT_TRUE(logHas("DL(463): wResSects set to default \n"));
  EXPECT_TRUE(logHas("DL(482): wRootEntries set to default \n"));
  EXPECT_TRUE(logHas("DL(508): wFatSects set to default \n"));
  // No mismatch is logged when the FAT size was itself the default.
  EXPECT_FALSE(logHas("DL(512)"));

  // With a root directory the FAT size is half the gap before it.
  e.hasRootDir = true;
  // One reserved sector and two FATs of 40 sectors before the root give a gap of 80, so each FAT
  // is 40.
  e.rootLba = e.lba + 1 + 2 * 40;
  testutil::clearLog();
  s = zeros();
  buildFat1216Boot(e, s, floppy, false);
  EXPECT_EQ(u16(s, 22), 40u);
  EXPECT_EQ(u32(s, 28), 63u);  // FAT16 without partition tables
  // FAT16 defaults to 512 root entries, where FAT12 got 224.
  EXPECT_EQ(u16(s, 17), 512u);
  EXPECT_EQ(s[13], 2);  // 20000 sectors on FAT16
  EXPECT_TRUE(logHas("DL(505): wFatSects set to default 40 root directory\n"));
}

// Fields a tool may have chosen differently are kept when they are sane.
TEST(BootBuild, SaneStoredFieldsAreKept) {
  FsCandidate e;
  e.lba = 5000;
  // With pLba 4000 the default hidden-sector count would be 5000 - 4000 = 1000.
  e.pLba = 4000;
  e.layoutSectors = 100000;
  struct Case {
    const char* name;
    uint8_t jump[3];
    uint8_t drive;
    const char* fsType;
    uint32_t hidden;
    uint8_t expectJump[3];
    uint8_t expectDrive;
    const char* expectFsType;
    uint32_t expectHidden;
  };
  // The first two cases keep every stored value. The third shows each replacement: jump EB 00 90,
  // drive 0x80, the FAT16 text and 1000 hidden sectors.
  const Case cases[] = {
      {"all kept", {0xEB, 0x3C, 0x90}, 0x81, "MYFS    ", 5000, {0xEB, 0x3C, 0x90}, 0x81, "MYFS    ", 5000},
      {"near jump", {0xE9, 0x12, 0x34}, 0x83, "        ", 1000, {0xE9, 0x12, 0x34}, 0x83, "        ", 1000},
      {"all replaced", {0xEB, 0x3C, 0x00}, 0x84, "FAT 16  ", 7, {0xEB, 0x00, 0x90}, 0x80, "FAT16   ", 1000},
  };
  for (const Case& c : cases) {
    BootSector s = zeros();
    std::memcpy(s.data(), c.jump, 3);
    s[36] = c.drive;
    std::memcpy(s.data() + 54, c.fsType, 8);
    // Writes the stored hidden-sector count through a writable Array over the same bytes.
    Array(s.data(), 512).setU32(28, c.hidden);
    buildFat1216Boot(e, s, BootBuildSettings{}, false);
    EXPECT_EQ(0, std::memcmp(s.data(), c.expectJump, 3)) << c.name;
    EXPECT_EQ(s[36], c.expectDrive) << c.name;
    EXPECT_EQ(text(s, 54, 8), c.expectFsType) << c.name;
    EXPECT_EQ(u32(s, 28), c.expectHidden) << c.name;
  }
}

TEST(BootBuild, Fat32WithoutEvidenceUsesTheFormulaAndDefaults) {
  struct Case {
    uint32_t size;
    uint8_t clusterSectors;
    uint32_t fatSectors;  // (size - 32 - spc + 128 spc) / (128 spc + 1)
  };
  // Worked number for 33554432 sectors at 16 per cluster: (33554432 - 32 - 16 + 2048) / 2049 =
  // 33556432 / 2049, truncated to 16376. At 33554433 the cluster doubles to 32, giving 33558465 /
  // 4097 = 8190.
  const Case cases[] = {{33554432, 16, 16376}, {33554433, 32, 8190}};
  for (const Case& c : cases) {
    FsCandidate e;
    e.lba = 63;
    e.layoutSectors = c.size;
    testutil::clearLog();
    BootSector s = zeros();
    buildFat32Boot(e, s, BootBuildSettings{});
    EXPECT_EQ(s[13], c.clusterSectors) << c.size;
    EXPECT_EQ(u16(s, 14), 32u);
    EXPECT_EQ(u32(s, 36), c.fatSectors) << c.size;
    // With no root evidence the root starts at cluster 2.
    EXPECT_EQ(u32(s, 44), 2u);
    EXPECT_EQ(u16(s, 17), 0u);
    EXPECT_EQ(u16(s, 22), 0u);
    EXPECT_EQ(u32(s, 32), c.size);
    // FSInfo sits in sector 1 and the backup boot sector in sector 6.
    EXPECT_EQ(u16(s, 48), 1u);
    EXPECT_EQ(u16(s, 50), 6u);
    EXPECT_EQ(s[64], 0x80);
    EXPECT_EQ(s[66], 0x29);
    EXPECT_EQ(text(s, 82, 8), "FAT32   ");
    EXPECT_TRUE(logHas("DL(595): bClustSize set to default \n"));
    EXPECT_TRUE(logHas("DL(601): wResSects set to default \n"));
    EXPECT_TRUE(logHas("DL(649): FAT32.lFatSects set to default " + std::to_string(c.fatSectors) + " docs\n"));
    EXPECT_TRUE(logHas("DL(666): FAT32.lRootCluster set to default \n"));
    EXPECT_FALSE(logHas("DL(652)"));
  }
}

TEST(BootBuild, Fat32RootClusterAndFatSizeFromEvidence) {
  FsCandidate e;
  e.lba = 2048;
  e.layoutSectors = 1000000;
  e.hasSubDir = true;
  e.clusterSectors = 8;
  // Cluster 2 sits 32 reserved sectors plus two FATs of 1000 sectors into the volume, so the FAT
  // size 1000 is recovered from that gap.
  e.cluster2Lba = 2048 + 32 + 2 * 1000;
  e.hasRootDir = true;
  // Three clusters of 8 sectors past cluster 2 is cluster 5, the expected root cluster.
  e.rootLba = e.cluster2Lba + 8 * 3;  // cluster 5
  BootSector s = zeros();
  BootBuildSettings unpartitioned;
  unpartitioned.usesPartitionTables = false;
  buildFat32Boot(e, s, unpartitioned);
  EXPECT_EQ(u32(s, 36), 1000u);
  EXPECT_EQ(u32(s, 44), 5u);
  // Without partition tables the FAT32 hidden count is 63, although the volume starts at 2048.
  EXPECT_EQ(u32(s, 28), 63u);
  FAT_FS_PARAMS params;
  ASSERT_TRUE(makeFatFsParams(e.lba, view(s), params));
  EXPECT_EQ(params.dataClusterLba, e.cluster2Lba);
  EXPECT_EQ(params.get_cluster_LBA(params.rootDirCluster), e.rootLba);
}

// When a record is no smaller than a cluster, the byte counts clusters per record; otherwise it
// holds a negative power of two in bytes. 0xF6 is -10, 1024 bytes or 2 sectors; 0xF7 is -9, 512
// bytes.
TEST(BootBuild, NtfsFileRecordSizeInClustersOrAsAPowerOfTwo) {
  struct Case {
    uint32_t clusterSectors;
    uint32_t recordSectors;
    uint32_t expected;
    const char* log;  // nullptr: no log line
  };
  const Case cases[] = {
      {8, 2, 0xF6, "DL(861): clusters_per_file_record_u32 set to 246 (sectorsPerFileRecord = 2, bClustSize = 8)\n"},
      {1, 2, 2, nullptr},
      {2, 2, 1, nullptr},
      {8, 8, 1, nullptr},
      {4, 1, 0xF7, "DL(861): clusters_per_file_record_u32 set to 247 (sectorsPerFileRecord = 1, bClustSize = 4)\n"},
  };
  for (const Case& c : cases) {
    FsCandidate e;
    e.lba = 2048;
    e.layoutSectors = 32768;
    e.hasNtfsVolume = true;
    e.ntfsClusterSectors = c.clusterSectors;
    e.ntfsRecordSectors = c.recordSectors;
    // The MFT is placed at cluster 4 and its mirror at cluster 2047 whatever the cluster size, so
    // the LCNs at 48 and 56 stay fixed.
    e.mftLba = 2048 + 4 * c.clusterSectors;
    e.mftMirrLba = 2048 + 2047 * c.clusterSectors;
    testutil::clearLog();
    BootSector s = zeros();
    buildNtfsBoot(e, s, BootBuildSettings{});
    EXPECT_EQ(u32(s, 64), c.expected) << c.clusterSectors << "/" << c.recordSectors;
    // The log line appears exactly in the negative-exponent cases.
    EXPECT_EQ(logHas("DL(861): "), c.log != nullptr);
    if (c.log) {
      EXPECT_TRUE(logHas(c.log));
    }
    EXPECT_EQ(u64(s, 48), 4u);
    EXPECT_EQ(u64(s, 56), 2047u);
    NTFS_FS_PARAMS params;
    ASSERT_TRUE(makeNtfsFsParams(e.lba, view(s), params));
    EXPECT_EQ(params.sectorsPerFileRecord, c.recordSectors);
    // The volume spans 32768 sectors and the stated total leaves out the last one.
    EXPECT_EQ(params.totalSectors, 32767u);
  }
}

TEST(BootBuild, NtfsWithoutVolumeEvidence) {
  FsCandidate e;
  e.lba = 100;
  BootBuildSettings unpartitioned;
  unpartitioned.usesPartitionTables = false;
  testutil::clearLog();
  BootSector s = zeros();
  buildNtfsBoot(e, s, unpartitioned);
  EXPECT_EQ(text(s, 0, 11), std::string("\xEB\x52\x90NTFS    ", 11));
  EXPECT_EQ(s[13], 1);
  EXPECT_EQ(u32(s, 28), 63u);
  EXPECT_EQ(u32(s, 36), 0x00800080u);
  // A volume of unknown size gets no sectors rather than a wrapped count, so
  // the sector is rejected as a volume.
  EXPECT_EQ(u64(s, 40), 0u);
  EXPECT_EQ(u64(s, 48), 0u);
  // Clusters per index buffer: 8 at one sector per cluster, and 1 at 16 sectors below.
  EXPECT_EQ(u32(s, 68), 8u);
  EXPECT_TRUE(logHas("DL(809): bClustSize set to default \n"));
  EXPECT_TRUE(logHas("DL(879): MFT_data_LCN_u64 not set\n"));
  NTFS_FS_PARAMS params;
  // A zero total makes the decoder refuse the sector.
  EXPECT_FALSE(makeNtfsFsParams(e.lba, view(s), params));

  // A stored cluster size is left; the index buffer follows it.
  e.layoutSectors = 600000;
  s = zeros();
  s[13] = 16;
  testutil::clearLog();
  buildNtfsBoot(e, s, BootBuildSettings{});
  EXPECT_EQ(s[13], 16);
  EXPECT_EQ(u32(s, 68), 1u);
  // 600000 - 1, the last sector excluded as above.
  EXPECT_EQ(u64(s, 40), 599999u);
  // With partition tables in use the hidden count is the volume's LBA, 100.
  EXPECT_EQ(u32(s, 28), 100u);
  EXPECT_TRUE(logHas("DL(811): bClustSize not set (left 16)\n"));
  EXPECT_FALSE(logHas("DL(809)"));
}
