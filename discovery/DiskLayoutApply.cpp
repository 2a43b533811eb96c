// ApplyDLayout: rebuilding the partition-table sectors of a layout and the
// boot structures of its file systems against what the Source holds. The
// Source is only read; rebuilt sectors go into the change list.
#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "discovery/DiskLayout.h"
#include "discovery/FsCandidateBoot.h"
#include "ondisk/mbr/Geometry.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/SectorLayout.h"
#include "discovery/Views.h"
#include "storage/Driver.h"

namespace {

constexpr uint32_t kMaxCylinder = 1023;

bool isExtended(uint8_t id) { return id == 0x05 || id == 0x0F; }

int typeClass(uint8_t id) {
  switch (id) {
    case 0x05: case 0x0F: return 1;
    case 0x00: return 2;
    case 0x01: return 3;
    case 0x04: case 0x06: return 4;
    case 0x0B: case 0x0C: return 5;
    case 0x07: case 0x17: case 0x86: case 0x87: return 6;
    default: return 7;
  }
}

bool sameTypeClass(uint8_t a, uint8_t b) { return typeClass(a) == typeClass(b); }

// Three CHS bytes at `at`. A cylinder past what the bytes can hold keeps the
// existing encoding when that is the true cylinder's low 10 bits, else 1023.
void writeChs(Array entry, uint32_t at, uint64_t lba, const DiskGeometry& geometry) {
  std::optional<ChsAddress> chs = lbaToChs(lba, geometry);
  if (!chs) {
    entry.setU8(at, 0);
    entry.setU8(at + 1, 0);
    entry.setU8(at + 2, 0);
    return;
  }
  uint32_t cylinder = static_cast<uint32_t>(std::min<uint64_t>(chs->cylinder, kMaxCylinder));
  if (chs->cylinder > kMaxCylinder) {
    uint32_t existing = entry.u8(at + 2) + (entry.u8(at + 1) & 0xC0u) * 4u;
    cylinder = existing == (chs->cylinder & 0x3FFu) ? existing : kMaxCylinder;
  }
  entry.setU8(at, static_cast<uint8_t>(chs->head));
  entry.setU8(at + 1, static_cast<uint8_t>((chs->sector & 0x3Fu) | ((cylinder >> 2) & 0xC0u)));
  entry.setU8(at + 2, static_cast<uint8_t>(cylinder & 0xFFu));
}

// The base the start of an extended slot is counted from: an existing link
// that still points at the slot keeps its base.
Lba extendedBase(const LayoutEntry& table, ConstArray entry, Lba lba) {
  const Lba usual = table.extBase != 0 ? table.extBase : table.lba;
  if (!isExtended(entry.u8(4)) || lba < entry.u32(8)) return usual;
  const Lba existing = lba - entry.u32(8);
  if ((table.extBase != 0 && existing == table.extBase) || existing == table.lba) return existing;
  return usual;
}

// The size of an extended slot: an existing size that means the same area
// (to the end of the Source, or short of it by less than a cylinder) is kept.
uint32_t extendedSize(ConstArray entry, const LayoutSlot& slot, uint64_t sourceSectors, const DiskGeometry& geometry) {
  if (!isExtended(entry.u8(4))) return slot.sectors;
  const uint32_t existing = entry.u32(12);
  const uint64_t toEnd = sourceSectors > slot.lba ? sourceSectors - slot.lba : 0;
  const uint64_t cylinder = uint64_t{geometry.heads} * geometry.sectors;
  if (existing == slot.sectors || existing == toEnd || (existing < toEnd && toEnd - existing <= cylinder))
    return existing;
  return slot.sectors;
}

void writeEntry(const LayoutEntry& table, const LayoutSlot& slot, Array entry, uint64_t sourceSectors,
                const DiskGeometry& geometry) {
  Lba base = table.lba;
  uint32_t size = slot.sectors;
  if (isExtended(slot.systemId)) {
    base = extendedBase(table, entry, slot.lba);
    size = extendedSize(entry, slot, sourceSectors, geometry);
  }
  writeChs(entry, 1, slot.lba, geometry);
  if (!sameTypeClass(entry.u8(4), slot.systemId)) entry.setU8(4, slot.systemId);
  writeChs(entry, 5, slot.lba + size - (size != 0 ? 1 : 0), geometry);
  // addSlot let only starts the entry can hold into the table.
  entry.setU32(8, static_cast<uint32_t>(slot.lba - base));
  entry.setU32(12, size);
}

std::string lbaText(const char* label, uint64_t lba) { return std::string(_(label)) + std::to_string(lba) + ")"; }

bool readSector(const Driver& driver, Lba lba, BootSector& sector) {
  return driver.readSectors(lba, 1, sector.data());
}

// Empty slots go to the back, the others keep their order.
void compactSlots(LayoutEntry& table) {
  if (!table.isTable) throw InternalError("DL(394)");
  std::stable_partition(table.tableSlots.begin(), table.tableSlots.end(),
                        [](const LayoutSlot& slot) { return slot.systemId != 0; });
}

void applyTable(LayoutEntry& table, const Driver& driver, std::vector<LayoutChange>& changes) {
  BootSector read{};
  if (!readSector(driver, table.lba, read)) {
    DebugLog() << "DL(409): " << table.lba << "\n";
    return;
  }
  if (driver.facts().label.rfind("ZIP", 0) != 0) compactSlots(table);
  BootSector built = read;
  writeTableSector(table, built, driver);
  if (built != read) {
    DebugLog() << "DL(421): " << "(LBA:" << table.lba << ") filling sector with zeroes" << "\n";
    built.fill(0);
    writeTableSector(table, built, driver);
    changes.push_back({table.lba, built, read, lbaText(N_("Partition Table (LBA:"), table.lba)});
  }
  std::ostringstream view;
  viewPartitionTable(view, ConstArray(built.data(), built.size()), table.lba, driver,
                     ConstArray(read.data(), read.size()));
  DebugLog() << "DL(434)" << "\n" << view.str();
}

}  // namespace

