#pragma once
// One candidate file system: everything the scan results say about a volume
// that may start at one LBA, grouped by the kind of evidence, with the size
// range that evidence allows. The layout fields are filled later, when the
// candidate is placed into a rebuilt disk layout.
#include <array>
#include <cstdint>
#include <ostream>

#include "ondisk/BootParams.h"
#include "ondisk/fat/FatBoot.h"
#include "ondisk/FsTypes.h"
#include "ondisk/ntfs/NtfsBoot.h"
#include "ondisk/VolumeParams.h"
#include "storage/Sector.h"

class Driver;

// One slot of a partition-table entry of the layout; empty when systemId is 0.
struct LayoutSlot {
  uint8_t systemId = 0;
  Lba lba = 0;  // absolute; the table holds it relative to its own base, in 32 bits
  uint32_t sectors = 0;
  bool operator==(const LayoutSlot&) const = default;
};

struct FsCandidate {
  Lba lba = 0;  // volume start

  // Part: a partition-table entry describes a volume here.
  bool hasPart = false;
  uint8_t partSystemId = 0;
  uint64_t partSectors = 0;
  Lba pTableLba = 0;
  uint32_t pTableEntry = 0;
  // The entry is one of a GUID partition table (pTableLba: its header); its
  // system id is the one the volume's own structures imply.
  bool partIsGpt = false;

  // Boot: the volume's own boot sector.
  bool hasBoot = false;
  BootParams boot;

  // BootBackup: a copy of the boot sector found elsewhere.
  bool hasBootBackup = false;
  BootParams bootBackup;
  Lba bootBackupLba = 0;

  // FATs: the two FAT copies.
  bool hasFats = false;
  FatType fatType = FatType::None;
  Lba fatLba = 0;
  uint32_t fatSects = 0;
  bool fatHit = false;     // a FAT-start hit at fatLba
  bool mirrorHit = false;  // a FAT-start hit at fatLba + fatSects

  // RootDir: the FAT12/16 root directory or the FAT32 root cluster.
  bool hasRootDir = false;
  Lba rootLba = 0;
  uint32_t rootLastCluster = 0;

  // SubDir: the cluster geometry that subdirectories agree on.
  bool hasSubDir = false;
  uint32_t clusterSectors = 0;
  Lba cluster2Lba = 0;
  uint32_t lastCluster = 0;
  uint32_t maxThisCluster = 0;
  uint32_t subDirVotes = 0;

  // NTFS_volume: found through $MFT and $MFTMirr records.
  bool hasNtfsVolume = false;
  Lba mftLba = 0;
  Lba mftMirrLba = 0;
  uint32_t ntfsClusterSectors = 0;
  uint32_t ntfsRecordSectors = 0;
  uint64_t bitmapSize = 0;  // bytes

  // Smallest and largest size the evidence allows, in sectors.
  uint64_t minSs = 0;
  uint64_t maxSs = 0;

  bool selected = false;  // offered to the user

  // Layout: filled when the candidate becomes an entry of a disk layout (the
  // reconstruction statuses live with the layout entry itself).
  bool dlValid = false;
  bool isTable = false;  // stands for a partition-table sector (MBR or EBR)
  std::array<LayoutSlot, 4> tableSlots{};
  uint64_t layoutSectors = 0;  // 0 until laid out
  Lba pLba = 0;                // the table whose slot describes this entry
  bool inTable = false;        // a table slot describes it (pLba is meaningful)
  Lba extBase = 0;             // table reached through an extended link: the first EBR; 0 when none
};

FsKind candidateKind(const FsCandidate& cand);
// The partition type the evidence implies; 0 when it implies none.
uint8_t candidateSystemId(const FsCandidate& cand);

// FAT parameters always come from a boot sector synthesized from the evidence
// (so the tree reads with what the rebuilt boot sector will say); NTFS ones
// from the Source's boot sector or its backup when readable, else synthesized.
// No volume when the evidence gives no FAT or NTFS volume; the parameters may
// still be invalid (volumeParamsValid).
VolumeParams makeFsParamsForCandidate(const FsCandidate& cand, const Driver& driver);

// The debug text of one candidate; index is its position in its collection.
void dumpCandidate(std::ostream& out, const FsCandidate& cand, size_t index);
