// Table-driven checks of the rules that need no image: FAT variants, FAT
// entry packing and classification, CHS arithmetic, system ids and their names.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ondisk/fat/FatBoot.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/mbr/Geometry.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/mbr/PartitionTypeNames.h"
#include "storage/Driver.h"
#include "support/TestUtil.h"

namespace {
// Checks the decoding rules that need no disk image, one table at a time: each row feeds values to
// a rule function and compares the result, with SCOPED_TRACE naming a failing row. The rules cover
// choosing a FAT variant from counts, classifying, reading and writing packed FAT entries, and the
// cluster arithmetic of FAT_FS_PARAMS. They also cover LBA/CHS conversion, geometry taken from
// driver properties, and what partition system ids mean and are called. The short aliases keep the
// tables narrow.
constexpr FatType F12 = FatType::FAT12, F16 = FatType::FAT16, F32 = FatType::FAT32, NONE = FatType::None;
}

TEST(Rules, FatVariantFromSizes) {
  struct Case {
    uint32_t n;
    FatType byClusters, byFatSectors;
  };
  // byClusters follows the cluster-count limits: below 4085 is FAT12, below 65525 FAT16, and up to
  // 0x0FFFFFF5 FAT32. byFatSectors accepts 1-12 FAT sectors as FAT12, 16-256 as FAT16 and
  // 512-0x200000 as FAT32; 0, the gaps between and anything above give None.
  const Case cases[] = {
      {0, F12, NONE},       {1, F12, F12},          {12, F12, F12},          {13, F12, NONE},
      {15, F12, NONE},      {16, F12, F16},         {256, F12, F16},         {257, F12, NONE},
      {511, F12, NONE},     {512, F12, F32},        {4084, F12, F32},        {4085, F16, F32},
      {65524, F16, F32},    {65525, F32, F32},      {0x200000, F32, F32},    {0x200001, F32, NONE},
      {0x0FFFFFF5, F32, NONE}, {0x0FFFFFF6, NONE, NONE}, {0xFFFFFFFF, NONE, NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(fatTypeFromClusterCount(c.n), c.byClusters);
    EXPECT_EQ(fatTypeFromFatSectors(c.n), c.byFatSectors);
  }
}

TEST(Rules, ClassifyFatEntry) {
  struct Case {
    FatType type;
    uint32_t value;
    ClusterKind kind;
  };
  // The width decides the class: 0xFF8 ends a FAT12 chain but is an ordinary link in FAT16, as
  // 0xFFF8 is in FAT32. Neither FAT16_32 nor None classifies a link.
  const Case cases[] = {
      {F12, 0, FREE_CLUSTER},         {F12, 1, NOT_CLUSTER},       {F12, 2, NOT_CLUSTER},
      {F12, 3, NEXT_CLUSTER},         {F12, 0xFEF, NEXT_CLUSTER},  {F12, 0xFF0, RESERVED_CLUSTER},
      {F12, 0xFF6, RESERVED_CLUSTER}, {F12, 0xFF7, BAD_CLUSTER},   {F12, 0xFF8, EOF_CLUSTER},
      {F12, 0xFFF, EOF_CLUSTER},      {F16, 0xFFEF, NEXT_CLUSTER}, {F16, 0xFFF0, RESERVED_CLUSTER},
      {F16, 0xFFF7, BAD_CLUSTER},     {F16, 0xFFF8, EOF_CLUSTER},  {F16, 0xFF8, NEXT_CLUSTER},
      {F32, 0x0FFFFFEF, NEXT_CLUSTER}, {F32, 0x0FFFFFF0, RESERVED_CLUSTER}, {F32, 0x0FFFFFF7, BAD_CLUSTER},
      {F32, 0x0FFFFFF8, EOF_CLUSTER}, {F32, 0xFFF8, NEXT_CLUSTER},
      // The top four bits of a FAT32 entry are not part of its value.
      {F32, 0xF0000000, FREE_CLUSTER}, {F32, 0x1FFFFFFF, EOF_CLUSTER},
      {FatType::FAT16_32, 0, FREE_CLUSTER}, {FatType::FAT16_32, 5, NOT_CLUSTER}, {NONE, 0xFFF8, NOT_CLUSTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " " << std::hex << c.value);
    EXPECT_EQ(classifyFatEntry(c.type, c.value), c.kind);
  }
  // For EOF the cluster number is not printed; a link prints its number in decimal.
  EXPECT_EQ(clusterKindText(EOF_CLUSTER, 7), "EOF");
  EXPECT_EQ(clusterKindText(NEXT_CLUSTER, 1234), "1234");
  EXPECT_EQ(fileSystemName(FsKind::FAT, FatType::FAT16_32), "FAT16_32");
  // A FatType outside the enumerators is named FATXX.
  EXPECT_EQ(fileSystemName(FsKind::FAT, static_cast<FatType>(9)), "FATXX");
}

// 0x123, 0x456, 0x789 pack as 23 61 45 89 67; a buffer that starts half a byte
// in shifts every entry by one nibble.
TEST(Rules, Fat12EntriesPackTwoPerThreeBytes) {
  // Entry 0 is byte 0 plus the low nibble of byte 1 (0x123); entry 1 is the high nibble of byte 1
  // plus byte 2 (0x456).
  std::vector<uint8_t> bytes = {0x23, 0x61, 0x45, 0x89, 0x67};
  ConstArray packed(bytes.data(), 5);
  EXPECT_EQ(readFatEntry(F12, 0, packed), 0x123u);
  EXPECT_EQ(readFatEntry(F12, 1, packed), 0x456u);
  EXPECT_EQ(readFatEntry(F12, 2, packed), 0x789u);
  // Entry 3 would need bytes past the fifth, so reading it throws.
  EXPECT_THROW(readFatEntry(F12, 3, packed), std::out_of_range);
  // With base 1 the entry begins at the high nibble of byte 0: nibbles 2, 1 and 6 give 0x612.
  EXPECT_EQ(readFatEntry(F12, 0, packed, 1), 0x612u);

  // Writing every entry of a buffer in turn leaves each neighbour intact.
  for (uint32_t base : {0u, 1u}) {
    // Nine 12-bit entries take 13.5 bytes, or 14 with the half-byte base, inside 16 bytes whose
    // 0xAA fill exposes stray writes.
    std::vector<uint8_t> buffer(16, 0xAA);
    Array out(buffer.data(), 16);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 9; ++i) {
      // These products masked to 12 bits are nine different values, so an entry overwritten by a
      // neighbour is caught.
      values.push_back((0x5A3 * (i + 1)) & 0xFFF);
      writeFatEntry(F12, i, out, values.back(), base);
    }
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(readFatEntry(F12, i, out, base), values[i]) << base << " " << i;
    if (base == 1) {
      EXPECT_EQ(buffer[0] & 0x0F, 0x0A);  // the nibble before the buffer's first entry
    }
  }
}