void writeTableSector(const LayoutEntry& table, BootSector& sector, const Driver& driver) {
  const DiskGeometry geometry = geometryFromDriver(driver, true);
  const uint64_t sourceSectors = driver.reader()->size() / kSectorSize;
  Array bytes(sector.data(), static_cast<uint32_t>(sector.size()));
  bool bootKept = false;
  for (uint32_t i = 0; i < ondisk::kPartitionEntries; ++i) {
    Array entry = bytes.sub(ondisk::kPartitionTableOffset + ondisk::kPartitionEntrySize * i, ondisk::kPartitionEntrySize);
    // Only the first active entry stays active.
    if (entry.u8(0) == 0x80 && !bootKept)
      bootKept = true;
    else
      entry.setU8(0, 0);
    const LayoutSlot& slot = table.tableSlots[i];
    if (slot.systemId == 0) {
      for (uint32_t b = 0; b < ondisk::kPartitionEntrySize; ++b) entry.setU8(b, 0);
      continue;
    }
    writeEntry(table, slot, entry, sourceSectors, geometry);
  }
  bytes.setU16(ondisk::kSignatureOffset, ondisk::kSectorSignature);
}

void applyLayout(DiskLayout& layout, const Driver& driver, std::vector<LayoutChange>& changes, std::ostream& report,
                 bool usesPartitionTables) {
  const size_t firstChange = changes.size();
  for (auto& [start, entry] : layout.items()) {
    if (!entry.dlValid) throw InternalError("DL(1169)");
    if (entry.isTable) {
      if (usesPartitionTables) applyTable(entry, driver, changes);
    } else {
      DLReconstructFileSystem(entry, driver, changes, firstChange, report, usesPartitionTables);
    }
  }
}
