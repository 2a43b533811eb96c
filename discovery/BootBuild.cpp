// The boot sector builders: every field the evidence gives, a default with a
// log line for every field it does not.
#include "discovery/BootBuild.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "main/DebugLog.h"
#include "ondisk/BootFields.h"
#include "ondisk/mbr/Geometry.h"
#include "ondisk/SectorLayout.h"
#include "storage/Driver.h"

namespace {

using namespace ondisk::boot;

// Fields beyond the shared first 64 bytes, by layout.
constexpr uint32_t kFat16DriveNumber = 36;
constexpr uint32_t kFat16ExtSignature = 38;
constexpr uint32_t kFat16FsType = 54;
constexpr uint32_t kFat32Flags = 40;
constexpr uint32_t kFat32Version = 42;
constexpr uint32_t kFat32InfoSector = 48;
constexpr uint32_t kFat32BackupSector = 50;
constexpr uint32_t kFat32DriveNumber = 64;
constexpr uint32_t kFat32ExtSignature = 66;
constexpr uint32_t kFat32FsType = 82;
constexpr uint32_t kNtfsDriveAndSignature = 36;
constexpr uint32_t kNtfsIndexBufferSize = 68;
constexpr uint32_t kFsTypeLength = 8;

// writeCommon accepts either start form: a short jump followed by a NOP, or a near jump.
constexpr uint8_t kJumpShort = 0xEB;
constexpr uint8_t kJumpNear = 0xE9;
constexpr uint8_t kNop = 0x90;
constexpr uint8_t kNtfsJumpTarget = 0x52;
constexpr uint8_t kFirstHardDisk = 0x80;
constexpr uint8_t kLastHardDisk = 0x83;
constexpr uint8_t kExtendedSignature = 0x29;
constexpr uint8_t kMediaFixed = 0xF8;
constexpr uint8_t kMediaFloppy = 0xF0;
constexpr uint32_t kNtfsDriveWord = 0x00800080;
constexpr uint32_t kDirEntriesPerSector = 16;
constexpr uint32_t kDirEntryBytes = 32;
constexpr uint32_t kFat12RootEntries = 224;
constexpr uint32_t kFat16RootEntries = 512;
constexpr uint32_t kFat32ReservedSectors = 32;
constexpr uint32_t kFat32RootCluster = 2;
constexpr uint32_t kFat32BackupOffset = 6;
constexpr uint32_t kUnpartitionedHidden = 63;
constexpr uint32_t kFat32EntriesPerSector = 128;
constexpr uint32_t kNtfsIndexBufferSectors = 8;

// Differences of evidence that do not fit each other stay at 0 instead of
// wrapping round to huge sizes.
uint64_t minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// Values are cut to the field's width; callers read the field back so that later arithmetic uses
// what was actually stored.
uint16_t low16(uint64_t v) { return static_cast<uint16_t>(v); }
uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v); }

// The returned Array writes straight into the sector's bytes.
Array edit(BootSector& sector) { return Array(sector.data(), kSectorSize); }

// An existing jump is kept; otherwise a short jump to jumpTarget is written. The sector-size
// field, the signature and the geometry from settings are always overwritten.
void writeCommon(BootSector& s, const BootBuildSettings& settings, uint8_t jumpTarget) {
  bool jumpKept = (s[0] == kJumpShort && s[2] == kNop) || s[0] == kJumpNear;
  if (!jumpKept) {
    s[0] = kJumpShort;
    s[1] = jumpTarget;
    s[2] = kNop;
  }
  Array a = edit(s);
  a.setU16(kSectorSizeField, kSectorSize);
  a.setU16(ondisk::kSignatureOffset, ondisk::kSectorSignature);
  a.setU16(kSectorsPerTrack, low16(settings.repairSectors));
  a.setU16(kNumberOfHeads, low16(settings.repairHeads));
}

// Worked cases: 50000 sectors give 50000 in the 16-bit field and 0 in the 32-bit one, while 70000
// gives 0 and 70000.
void writeTotals(Array a, uint64_t layoutSectors) {
  // A FAT volume counts its sectors in 32 bits; larger evidence cannot be a FAT volume's.
  const uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(layoutSectors, kMaxSector32));
  a.setU16(kTotalSectors16, total <= 0xFFFF ? low16(total) : 0);
  a.setU32(kTotalSectors32, total >= 0x10000 ? total : 0);
}

