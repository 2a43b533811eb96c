#pragma once
// Plain-text views of the on-disk structures: a partition-table sector, a FAT
// or NTFS boot sector, the first sector of a FAT copy, a FAT directory and an
// NTFS volume summary. When a rebuilt sector is shown with the sector it
// replaces, every value that differs carries the value it replaced. Views
// only read the Source and never throw on bad contents.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "main/Array.h"
#include "discovery/BootBuild.h"
#include "discovery/FsCandidate.h"
#include "ondisk/FsTypes.h"

class Driver;

// The first change recorded for lba, or null. The search starts at index from.
const LayoutChange* findChange(Lba lba, const std::vector<LayoutChange>& changes, size_t from = 0);
const BootSector* changeNewSector(Lba lba, const std::vector<LayoutChange>& changes);
const BootSector* changeOldSector(Lba lba, const std::vector<LayoutChange>& changes);

// "(C;H;S;LBA=lba)" with the Source's "HEADS" and "SECTORS".
void locationText(std::ostream& out, uint64_t lba, const Driver& driver);
// Reads count sectors into buffer; on failure writes the "Cannot read LBA" line.
bool readForView(std::ostream& out, uint64_t lba, uint32_t count, const Driver& driver, std::vector<uint8_t>& buffer);
// The word a file system is called by: the FAT variant, "NTFS", or the partition type's name.
std::string fsTypeWord(FsKind kind, FatType fatType, uint8_t systemId);

// Sectors are 512 bytes. An empty oldSector (the default) means "unchanged".
void viewPartitionTable(std::ostream& out, ConstArray sector, uint64_t lba, const Driver& driver,
                        ConstArray oldSector = ConstArray());
void viewPartitionTableAt(std::ostream& out, uint64_t lba, const Driver& driver);
void viewBootSector(std::ostream& out, ConstArray sector, uint64_t lba, const Driver& driver, bool isBackup,
                    ConstArray oldSector = ConstArray());
void viewBootSectorAt(std::ostream& out, uint64_t lba, const Driver& driver, bool isBackup);
// The boot sector at lba as the reconstruction left it: the rebuilt sector
// against the Source's when changes hold one for lba, else what the Source holds.
void viewBootSectorOrChange(std::ostream& out, Lba lba, const std::vector<LayoutChange>& changes,
                            const Driver& driver, bool isBackup);
// FatType::None detects the variant from the sector.
void viewFatSector(std::ostream& out, uint64_t lba, const Driver& driver, FatType fatType);
// At most 16 sectors of the directory that starts at lba.
void viewDirectory(std::ostream& out, uint64_t lba, const Driver& driver);
// No line feed after the last line.
void viewNtfsVolume(std::ostream& out, const FsCandidate& candidate);

// The GUID partition table as the changes leave the Source: both copies and
// what is wrong with each, the protective MBR and the entries, then, when the
// changes rebuild any of it, the copies as the Source holds them.
void viewGpt(std::ostream& out, const Driver& driver, const std::vector<LayoutChange>& changes);
