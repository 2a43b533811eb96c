// Volumes the fuzzers found to break the tree, rebuilt by patching a real
// image: each must be refused up front or built and walked without trouble.
#include "support/FatTestImage.h"
#include "ondisk/BootFields.h"

using namespace fattest;

namespace {

// Sectors per FAT on both sides of each gap between the FAT12, FAT16 and
// FAT32 ranges. The entry width follows from this size, so a size in a gap
// used to pass the boot sector test and then abort the tree build.
TEST(FatFuzzRegression, FatSizeBetweenVariantsIsRefusedBeforeTheTree) {
  const Volume& v = volume("fat12");
  struct Case {
    uint32_t sectorsPerFat;
    bool usable;
  };
  const Case cases[] = {
      {12, true},   {13, false},  {15, false},  {16, true},       {256, true},
      {257, false}, {511, false}, {512, true},  {0x200001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sectorsPerFat);
    std::vector<uint8_t> bytes = v.bytes;
    Array boot(bytes.data(), 512);
    // Large FATs need the 32-bit fields; a total well past the FATs keeps
    // the data area inside the volume whatever the FAT size.
    boot.setU16(ondisk::boot::kSectorsPerFat16, 0);
    boot.setU32(ondisk::boot::kSectorsPerFat32, c.sectorsPerFat);
    boot.setU16(ondisk::boot::kTotalSectors16, 0);
    boot.setU32(ondisk::boot::kTotalSectors32, 0x00F00000);

    FAT_FS_PARAMS params;
    EXPECT_EQ(makeFatFsParams(0, ConstArray(bytes.data(), 512), params), c.usable);
    EXPECT_EQ(params.isValid(), c.usable);
    if (!c.usable) continue;
    Tree map;
    ASSERT_NO_THROW(map = buildTree(driverOver(bytes), params));
    EXPECT_NE(map->getNode(map->rootKey()), nullptr);
  }
}

}  // namespace
