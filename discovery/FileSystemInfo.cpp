/*
 * Turns one layout entry into the lines and sector views of the file-system dialog. The entry's
 * kind and FAT variant come from the system id its evidence implies, and the kind's facts decide
 * which structures are listed between the boot sector and its backup. For the partition table and
 * both boot sectors, the reconstruction status and the recorded layout changes decide the status
 * word. The view shows the rebuilt sector against the old one where a change holds it, else reads
 * the sector from the Source through the driver.
 */
#include "discovery/FileSystemInfo.h"

#include <algorithm>
#include <cstring>

#include "main/Intl.h"
#include "ondisk/BootParams.h"
#include "ondisk/mbr/PartitionTable.h"
#include "discovery/FsKinds.h"
#include "discovery/Views.h"
#include "storage/Driver.h"

namespace {

// candidateSystemId prefers the partition entry's id except 0x06, so an entry typed 0x06 is judged
// by its boot sector or other evidence.
std::pair<FsKind, FatType> kindOf(const LayoutEntry& entry) { return systemIdToKind(candidateSystemId(entry)); }

// A rebuilt structure is "Created" where the Source held no such structure
// at all and "Changed" where it held a damaged one.
const char* rebuiltStatus(ComponentStatus status, Lba lba, const std::vector<LayoutChange>& changes,
                          bool isTable) {
  // Only Kept and Replaced are distinguished; every other status, NotApplicable included, reads
  // "Not Found".
  switch (status) {
    case ComponentStatus::Kept:
      return "Not Changed";
    // With no old sector recorded at lba the answer is "Changed". Otherwise the old sector is
    // tested as a partition table or decoded as a boot sector, depending on isTable.
    case ComponentStatus::Replaced: {
      const BootSector* old = changeOldSector(lba, changes);
      if (!old) return "Changed";
      ConstArray view(old->data(), static_cast<uint32_t>(old->size()));
      bool wasThere = isTable ? isPartitionTable(view) : decodeBoot(view).has_value();
      return wasThere ? "Changed" : "Created";
    }
    default:
      return "Not Found";
  }
}

// Always returns true; the callers return false beforehand for components with nothing to show.
// With no old sector recorded, `before` is an empty view.
bool viewRebuilt(std::ostream& out, Lba lba, const std::vector<LayoutChange>& changes, const Driver& driver,
                 bool isTable, bool isBackup) {
  const BootSector* rebuilt = changeNewSector(lba, changes);
  const BootSector* old = changeOldSector(lba, changes);
  if (rebuilt) {
    ConstArray now(rebuilt->data(), static_cast<uint32_t>(rebuilt->size()));
    ConstArray before = old ? ConstArray(old->data(), static_cast<uint32_t>(old->size())) : ConstArray();
    if (isTable) {
      viewPartitionTable(out, now, lba, driver, before);
    } else {
      viewBootSector(out, now, lba, driver, isBackup, before);
    }
  } else if (isTable) {
    viewPartitionTableAt(out, lba, driver);
  } else {
    viewBootSectorAt(out, lba, driver, isBackup);
  }
  return true;
}

// The structures of the entry's own kind, between its boot sector and the
// copy. An entry of no kind the table holds lists the NTFS volume line, as
// the dialog always has.
std::vector<FsComponent> ownStructures(const LayoutEntry& entry) {
  if (const FsKindFacts* facts = fsKindFacts(kindOf(entry).first)) return facts->structures();
  return {FsComponent::NtfsVolume};
}

// A kind with no facts holds no structure, so viewComponent shows no FAT, root or NTFS view for
// it.
bool hasStructure(FsKind kind, FsComponent component) {
  const FsKindFacts* facts = fsKindFacts(kind);
  if (!facts) return false;
  const std::vector<FsComponent> own = facts->structures();
  return std::find(own.begin(), own.end(), component) != own.end();
}

ComponentState structureState(const LayoutEntry& entry, FsComponent structure) {
  switch (structure) {
    // A FAT copy counts as found only when the FATs were located and a FAT-start hit lies where
    // that copy begins.
    case FsComponent::Fats: return {structure, "FATs", entry.hasFats && entry.fatHit ? "Found" : "Not Found"};
    case FsComponent::FatMirror:
      return {structure, "FAT Mirror", entry.hasFats && entry.mirrorHit ? "Found" : "Not Found"};
    case FsComponent::RootDirectory: return {structure, "Root Directory", entry.hasRootDir ? "Found" : "Not Found"};
    case FsComponent::NtfsVolume: return {structure, "NTFS Volume", entry.hasNtfsVolume ? "Found" : "Not Found"};
    // Structures outside these four get an empty name.
    default: return {structure, "", "Not Found"};
  }
}

}  // namespace

