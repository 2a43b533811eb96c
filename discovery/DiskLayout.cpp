// Building the disk layout: the selected candidates and the partition tables
// that describe them, with every file system given a slot in the table that
// precedes it.
#include "discovery/DiskLayout.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "main/DebugLog.h"
#include "ondisk/mbr/PartitionTable.h"
#include "main/Errors.h"

namespace {

// This is the number of slots in one table sector. addSlot also uses it to mean that no free slot
// was found.
constexpr uint32_t kSlots = 4;
// This is the largest size a 32-bit entry holds; slotSize clamps larger sizes to it, so 2^32 + 5
// sectors becomes 4294967295.
constexpr uint64_t kMaxSlotSectors = std::numeric_limits<uint32_t>::max();

// A table takes exactly one sector and is marked valid, which fillTables requires of every entry.
LayoutEntry tableEntry(Lba lba) {
  LayoutEntry table;
  table.lba = lba;
  table.isTable = true;
  table.dlValid = true;
  table.minSs = 1;
  table.maxSs = 1;
  return table;
}

// Sizes of 2^32 sectors and more do not fit an entry; the largest value
// stands for them rather than a wrapped one.
uint32_t slotSize(uint64_t sectors) { return static_cast<uint32_t>(std::min(sectors, kMaxSlotSectors)); }

// LBA 0 is always a table. Each further table is one that a selected candidate names as its
// parent. It is added once even when several candidates share it, because at this point the layout
// holds only tables.
void addTables(DiskLayout& layout, const FsCollection& collection) {
  layout.add(tableEntry(0));
  for (const FsCandidate& cand : collection.candidates()) {
    if (!cand.selected || cand.isTable || !cand.hasPart) continue;
    if (!layout.overlaps(cand.pTableLba, 1)) layout.add(tableEntry(cand.pTableLba));
  }
}

// Walks the entries in LBA order while current points at the table that receives slots. A file
// system takes a slot in current. A table first takes a link slot in current and then becomes
// current itself, so every volume lands in the table that precedes it.
void fillTables(DiskLayout& layout, uint64_t lastLba) {
  auto& items = layout.items();
  if (items.empty()) throw InternalError("DL(181)");
  auto it = items.begin();
  if (!it->second.isTable || it->second.lba != 0) throw InternalError("DL(183)");
  LayoutEntry* current = &it->second;
  Lba extendedBase = 0;
  for (++it; it != items.end(); ++it) {
    LayoutEntry& entry = it->second;
    if (!entry.dlValid) throw InternalError("DL(186)");
    const uint32_t preferred = entry.hasPart ? entry.pTableEntry : 0;
    const bool inMbr = current->lba == 0;
    if (entry.isTable) {
      uint64_t size = 1;
      if (inMbr) {
        // A link from the MBR reaches to lastLba. For example, a table at LBA 1000 with lastLba
        // 9999 gives 9000 sectors.
        size = lastLba >= entry.lba ? lastLba - entry.lba + 1 : 1;
      } else if (auto next = std::next(it); next != items.end()) {
        // A link from a later table covers only up to the end of the next entry. A table at LBA
        // 1000 followed by an entry at 1063 of 500 sectors gives 563 sectors; with no next entry
        // the size stays 1.
        size = next->second.lba + next->second.layoutSectors - entry.lba;
      }
      // The first link, from the MBR, records its own LBA as extendedBase. Every later table
      // stores that LBA in extBase, and addSlot counts their link starts from it.
      if (addSlot(*current, inMbr ? 0x0F : 0x05, entry.lba, slotSize(size), preferred)) {
        entry.pLba = current->lba;
        entry.inTable = true;
        entry.extBase = extendedBase;
        if (inMbr) extendedBase = entry.lba;
      }
      // current moves on even when the table's own slot failed, so the file systems after it still
      // go into it.
      current = &entry;
    } else if (addSlot(*current, candidateSystemId(entry), entry.lba, slotSize(entry.layoutSectors), preferred)) {
      entry.pLba = current->lba;
      entry.inTable = true;
    }
  }
}

}  // namespace

// emplace leaves the map as it was when the LBA is already taken.
LayoutEntry* DiskLayout::add(const LayoutEntry& entry) {
  auto [it, added] = items_.emplace(entry.lba, entry);
  return added ? &it->second : nullptr;
}

LayoutEntry* DiskLayout::find(Lba lba) {
  auto it = items_.find(lba);
  return it == items_.end() ? nullptr : &it->second;
}

const LayoutEntry* DiskLayout::find(Lba lba) const {
  auto it = items_.find(lba);
  return it == items_.end() ? nullptr : &it->second;
}

bool DiskLayout::overlaps(uint64_t lba, uint64_t count) const {
  for (const auto& [start, entry] : items_) {
    if (!entry.selected && !entry.isTable) continue;
    // Only selected entries and tables count, each over minSs sectors. An entry at LBA 100 with
    // minSs 1 overlaps [100, 101) but not [101, 102).
    if (start < lba + count && lba < uint64_t{start} + entry.minSs) return true;
  }
  return false;
}

std::vector<const LayoutEntry*> DiskLayout::fileSystems() const {
  std::vector<const LayoutEntry*> list;
  for (const auto& [start, entry] : items_)
    if (entry.selected && !entry.isTable) list.push_back(&entry);
  return list;
}

void buildLayout(DiskLayout& layout, const FsCollection& collection, uint64_t lastLba, bool usesPartitionTables) {
  layout.clear();
  // Tables go in before file systems. A file system that starts at a table's LBA is therefore
  // refused by add.
  if (usesPartitionTables) addTables(layout, collection);
  for (const FsCandidate& cand : collection.candidates()) {
    if (!cand.selected || cand.isTable) continue;
    LayoutEntry entry(cand);
    entry.dlValid = true;
    layout.add(entry);
  }
  // layoutSectors must be set before fillTables, which sizes the slots from it.
  for (auto& [start, entry] : layout.items()) entry.layoutSectors = entry.maxSs;
  if (usesPartitionTables) fillTables(layout, lastLba);
}

bool addSlot(LayoutEntry& table, uint8_t systemId, Lba lba, uint32_t sectors, uint32_t preferredSlot) {
  DebugLog() << "DL(135): " << "fscode=" << unsigned{systemId} << ", LBA=" << lba << ", sectors=" << sectors << "\n";
  if (systemId == 0) {
    DebugLog() << "DL(137)" << "\n";
    return false;
  }
  // An entry holds its start in 32 bits counted from its table (a link to the
  // next extended table: from the first one): a volume beyond that reach stays
  // out of the tables.
  const Lba base = isExtendedSystemId(systemId) && table.extBase != 0 ? table.extBase : table.lba;
  // With a base of 1000, LBA 999 is refused, and so is 1000 + kMaxSector32 + 1.
  if (lba < base || lba - base > kMaxSector32) {
    DebugLog() << "DL(138): " << "LBA " << lba << " out of the table's reach" << "\n";
    return false;
  }
  auto& slots = table.tableSlots;
  uint32_t at = kSlots;
  // When the preferred slot is out of range or taken, the first empty slot is used instead.
  if (preferredSlot < kSlots && slots[preferredSlot].systemId == 0) {
    at = preferredSlot;
  } else {
    for (uint32_t i = 0; i < kSlots && at == kSlots; ++i)
      if (slots[i].systemId == 0) at = i;
  }
  if (at == kSlots) {
    DebugLog() << "DL(171)" << "\n";
    return false;
  }
  slots[at] = LayoutSlot{systemId, lba, sectors};
  return true;
}