// A stored value equal to the volume start is kept: some tools write the
// absolute start into every table level.
void writeHidden(Array a, const FsCandidate& cand, const BootBuildSettings& settings, uint32_t unpartitioned) {
  // Without partition tables a fixed value is written. Otherwise the field gets the distance from
  // the table start pLba to the volume. If pLba lies past lba, the difference wraps above
  // kMaxSector32 and the field stays as it was.
  if (!settings.usesPartitionTables) {
    a.setU32(kHiddenSectors, unpartitioned);
  } else if (a.u32(kHiddenSectors) != cand.lba && cand.lba - cand.pLba <= kMaxSector32) {
    // The field is 32-bit: for a volume that lies further from its table it
    // says nothing true, so what the sector holds stays.
    a.setU32(kHiddenSectors, low32(cand.lba - cand.pLba));
  }
}

// A drive number outside 0x80..0x83 becomes 0x80, and the extended signature is always set. The
// 8-byte type label is replaced only when isPlainText rejects it.
void writeExtended(Array a, uint32_t driveAt, uint32_t signatureAt, uint32_t typeAt, const char* type) {
  uint8_t drive = a.u8(driveAt);
  if (drive < kFirstHardDisk || drive > kLastHardDisk) a.setU8(driveAt, kFirstHardDisk);
  a.setU8(signatureAt, kExtendedSignature);
  if (!isPlainText(a.sub(typeAt, kFsTypeLength))) a.copyFrom(typeAt, type, kFsTypeLength);
}

// The first row whose limit is at least the size gives the sectors per cluster; 0 means the size
// does not suit the variant.
struct SizeRow {
  uint32_t limit;
  uint32_t clusterSectors;
};

// For example, FAT16 with 100000 sectors falls in the 262144 row and gets 4, while 8400 sectors or
// fewer get 0. FAT32 with 1,000,000 sectors gets 8.
constexpr SizeRow kFat16Rows[] = {{8400, 0},     {32680, 2},    {262144, 4},  {524288, 8},
                                  {1048576, 16}, {2097152, 32}, {4194304, 64}, {4294967295u, 0}};
constexpr SizeRow kFat32Rows[] = {{66600, 0},     {532480, 1},   {16777216, 8},
                                  {33554432, 16}, {67108864, 32}, {4294967295u, 64}};

template <size_t N>
uint32_t lookup(const SizeRow (&rows)[N], uint64_t size) {
  // Rows are in ascending limit order, so the first match is the smallest band; a size above every
  // limit falls through to 0.
  for (const SizeRow& row : rows)
    if (row.limit >= size) return row.clusterSectors;
  return 0;
}

}  // namespace

BootBuildSettings bootBuildSettings(const Driver& driver) {
  BootBuildSettings settings;
  DiskGeometry repair = geometryFromDriver(driver, true);
  settings.repairSectors = repair.sectors;
  settings.repairHeads = repair.heads;
  settings.usesPartitionTables = driver.facts().usesPartitionTables;
  settings.isFloppy = driver.facts().isFloppy;
  return settings;
}

// A root with fixed entries (FAT12/16) uses its own LBA. Otherwise the root cluster's LBA is used.
FsCandidate evidenceFromFatParams(const FAT_FS_PARAMS& p) {
  FsCandidate e;
  e.lba = p.startingLba;
  e.layoutSectors = p.totalSectors;
  e.hasFats = true;
  e.fatLba = p.fatLba;
  e.fatSects = p.sectorsPerFat;
  e.hasSubDir = true;
  e.clusterSectors = p.sectorsPerCluster;
  e.cluster2Lba = p.dataClusterLba;
  e.hasRootDir = true;
  e.rootLba = p.rootDirEntries != 0 ? p.rootDirLba : p.get_cluster_LBA(p.rootDirCluster);
  return e;
}

FsCandidate evidenceFromNtfsParams(const NTFS_FS_PARAMS& p) {
  FsCandidate e;
  e.lba = p.startingLba;
  // The backup boot sector follows the sectors the boot sector counts.
  e.layoutSectors = p.totalSectors + 1;
  e.hasNtfsVolume = true;
  // For example, start 2048, MFT LCN 4 and 8 sectors per cluster give 2080; buildNtfsBoot reverses
  // this to get cluster 4.
  e.mftLba = p.startingLba + p.mftLcn * p.sectorsPerCluster;
  e.mftMirrLba = p.startingLba + p.mftMirrLcn * p.sectorsPerCluster;
  e.ntfsClusterSectors = low32(p.sectorsPerCluster);
  e.ntfsRecordSectors = low32(p.sectorsPerFileRecord);
  return e;
}