TEST(Rules, Fat16And32EntriesAreLittleEndianWords) {
  std::vector<uint8_t> bytes(16, 0);
  Array buffer(bytes.data(), 16);
  // FAT16 entry 1 occupies bytes 2-3, low byte first.
  writeFatEntry(F16, 1, buffer, 0xFFF8);
  EXPECT_EQ(bytes[2], 0xF8);
  EXPECT_EQ(readFatEntry(F16, 1, buffer), 0xFFF8u);
  buffer.setU32(8, 0xA0000000);
  // Entry 2 is bytes 8-11; the top nibble 0xA is preserved while the 28 value bits are written,
  // and reading masks it off.
  writeFatEntry(F32, 2, buffer, 0xFFFFFFF7);  // only 28 bits are stored
  EXPECT_EQ(buffer.u32(8), 0xAFFFFFF7u);
  EXPECT_EQ(readFatEntry(F32, 2, buffer), 0x0FFFFFF7u);
  // Entry 4 would need bytes 16-19 of a 16-byte buffer.
  EXPECT_THROW(readFatEntry(F32, 4, buffer), std::out_of_range);
  // FAT16_32 names no entry width, so it cannot be read.
  EXPECT_THROW(readFatEntry(FatType::FAT16_32, 0, buffer), std::runtime_error);
}

