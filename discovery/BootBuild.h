#pragma once
// Boot sector synthesis: the boot sector a volume should have, written from
// the evidence found for it, and the comparison of that sector (and its backup
// and the NTFS $Volume record) with what the Source holds. Nothing is written
// to the Source; every sector that would change becomes a LayoutChange.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "main/Array.h"
#include "ondisk/fat/FatBoot.h"
#include "ondisk/FsTypes.h"
#include "ondisk/ntfs/NtfsBoot.h"

class Driver;

using BootSector = std::array<uint8_t, 512>;

// What the analysis knows about one volume, by evidence group. Each group is
// meaningful only when its flag is set; the names follow the candidate record
// so that a candidate or layout entry maps onto it field by field.
struct BootEvidence {
  uint32_t lba = 0;            // volume start
  uint32_t layoutSectors = 0;  // volume size; 0 while not laid out
  uint32_t pLba = 0;           // the partition table describing the volume
  bool hasBootBackup = false;
  uint32_t bootBackupLba = 0;
  bool hasFats = false;
  uint32_t fatLba = 0;
  uint32_t fatSects = 0;
  bool hasRootDir = false;
  uint32_t rootLba = 0;
  bool hasSubDir = false;
  uint32_t clusterSectors = 0;
  uint32_t cluster2Lba = 0;
  bool hasNtfsVolume = false;
  uint64_t mftLba = 0;
  uint64_t mftMirrLba = 0;
  uint32_t ntfsClusterSectors = 0;
  uint32_t ntfsRecordSectors = 0;
};

// The driver properties the builders consult.
struct BootBuildSettings {
  uint32_t repairSectors = 63;
  uint32_t repairHeads = 255;
  bool usesPartitionTables = true;
  bool isFloppy = false;
};
// "REPAIR_SECTORS", "REPAIR_HEADS", "USES_PARTITION_TABLES", "IS_FLOPPY".
BootBuildSettings bootBuildSettings(const Driver& driver);

// Evidence equivalent to an intact volume's parameters: every group the
// parameters imply is set, so the builders reproduce them.
BootEvidence evidenceFromFatParams(const FAT_FS_PARAMS& params);
BootEvidence evidenceFromNtfsParams(const NTFS_FS_PARAMS& params);

// 0 means the size does not suit the variant.
uint32_t defaultClusterSectors(uint32_t size, FatType variant);
uint32_t defaultNtfsClusterSectors(uint64_t size);
// Letters and digits, then only spaces once a space has occurred.
bool isPlainText(ConstArray field);

// The builders fill their fields into `sector` and leave every other byte.
// They never fail: evidence that does not fit gives zero-valued fields.
void buildFat1216Boot(const BootEvidence& cand, BootSector& sector, const BootBuildSettings& settings, bool isFat12);
void buildFat32Boot(const BootEvidence& cand, BootSector& sector, const BootBuildSettings& settings);
void buildNtfsBoot(const BootEvidence& cand, BootSector& sector, const BootBuildSettings& settings);

// One sector that the reconstruction would replace.
struct LayoutChange {
  uint32_t lba = 0;
  BootSector newSector{};
  BootSector oldSector{};  // as read from the Source
  std::string description;
};

enum class ComponentStatus : uint8_t { NotApplicable = 0, Replaced = 1, Kept = 2 };

struct BootReconstruction {
  ComponentStatus bootStatus = ComponentStatus::NotApplicable;
  uint32_t bootLba = 0;
  ComponentStatus backupStatus = ComponentStatus::NotApplicable;
  uint32_t backupLba = 0;
};

// Compare the synthesized structures with the Source and append a change for
// every sector that differs. Unreadable sectors end the step with a log line.
BootReconstruction reconstructFat1216(const BootEvidence& entry, const Driver& driver,
                                      std::vector<LayoutChange>& changes, bool isFat12);
BootReconstruction reconstructFat32(const BootEvidence& entry, const Driver& driver, std::vector<LayoutChange>& changes);
// Includes the $Volume record's dirty flag.
BootReconstruction reconstructNtfs(const BootEvidence& entry, const Driver& driver, std::vector<LayoutChange>& changes);

// Clears the low byte of the volume flags in a whole $Volume file record (the
// update sequence applied as on disk). False when there was nothing to clear
// or the record does not parse; the buffer is then not to be used.
bool clearVolumeDirty(uint8_t* recordBuffer, uint32_t length);