uint32_t defaultClusterSectors(uint64_t size, FatType variant) {
  switch (variant) {
    case FatType::FAT12: return 1;
    case FatType::FAT16: return lookup(kFat16Rows, size);
    case FatType::FAT32: return lookup(kFat32Rows, size);
    default: return 0;
  }
}

// For example, 300000 sectors fall in the second band and get 2 sectors per cluster.
uint32_t defaultNtfsClusterSectors(uint64_t size) {
  if (size <= 255999) return 1;
  if (size <= 499999) return 2;
  if (size <= 999999) return 4;
  return 8;
}

// "FAT16   " passes and an all-space field passes. "FAT 16  " fails because a digit follows a
// space, and any punctuation fails.
bool isPlainText(ConstArray field) {
  bool spaces = false;
  for (uint32_t i = 0; i < field.size(); ++i) {
    uint8_t c = field.u8(i);
    if (c == ' ') {
      spaces = true;
    } else if (spaces || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// Fields are written in dependency order: cluster size, reserved, root entries, totals, FAT size,
// hidden. Each value is read back after writing, so a truncated value such as a cluster size of
// 256 stored as 0 is what later steps use.
void buildFat1216Boot(const FsCandidate& cand, BootSector& sector, const BootBuildSettings& settings, bool isFat12) {
  writeCommon(sector, settings, 0x00);
  Array a = edit(sector);
  FatType variant = isFat12 ? FatType::FAT12 : FatType::FAT16;

  uint32_t clusterSectors = cand.clusterSectors;
  if (!cand.hasSubDir) {
    clusterSectors = defaultClusterSectors(cand.layoutSectors, variant);
    DebugLog() << "DL(457): " << "bClustSize set to default " << clusterSectors << "\n";
  }
  a.setU8(kSectorsPerCluster, static_cast<uint8_t>(clusterSectors));
  clusterSectors = a.u8(kSectorsPerCluster);

  uint64_t reserved = 1;
  if (cand.hasFats) {
    // The reserved area runs from the volume start to the first FAT.
    reserved = minus(cand.fatLba, cand.lba);
  } else {
    DebugLog() << "DL(463): " << "wResSects set to default " << "\n";
  }
  a.setU16(kReservedSectors, low16(reserved));
  reserved = a.u16(kReservedSectors);
  a.setU8(kNumberOfFats, kFatCopies);

  uint64_t rootEntries = isFat12 ? kFat12RootEntries : kFat16RootEntries;
  if (cand.hasSubDir && cand.hasFats) {
    // The root directory fills the gap between the end of the two FATs and cluster 2. For example,
    // fatLba 100 with 9-sector FATs ends at 118; cluster 2 at 132 leaves 14 sectors, which is 224
    // entries.
    rootEntries = minus(cand.cluster2Lba, cand.fatLba + 2ull * cand.fatSects) * kDirEntriesPerSector;
  } else if (cand.hasSubDir && cand.hasRootDir) {
    rootEntries = minus(cand.cluster2Lba, cand.rootLba) * kDirEntriesPerSector;
  } else {
    DebugLog() << "DL(482): " << "wRootEntries set to default " << "\n";
  }
  a.setU16(kRootEntries, low16(rootEntries));
  rootEntries = a.u16(kRootEntries);

  writeTotals(a, cand.layoutSectors);
  a.setU8(kMediaDescriptor, settings.isFloppy ? kMediaFloppy : kMediaFixed);

  uint64_t rootSectors = sectorsFor(rootEntries * kDirEntryBytes);
  // The data area is divided into clusters, plus the two FAT entries that precede cluster 2. For
  // example, 20000 sectors with 1 reserved, 14 root sectors and 4 per cluster give 4996 + 2 = 4998
  // clusters. FAT12 uses 1.5 bytes per entry and FAT16 uses 2.
  uint64_t clusters = clusterSectors ? minus(cand.layoutSectors, reserved + rootSectors) / clusterSectors + 2 : 0;
  uint64_t fatBytes = isFat12 ? clusters * 3 / 2 : clusters * 2;
  uint64_t computed = sectorsFor(fatBytes);

  uint64_t fatSectors = computed;
  if (cand.hasFats) {
    fatSectors = cand.fatSects;
  } else if (cand.hasRootDir) {
    // The space between the reserved area and the root holds both FATs, hence the halving.
    fatSectors = minus(cand.rootLba, cand.lba + reserved) / 2;
    DebugLog() << "DL(505): " << "wFatSects set to default " << fatSectors << " root directory" << "\n";
  } else {
    DebugLog() << "DL(508): " << "wFatSects set to default " << "\n";
  }
  a.setU16(kSectorsPerFat16, low16(fatSectors));
  // A mismatch with the computed size is only logged; the evidence decides what is stored.
  if (a.u16(kSectorsPerFat16) != computed) DebugLog() << "DL(512): " << "new_b->wFatSects != SectorsPerFAT " << computed << "\n";

  // The unpartitioned hidden count is 0 for FAT12 and 63 for FAT16.
  writeHidden(a, cand, settings, isFat12 ? 0 : kUnpartitionedHidden);
  if (!isFat12) writeExtended(a, kFat16DriveNumber, kFat16ExtSignature, kFat16FsType, "FAT16   ");
}

void buildFat32Boot(const FsCandidate& cand, BootSector& sector, const BootBuildSettings& settings) {
  writeCommon(sector, settings, 0x00);
  Array a = edit(sector);

  uint32_t clusterSectors = cand.clusterSectors;
  if (!cand.hasSubDir) {
    clusterSectors = defaultClusterSectors(cand.layoutSectors, FatType::FAT32);
    DebugLog() << "DL(595): " << "bClustSize set to default " << "\n";
  }
  a.setU8(kSectorsPerCluster, static_cast<uint8_t>(clusterSectors));
  clusterSectors = a.u8(kSectorsPerCluster);

  uint64_t reserved = kFat32ReservedSectors;
  if (cand.hasFats) {
    reserved = minus(cand.fatLba, cand.lba);
  } else {
    DebugLog() << "DL(601): " << "wResSects set to default " << "\n";
  }
  a.setU16(kReservedSectors, low16(reserved));
  reserved = a.u16(kReservedSectors);

  a.setU8(kNumberOfFats, kFatCopies);
  a.setU16(kRootEntries, 0);
  writeTotals(a, cand.layoutSectors);
  a.setU8(kMediaDescriptor, kMediaFixed);
  a.setU16(kSectorsPerFat16, 0);
  writeHidden(a, cand, settings, kUnpartitionedHidden);

  // The published FAT32 size formula, with a cluster standing in for the
  // root-directory sectors it subtracts.
  uint64_t t = uint64_t{kFat32EntriesPerSector} * clusterSectors + 1;
  uint64_t computed = minus(cand.layoutSectors + uint64_t{kFat32EntriesPerSector} * clusterSectors,
                            reserved + clusterSectors) / t;

  uint64_t fatSectors = computed;
  // A known cluster 2 is preferred: the gap after the reserved area holds both FATs, so it is
  // halved.
  if (cand.hasSubDir && cand.lba + reserved < cand.cluster2Lba) {
    fatSectors = (cand.cluster2Lba - cand.lba - reserved) / 2;
  } else if (cand.hasFats) {
    fatSectors = cand.fatSects;
  } else if (cand.hasRootDir) {
    fatSectors = minus(cand.rootLba, cand.lba + reserved) / 2;
    DebugLog() << "DL(645): " << "FAT32.lFatSects set to default " << fatSectors << " root directory\n";
  } else {
    DebugLog() << "DL(649): " << "FAT32.lFatSects set to default " << fatSectors << " docs\n";
  }
  a.setU32(kSectorsPerFat32, low32(fatSectors));
  fatSectors = a.u32(kSectorsPerFat32);
  if (fatSectors != computed) DebugLog() << "DL(652): " << "new_b->FAT32.lFatSects != FATSz " << computed << "\n";

  // The root cluster is its distance from the data start in clusters plus 2, so a root right at
  // dataStart is cluster 2.
  uint64_t dataStart = cand.lba + reserved + 2 * fatSectors;
  if (cand.hasRootDir && cand.rootLba >= dataStart && clusterSectors != 0) {
    a.setU32(kRootCluster32, low32((cand.rootLba - dataStart) / clusterSectors + 2));
  } else {
    a.setU32(kRootCluster32, kFat32RootCluster);
    DebugLog() << "DL(666): " << "FAT32.lRootCluster set to default " << "\n";
  }

  a.setU16(kFat32Flags, 0);
  a.setU16(kFat32Version, 0);
  a.setU16(kFat32InfoSector, 1);
  a.setU16(kFat32BackupSector, kFat32BackupOffset);
  writeExtended(a, kFat32DriveNumber, kFat32ExtSignature, kFat32FsType, "FAT32   ");
}

// The cluster size comes from the evidence. Without evidence, a nonzero stored value is kept, and
// only a zero is replaced by the default.
void buildNtfsBoot(const FsCandidate& cand, BootSector& sector, const BootBuildSettings& settings) {
  writeCommon(sector, settings, kNtfsJumpTarget);
  Array a = edit(sector);
  a.copyFrom(kOemName, "NTFS    ", kOemNameLength);

  if (cand.hasNtfsVolume) {
    a.setU8(kSectorsPerCluster, static_cast<uint8_t>(cand.ntfsClusterSectors));
  } else if (uint8_t stored = a.u8(kSectorsPerCluster); stored != 0) {
    DebugLog() << "DL(811): " << "bClustSize not set (left " << unsigned{stored} << ")" << "\n";
  } else {
    a.setU8(kSectorsPerCluster, static_cast<uint8_t>(defaultNtfsClusterSectors(cand.layoutSectors)));
    DebugLog() << "DL(809): " << "bClustSize set to default " << "\n";
  }
  uint32_t clusterSectors = a.u8(kSectorsPerCluster);

  a.setU8(kNumberOfFats, 0);
  a.setU8(kMediaDescriptor, kMediaFixed);
  a.setU16(kSectorsPerFat16, 0);
  // This follows writeHidden except that a stored value equal to the volume start is not kept.
  if (!settings.usesPartitionTables)
    a.setU32(kHiddenSectors, kUnpartitionedHidden);
  else if (cand.lba - cand.pLba <= kMaxSector32)
    a.setU32(kHiddenSectors, low32(cand.lba - cand.pLba));
  a.setU32(kNtfsDriveAndSignature, kNtfsDriveWord);
  // The volume's last sector holds the backup boot sector and is not counted.
  a.setU64(kNtfsTotalSectors, minus(cand.layoutSectors, 1));

  if (cand.hasNtfsVolume) {
    // A zero cluster size leaves both cluster numbers at 0 instead of dividing by it.
    uint64_t mft = clusterSectors ? minus(cand.mftLba, cand.lba) / clusterSectors : 0;
    uint64_t mirror = clusterSectors ? minus(cand.mftMirrLba, cand.lba) / clusterSectors : 0;
    a.setU64(kNtfsMftCluster, mft);
    a.setU64(kNtfsMftMirrCluster, mirror);
    uint32_t records = cand.ntfsRecordSectors;
    // A record of whole clusters stores the cluster count; for example, 2 record sectors with
    // 1-sector clusters give 2.
    if (clusterSectors != 0 && records % clusterSectors == 0 && records / clusterSectors >= 1) {
      a.setU32(kNtfsFileRecordSize, records / clusterSectors);
    } else {
      // Records smaller than a cluster: the negative power of two of their
      // byte size. A size that is no power of two is rounded down to one.
      uint64_t bytes = uint64_t{records} * kSectorSize;
      // For example, 2-sector records give 1024 bytes and a bit width of 11, so 256 − 10 = 246 is
      // stored, the low byte of −10, meaning 2^10 bytes.
      uint32_t value = bytes ? 256 - static_cast<uint32_t>(std::bit_width(bytes) - 1) : 0;
      a.setU32(kNtfsFileRecordSize, value);
      DebugLog() << "DL(861): " << "clusters_per_file_record_u32 set to " << value
                 << " (sectorsPerFileRecord = " << records << ", bClustSize = " << clusterSectors << ")" << "\n";
    }
  } else {
    DebugLog() << "DL(879): " << "MFT_data_LCN_u64 not set" << "\n";
  }

  // The field holds clusters per 8-sector index buffer: 2-sector clusters give 4, clusters over 8
  // sectors give 1, and a zero cluster size leaves 0.
  uint32_t indexBuffer = 0;
  if (clusterSectors > kNtfsIndexBufferSectors) {
    indexBuffer = 1;
  } else if (clusterSectors != 0) {
    indexBuffer = kNtfsIndexBufferSectors / clusterSectors;
  }
  a.setU32(kNtfsIndexBufferSize, indexBuffer);
}
