#pragma once
// Partition-table sectors (the MBR and extended boot records): the sector and
// entry tests, the decoded record the scanner keeps, and what a system id says
// about the file system behind it.
#include <array>
#include <cstdint>
#include <utility>

#include "main/Array.h"
#include "ondisk/FsTypes.h"
#include "storage/Sector.h"

namespace ondisk {
inline constexpr uint32_t kPartitionTableOffset = 446;
inline constexpr uint32_t kPartitionEntrySize = 16;
inline constexpr uint32_t kPartitionEntries = 4;
}  // namespace ondisk

// startLba is absolute (the table's LBA plus the entry's 32-bit start), so it
// may lie past 2^32 for a table that does.
struct PartitionSlot {
  uint8_t systemId = 0;  // 0 when the entry failed the entry test
  Lba startLba = 0;
  uint32_t sectors = 0;
  bool operator==(const PartitionSlot&) const = default;
};

struct PartitionTableRecord {
  Lba lba = 0;
  std::array<PartitionSlot, ondisk::kPartitionEntries> slots{};
  bool operator==(const PartitionTableRecord&) const = default;
};

bool isPartitionTable(ConstArray sector);
// One 16-byte entry.
bool isValidPartitionEntry(ConstArray entry);
// Meant for sectors that passed isPartitionTable; on anything shorter than a
// sector it returns a record of empty slots.
PartitionTableRecord decodePartitionTable(ConstArray sector, Lba lba);

bool isKnownSystemId(uint8_t id);
bool isExtendedSystemId(uint8_t id);
std::pair<FsKind, FatType> systemIdToKind(uint8_t id);
// Whether a partition entry of this id may describe a volume of this kind and variant.
bool isSystemIdCompatible(uint8_t id, FsKind kind, FatType fatType);
