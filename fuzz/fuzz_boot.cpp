// The sector tests over arbitrary bytes: partition tables, boot sectors, FAT
// starts and directory sectors must answer without reading out of bounds,
// throwing or tripping the sanitizers, whatever a damaged disk holds.
#include <cstdint>
#include <cstring>

#include "main/DebugLog.h"
#include "ondisk/BootParams.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/mbr/Geometry.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/SectorLayout.h"

namespace {

void testSector(ConstArray sector) {
  if (isPartitionTable(sector)) decodePartitionTable(sector, 0xFFFFFFF0u);
  for (uint32_t i = 0; i < ondisk::kPartitionEntries && sector.size() >= kSectorSize; ++i)
    isValidPartitionEntry(sector.sub(ondisk::kPartitionTableOffset + i * ondisk::kPartitionEntrySize, ondisk::kPartitionEntrySize));
  decodeBoot(sector);
  decodeForeignSectorBoot(sector);

  for (uint32_t lba : {0u, 63u, 0xFFFFFF00u}) {
    FAT_FS_PARAMS fat;
    if (makeFatFsParams(lba, sector, fat)) {
      uint32_t clusters = fat.clusterCount();
      fat.get_cluster_LBA(2);
      fat.get_cluster_LBA(clusters + 1);
      fat.text();
    }
    NTFS_FS_PARAMS ntfs;
    if (makeNtfsFsParams(lba, sector, ntfs)) {
      ntfs.clusterCount();
      ntfs.text();
    }
  }

  isFatStartSector(sector);
  for (uint32_t codePage : {437u, ondisk::kCodePageShiftJis}) {
    checkDirSector(sector, 0, codePage);
    checkDirSector(sector, 4096, codePage);
  }
  if (sector.size() >= kSectorSize) {
    for (uint32_t i = 0; i < 16; ++i) isValidDirEntry(sector.sub(i * 32, 32), 0, ondisk::kCodePageShiftJis);
    DiskGeometry geometry = makeGeometry(sector.u64(0), sector.u16(8), sector.u16(10), kSectorSize);
    if (std::optional<ChsAddress> chs = lbaToChs(sector.u64(16), geometry)) chsToLba(chs->cylinder, chs->head, chs->sector, geometry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  // The input as it comes (often short), and as one whole sector.
  testSector(ConstArray(data, static_cast<uint32_t>(size < kSectorSize ? size : kSectorSize)));
  uint8_t sector[kSectorSize] = {};
  std::memcpy(sector, data, size < sizeof sector ? size : sizeof sector);
  // Most interesting paths need the signature; give every input a chance at them.
  sector[510] = 0x55;
  sector[511] = 0xAA;
  testSector(ConstArray(sector, sizeof sector));
  return 0;
}