TEST(Rules, FatParamsClusterArithmetic) {
  FAT_FS_PARAMS p;
  // Data runs from LBA 1100 to 2999: 2000 − 100 = 1900 sectors, divided by 4 gives 475 clusters,
  // numbered 2 to 476.
  p.startingLba = 1000;
  p.totalSectors = 2000;
  p.sectorsPerCluster = 4;
  p.dataClusterLba = 1100;
  EXPECT_EQ(p.clusterCount(), 475u);
  EXPECT_FALSE(p.isValidCluster(1));
  EXPECT_TRUE(p.isValidCluster(2));
  EXPECT_TRUE(p.isValidCluster(476));
  EXPECT_FALSE(p.isValidCluster(477));

  testutil::clearLog();
  EXPECT_EQ(p.get_cluster_LBA(476), 1100u + 474 * 4);
  EXPECT_EQ(testutil::logText(), "");
  // A cluster past the range still gets the arithmetic LBA, but a line is logged.
  EXPECT_EQ(p.get_cluster_LBA(477), 1100u + 475 * 4);
  EXPECT_EQ(testutil::logText(), "FAT_FS_PARAMS(22): FAT_FS_PARAMS::get_cluster_LBA: 477\n");

  // Zero sectors per cluster makes clusterCount throw the error tagged 8.
  p.sectorsPerCluster = 0;
  try {
    p.clusterCount();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "FAT_FS_PARAMS(8)");
  }
}

