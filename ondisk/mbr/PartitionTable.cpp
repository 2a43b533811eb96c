/*
 * Recognises and decodes MBR and extended-boot-record sectors. isPartitionTable needs the sector
 * signature, at least one entry with a listed system id, and every such entry passing the entry
 * test; ids outside the list are not tested. decodePartitionTable turns each passing entry into a
 * slot with an absolute start, leaving failing entries as zeroed slots. systemIdToKind and
 * isSystemIdCompatible relate ids to the file-system kinds of FsTypes.h.
 */
#include "ondisk/mbr/PartitionTable.h"

#include "ondisk/SectorLayout.h"

namespace {

// Byte offsets of the fields inside one 16-byte entry.
constexpr uint32_t kEntryBootFlag = 0;
constexpr uint32_t kEntrySystemId = 4;
constexpr uint32_t kEntryStartLba = 8;
constexpr uint32_t kEntrySectors = 12;
constexpr uint8_t kBootFlagInactive = 0x00;
constexpr uint8_t kBootFlagActive = 0x80;
constexpr uint8_t kIdEmpty = 0x00;
constexpr uint8_t kIdExtended = 0x05;
constexpr uint8_t kIdExtendedLba = 0x0F;

// Entry i starts at 446 + 16 × i, so entry 3 covers bytes 494 to 509.
ConstArray entryAt(ConstArray sector, uint32_t index) {
  return sector.sub(ondisk::kPartitionTableOffset + index * ondisk::kPartitionEntrySize, ondisk::kPartitionEntrySize);
}

}  // namespace

bool isKnownSystemId(uint8_t id) {
  switch (id) {
    case 0x01: case 0x04: case 0x05: case 0x06: case 0x07: case 0x0B:
    case 0x0C: case 0x0F: case 0x17: case 0x86: case 0x87:
      return true;
    default:
      return false;
  }
}

bool isExtendedSystemId(uint8_t id) { return id == kIdExtended || id == kIdExtendedLba; }

// An entry shorter than 16 bytes fails; the boot flag must be exactly inactive or active; an empty
// id passes whatever its start and size, and any other id needs a nonzero start and a nonzero
// size.
bool isValidPartitionEntry(ConstArray entry) {
  if (entry.size() < ondisk::kPartitionEntrySize) return false;
  uint8_t flag = entry.u8(kEntryBootFlag);
  if (flag != kBootFlagInactive && flag != kBootFlagActive) return false;
  if (entry.u8(kEntrySystemId) == kIdEmpty) return true;
  return entry.u32(kEntryStartLba) != 0 && entry.u32(kEntrySectors) != 0;
}

bool isPartitionTable(ConstArray sector) {
  if (!ondisk::hasSectorSignature(sector)) return false;
  bool anyKnown = false;
  bool anyUsed = false;
  for (uint32_t i = 0; i < ondisk::kPartitionEntries; ++i) {
    ConstArray entry = entryAt(sector, i);
    uint8_t id = entry.u8(kEntrySystemId);
    if (id != kIdEmpty) anyUsed = true;
    if (!isKnownSystemId(id)) continue;
    // A known type with a broken entry is far likelier random data than a damaged table.
    if (!isValidPartitionEntry(entry)) return false;
    anyKnown = true;
  }
  return anyKnown && anyUsed;
}

PartitionTableRecord decodePartitionTable(ConstArray sector, Lba lba) {
  PartitionTableRecord record;
  record.lba = lba;
  // A short sector is left as empty slots before entryAt can read past its end.
  if (sector.size() < kSectorSize) return record;
  for (uint32_t i = 0; i < ondisk::kPartitionEntries; ++i) {
    ConstArray entry = entryAt(sector, i);
    if (!isValidPartitionEntry(entry)) continue;
    PartitionSlot& slot = record.slots[i];
    slot.systemId = entry.u8(kEntrySystemId);
    slot.sectors = entry.u32(kEntrySectors);
    uint32_t start = entry.u32(kEntryStartLba);
    // A 0x05 link is relative to the outermost extended partition, which only
    // the chain walk knows, so it stays as written; 0x00 has no start at all.
    bool keepAsWritten = slot.systemId == kIdEmpty || slot.systemId == kIdExtended;
    // For a table at LBA 1000, an entry with id 0x07 and start 63 gets 1063, while a 0x05 entry
    // with start 2048 keeps 2048.
    slot.startLba = keepAsWritten ? Lba{start} : lba + start;
  }
  return record;
}

// Both extended ids are listed as known but map to no file system.
std::pair<FsKind, FatType> systemIdToKind(uint8_t id) {
  switch (id) {
    case 0x01: return {FsKind::FAT, FatType::FAT12};
    case 0x04: case 0x06: return {FsKind::FAT, FatType::FAT16};
    case 0x0B: case 0x0C: return {FsKind::FAT, FatType::FAT32};
    case 0x07: case 0x17: case 0x86: case 0x87: return {FsKind::NTFS, FatType::None};
    default: return {FsKind::None, FatType::None};
  }
}

// Id 0x06 is accepted for both FAT12 and FAT16, while systemIdToKind names it FAT16 only; FAT16_32
// takes any FAT16 or FAT32 id, and NTFS takes whatever systemIdToKind maps to NTFS.
bool isSystemIdCompatible(uint8_t id, FsKind kind, FatType fatType) {
  bool fat12Id = id == 0x01 || id == 0x06;
  bool fat16Id = id == 0x04 || id == 0x06;
  bool fat32Id = id == 0x0B || id == 0x0C;
  if (kind == FsKind::NTFS) return systemIdToKind(id).first == FsKind::NTFS;
  if (kind != FsKind::FAT) return false;
  switch (fatType) {
    case FatType::FAT12: return fat12Id;
    case FatType::FAT16: return fat16Id;
    case FatType::FAT32: return fat32Id;
    case FatType::FAT16_32: return fat16Id || fat32Id;
    default: return false;
  }
}
