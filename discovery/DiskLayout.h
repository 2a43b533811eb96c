#pragma once
// The disk layout: the file systems the user can pick from, placed into
// partition tables rebuilt to describe them, and the reconstruction of every
// volume's structures against the Source ("ApplyDLayout"). The Source is only
// read; every sector that would change becomes a LayoutChange.
#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "discovery/BootBuild.h"
#include "discovery/FsCandidate.h"
#include "discovery/FsCollection.h"

class Driver;

// A candidate as placed in the layout, with what the reconstruction found for
// the structures that describe it.
struct LayoutEntry : FsCandidate {
  LayoutEntry() = default;
  explicit LayoutEntry(const FsCandidate& cand) : FsCandidate(cand) {}

  ComponentStatus ptStatus = ComponentStatus::NotApplicable;
  Lba ptLba = 0;
  ComponentStatus bootStatus = ComponentStatus::NotApplicable;
  Lba bootLba = 0;
  ComponentStatus backupStatus = ComponentStatus::NotApplicable;
  Lba backupLba = 0;
};

// Entries ordered by start LBA, at most one per start.
class DiskLayout {
 public:
  using Items = std::map<Lba, LayoutEntry>;

  // The new entry, or null when an entry already starts at entry.lba.
  LayoutEntry* add(const LayoutEntry& entry);
  LayoutEntry* find(Lba lba);
  const LayoutEntry* find(Lba lba) const;
  // Whether an entry that is selected or a table covers a sector of [lba, lba + count).
  bool overlaps(uint64_t lba, uint64_t count) const;

  // What the Select Partition page lists: selected file systems in LBA order.
  std::vector<const LayoutEntry*> fileSystems() const;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  Items& items() { return items_; }
  const Items& items() const { return items_; }

 private:
  Items items_;
};

// Lays out the selected candidates of collection; lastLba is the Source's
// last sector. Without partition tables no table entries are made.
void buildLayout(DiskLayout& layout, const FsCollection& collection, uint64_t lastLba, bool usesPartitionTables);

// Puts a slot into the table: the preferred slot (0-3) when it is empty, else
// the first empty one. False for system id 0 or a full table.
// False also when lba lies where a 32-bit entry of this table cannot reach.
bool addSlot(LayoutEntry& table, uint8_t systemId, Lba lba, uint32_t sectors, uint32_t preferredSlot);

// Writes the four entries of the table and the signature into sector, keeping
// what still agrees with them (type class, CHS of cylinders past 1023, links
// of extended partitions); the geometry is "REPAIR_HEADS" x "REPAIR_SECTORS".
void writeTableSector(const LayoutEntry& table, BootSector& sector, const Driver& driver);

// Rebuilds the tables (with partition tables) and every file system's boot
// structures, appending a change for every sector that differs from the
// Source and writing a text report. The statuses and views of this run refer
// only to the changes it appended itself, never to those of an earlier run.
void applyLayout(DiskLayout& layout, const Driver& driver, std::vector<LayoutChange>& changes, std::ostream& report,
                 bool usesPartitionTables);

// One file system of the layout; firstChange is where this run's changes
// begin in the change list.
void DLReconstructFileSystem(LayoutEntry& entry, const Driver& driver, std::vector<LayoutChange>& changes,
                             size_t firstChange, std::ostream& report, bool usesPartitionTables);
