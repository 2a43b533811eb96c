#pragma once
// What the "View File System" dialog and `tvx scan`/`tvx view` say about one
// file system of the layout: its name, the state of each structure and the
// structure views. One copy for every front end.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/DiskLayout.h"

class Driver;

// "FAT32 File System", "NTFS File System", …
std::string fileSystemDisplayName(const LayoutEntry& entry);
// The variant word alone ("FAT12", "FAT16", "FAT32", "NTFS").
std::string fileSystemVariantWord(const LayoutEntry& entry);
// The kind's word ("FAT", "NTFS"); empty for an entry of no kind the analysis lists.
std::string fileSystemKindWord(const LayoutEntry& entry);

enum class FsComponent { PartitionTable, BootSector, Fats, FatMirror, RootDirectory, NtfsVolume, BootSectorBackup };

struct ComponentState {
  FsComponent component;
  const char* name;    // untranslated: "Partition Table", "Boot Sector", …
  const char* status;  // untranslated: "Found", "Created", "Changed", "Not Changed" or "Not Found"
  bool available() const;  // anything to show
};

// The dialog's lines in its order (FAT mirror and NTFS volume only where they belong).
std::vector<ComponentState> fileSystemComponents(const LayoutEntry& entry, const std::vector<LayoutChange>& changes,
                                                 bool usesPartitionTables);

// The structure view of one component: the rebuilt sector against the Source's
// where the reconstruction changed it, else what the Source holds. False when
// the component was not found (nothing written).
bool viewComponent(std::ostream& out, const LayoutEntry& entry, FsComponent component,
                   const std::vector<LayoutChange>& changes, const Driver& driver);