TEST(Rules, ChsConversion) {
  // One cylinder is 255 × 63 = 16065 sectors, so 1,000,000 sectors give 62 whole cylinders.
  DiskGeometry g = makeGeometry(1000000, 255, 63, 512);
  EXPECT_EQ(g.cylinders, 62u);
  EXPECT_EQ(g.cylinderSectors, 62u * 255 * 63);
  struct Case {
    uint64_t lba;
    ChsAddress chs;
  };
  // LBA 63 is past the 63 sectors of head 0, so it is head 1, sector 1; LBA 16065 starts cylinder
  // 1. Cylinders are not capped, so LBAs past the disk and past 2^32 still convert both ways.
  const Case cases[] = {
      {0, {0, 0, 1}},          {62, {0, 0, 63}},      {63, {0, 1, 1}},
      {16064, {0, 254, 63}},   {16065, {1, 0, 1}},    {1000000, {62, 63, 2}},
      {0xFFFFFFFFull, {267349, 89, 4}}, {uint64_t{1} << 40, {68441433, 105, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lba);
    std::optional<ChsAddress> chs = lbaToChs(c.lba, g);
    ASSERT_TRUE(chs);
    EXPECT_EQ(*chs, c.chs);
    EXPECT_EQ(chsToLba(chs->cylinder, chs->head, chs->sector, g), c.lba);
  }
  // A geometry without heads or sectors has no CHS addresses (and must not divide by zero).
  EXPECT_FALSE(lbaToChs(100, makeGeometry(1000, 0, 63, 512)));
  EXPECT_FALSE(lbaToChs(100, makeGeometry(1000, 255, 0, 512)));
  // Zero heads also give a cylinder count of 0.
  EXPECT_EQ(makeGeometry(1000, 0, 63, 512).cylinders, 0u);
}

namespace {
// A reader that only reports a size; every read fails, so the geometry must come from the size and
// properties alone.
class SizedReader : public dt::Reader {
 public:
  explicit SizedReader(uint64_t bytes) { setSize(bytes); }
  bool read(uint64_t, void*, uint64_t) override { return false; }
};
}  // namespace

TEST(Rules, GeometryFromDriverProperties) {
  Driver driver(std::make_shared<SizedReader>(uint64_t{2000000} * 512), 512);
  // With no properties the geometry defaults to 255 heads and 63 sectors.
  EXPECT_EQ(geometryFromDriver(driver, false), makeGeometry(2000000, 255, 63, 512));
  driver.properties().set("HEADS", "16");
  driver.properties().set("SECTORS", "32");
  driver.properties().set("REPAIR_HEADS", "240");
  // REPAIR_SECTORS holds no number, so the repair geometry falls back to 63 sectors while taking
  // 240 heads from REPAIR_HEADS.
  driver.properties().set("REPAIR_SECTORS", "nonsense");
  DiskGeometry plain = geometryFromDriver(driver, false);
  EXPECT_EQ(plain.heads, 16u);
  EXPECT_EQ(plain.sectors, 32u);
  // 16 × 32 = 512 sectors per cylinder gives 3906 cylinders.
  EXPECT_EQ(plain.cylinders, 2000000u / 512);
  EXPECT_EQ(plain.sectorSize, 512u);
  DiskGeometry repair = geometryFromDriver(driver, true);
  EXPECT_EQ(repair.heads, 240u);
  EXPECT_EQ(repair.sectors, 63u);
  // 240 × 63 = 15120 sectors per cylinder; 132 whole cylinders hold 1,995,840 sectors.
  EXPECT_EQ(repair.cylinderSectors, 2000000u / (240 * 63) * 240 * 63);
}

TEST(Rules, SystemIds) {
  struct Case {
    uint8_t id;
    FsKind kind;
    FatType type;
    bool known, extended;
  };
  // 0x05 and 0x0F mark extended partitions; 0x0E and 0x83 are unknown here.
  const Case cases[] = {
      {0x01, FsKind::FAT, F12, true, false},   {0x04, FsKind::FAT, F16, true, false},
      {0x05, FsKind::None, NONE, true, true},  {0x06, FsKind::FAT, F16, true, false},
      {0x07, FsKind::NTFS, NONE, true, false}, {0x0B, FsKind::FAT, F32, true, false},
      {0x0C, FsKind::FAT, F32, true, false},   {0x0E, FsKind::None, NONE, false, false},
      {0x0F, FsKind::None, NONE, true, true},  {0x17, FsKind::NTFS, NONE, true, false},
      {0x83, FsKind::None, NONE, false, false}, {0x86, FsKind::NTFS, NONE, true, false},
      {0x87, FsKind::NTFS, NONE, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    EXPECT_EQ(systemIdToKind(c.id), std::make_pair(c.kind, c.type));
    EXPECT_EQ(isKnownSystemId(c.id), c.known);
    EXPECT_EQ(isExtendedSystemId(c.id), c.extended);
  }
  struct Compat {
    FsKind kind;
    FatType type;
    std::vector<uint8_t> ids;
  };
  // Every id from 0 to 255 is checked against each pair. FAT12 accepts 0x06 as well as 0x01,
  // FAT16_32 accepts every FAT16 and FAT32 id, and a FAT kind without a type accepts none.
  const Compat compat[] = {
      {FsKind::FAT, F12, {0x01, 0x06}},
      {FsKind::FAT, F16, {0x04, 0x06}},
      {FsKind::FAT, F32, {0x0B, 0x0C}},
      {FsKind::FAT, FatType::FAT16_32, {0x04, 0x06, 0x0B, 0x0C}},
      {FsKind::NTFS, NONE, {0x07, 0x17, 0x86, 0x87}},
      {FsKind::FAT, NONE, {}},
      {FsKind::None, NONE, {}},
  };
  for (const Compat& c : compat) {
    for (unsigned id = 0; id < 256; ++id) {
      bool expected = std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
      EXPECT_EQ(isSystemIdCompatible(static_cast<uint8_t>(id), c.kind, c.type), expected)
          << "id " << id << " kind " << static_cast<int>(c.kind) << " type " << static_cast<int>(c.type);
    }
  }
}

TEST(Rules, PartitionTypeNames) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, "Unused"}, {0x01, "FAT 12"}, {0x07, "NTFS"}, {0x0C, "FAT32X"}, {0x52, "CP/M"}, {0x61, "SpdStr"},
      {0x83, "Linux"},  {0xDB, "CP/M"},   {0xE3, "DOS RO"}, {0xFF, "XnxBBT"}, {0x13, "(13h)"}, {0x0D, "(0Dh)"},
      {0xAB, "(ABh)"},  {0xFD, "(FDh)"},
  };
  // Ids without a name print as two hex digits with an h suffix, in parentheses.
  for (const auto& [id, name] : cases) EXPECT_EQ(partitionTypeName(id), name) << static_cast<int>(id);
}