// Compares by content, so every status except "Not Found" counts, "Not Changed" included.
bool ComponentState::available() const { return std::strcmp(status, "Not Found") != 0; }

std::string fileSystemVariantWord(const LayoutEntry& entry) {
  auto [kind, fatType] = kindOf(entry);
  return fsTypeWord(kind, fatType, candidateSystemId(entry));
}

std::string fileSystemKindWord(const LayoutEntry& entry) { return fsKindName(kindOf(entry).first); }

std::string fileSystemDisplayName(const LayoutEntry& entry) {
  return fileSystemVariantWord(entry) + " " + _("File System");
}

std::vector<ComponentState> fileSystemComponents(const LayoutEntry& entry, const std::vector<LayoutChange>& changes,
                                                 bool usesPartitionTables) {
  std::vector<ComponentState> states;
  // Stays "Not Found" for an MBR entry when the layout uses no partition tables. A GPT entry reads
  // only Changed or Not Changed, without consulting the old sector.
  const char* table = "Not Found";
  if (entry.partIsGpt)
    table = entry.ptStatus == ComponentStatus::Replaced ? "Changed" : "Not Changed";
  else if (usesPartitionTables)
    table = rebuiltStatus(entry.ptStatus, entry.ptLba, changes, true);
  states.push_back({FsComponent::PartitionTable, "Partition Table", table});
  states.push_back({FsComponent::BootSector, "Boot Sector",
                    rebuiltStatus(entry.bootStatus, entry.bootLba, changes, false)});
  // The kind's own structures sit between the boot sector and its backup. For example, a FAT kind
  // may list FATs, FAT Mirror and Root Directory, while an entry of no known kind lists the NTFS
  // Volume line.
  for (FsComponent structure : ownStructures(entry)) states.push_back(structureState(entry, structure));
  states.push_back({FsComponent::BootSectorBackup, "Boot Sector Backup",
                    rebuiltStatus(entry.backupStatus, entry.backupLba, changes, false)});
  return states;
}

bool viewComponent(std::ostream& out, const LayoutEntry& entry, FsComponent component,
                   const std::vector<LayoutChange>& changes, const Driver& driver) {
  // fatType tells viewFatSector how wide the FAT entries are.
  auto [kind, fatType] = kindOf(entry);
  switch (component) {
    case FsComponent::PartitionTable:
      if (entry.partIsGpt) {
        viewGpt(out, driver, changes);
        return true;
      }
      // A table that does not apply has no view. GPT is checked first because its view spans the
      // whole table rather than one sector.
      if (entry.ptStatus == ComponentStatus::NotApplicable) return false;
      return viewRebuilt(out, entry.ptLba, changes, driver, true, false);
    case FsComponent::BootSector:
      if (entry.bootStatus == ComponentStatus::NotApplicable) return false;
      return viewRebuilt(out, entry.bootLba, changes, driver, false, false);
    case FsComponent::BootSectorBackup:
      if (entry.backupStatus == ComponentStatus::NotApplicable) return false;
      return viewRebuilt(out, entry.backupLba, changes, driver, false, true);
    case FsComponent::Fats:
    case FsComponent::FatMirror:
      // With fatLba 95 and fatSects 250, the first copy is viewed at 95 and the mirror at 345.
      if (!hasStructure(kind, component) || !entry.hasFats) return false;
      // The mirror starts one FAT length after the first copy.
      viewFatSector(out, uint64_t{entry.fatLba} + (component == FsComponent::FatMirror ? entry.fatSects : 0), driver,
                    fatType);
      return true;
    case FsComponent::RootDirectory:
      if (!hasStructure(kind, component) || !entry.hasRootDir) return false;
      viewDirectory(out, entry.rootLba, driver);
      return true;
    case FsComponent::NtfsVolume:
      if (!hasStructure(kind, component) || !entry.hasNtfsVolume) return false;
      viewNtfsVolume(out, entry);
      out << "\n";
      return true;
  }
  // Every enumerator returns above, so this is reached only for a value outside the enumeration.
  return false;
}
