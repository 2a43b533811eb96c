#pragma once
// Boot sector synthesis: the boot sector a volume should have, written from
// the evidence found for it, and the comparison of that sector (and its backup
// and the NTFS $Volume record) with what the Source holds. Nothing is written
// to the Source; every sector that would change becomes a LayoutChange.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/FsCandidate.h"
#include "main/Array.h"
#include "ondisk/fat/FatBoot.h"
#include "ondisk/FsTypes.h"
#include "ondisk/ntfs/NtfsBoot.h"
#include "storage/Sector.h"

class Driver;

using BootSector = std::array<uint8_t, kSectorSize>;

// What the builders consult about the Source.
struct BootBuildSettings {
  uint32_t repairSectors = 63;
  uint32_t repairHeads = 255;
  bool usesPartitionTables = true;
  bool isFloppy = false;
};
// From the geometry hints "REPAIR_SECTORS" and "REPAIR_HEADS" and the Source's facts.
BootBuildSettings bootBuildSettings(const Driver& driver);

// A candidate whose evidence is equivalent to an intact volume's parameters:
// every group the parameters imply is set, so the builders reproduce them.
FsCandidate evidenceFromFatParams(const FAT_FS_PARAMS& params);
FsCandidate evidenceFromNtfsParams(const NTFS_FS_PARAMS& params);

// 0 means the size does not suit the variant.
uint32_t defaultClusterSectors(uint64_t size, FatType variant);
uint32_t defaultNtfsClusterSectors(uint64_t size);
// Letters and digits, then only spaces once a space has occurred.
bool isPlainText(ConstArray field);

// The builders read the candidate's evidence groups, its start and its laid
// out size (layoutSectors), fill their fields into `sector` and leave every
// other byte. They never fail: evidence that does not fit gives zero-valued fields.
void buildFat1216Boot(const FsCandidate& cand, BootSector& sector, const BootBuildSettings& settings, bool isFat12);
void buildFat32Boot(const FsCandidate& cand, BootSector& sector, const BootBuildSettings& settings);
void buildNtfsBoot(const FsCandidate& cand, BootSector& sector, const BootBuildSettings& settings);

// One sector that the reconstruction would replace.
struct LayoutChange {
  Lba lba = 0;
  BootSector newSector{};
  BootSector oldSector{};  // as read from the Source
  std::string description;
};

enum class ComponentStatus : uint8_t { NotApplicable = 0, Replaced = 1, Kept = 2 };

struct BootReconstruction {
  ComponentStatus bootStatus = ComponentStatus::NotApplicable;
  Lba bootLba = 0;
  ComponentStatus backupStatus = ComponentStatus::NotApplicable;
  Lba backupLba = 0;
};

// Compare the synthesized structures with the Source and append a change for
// every sector that differs. Unreadable sectors end the step with a log line.
BootReconstruction reconstructFat1216(const FsCandidate& entry, const Driver& driver,
                                      std::vector<LayoutChange>& changes, bool isFat12);
BootReconstruction reconstructFat32(const FsCandidate& entry, const Driver& driver, std::vector<LayoutChange>& changes);
// Includes the $Volume record's dirty flag.
BootReconstruction reconstructNtfs(const FsCandidate& entry, const Driver& driver, std::vector<LayoutChange>& changes);

// Clears the low byte of the volume flags in a whole $Volume file record (the
// update sequence applied as on disk). False when there was nothing to clear
// or the record does not parse; the buffer is then not to be used.
bool clearVolumeDirty(uint8_t* recordBuffer, uint32_t length);
