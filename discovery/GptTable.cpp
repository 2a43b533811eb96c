#include "discovery/GptTable.h"

#include <array>

#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

namespace {

// Reads the header at lba and, when it is sound, the entry array it names.
GptCopyState readCopy(const Driver& driver, Lba lba, GptHeader& header, std::vector<uint8_t>& array) {
  GptCopyState state;
  state.headerLba = lba;
  std::array<uint8_t, kSectorSize> sector{};
  if (!driver.readSectors(lba, 1, sector.data())) return state;
  state.status = decodeGptHeader(ConstArray(sector.data(), kSectorSize), header);
  // A sound header names where it lies; one that claims another place is a
  // stray copy (an image of another disk, a table inside a partition).
  if (state.status == GptHeaderStatus::Sound && header.myLba != lba) state.status = GptHeaderStatus::BadEntriesPlace;
  if (state.status != GptHeaderStatus::Sound) return state;
  // Sound headers keep the array within ondisk::kGptMaxEntriesBytes.
  array.assign(header.entriesSectors() * kSectorSize, 0);
  if (!driver.readSectors(header.entriesLba, header.entriesSectors(), array.data())) return state;
  state.entriesSound = gptEntriesCrcMatches(header, ConstArray(array.data(), static_cast<uint32_t>(array.size())));
  return state;
}

}  // namespace

GptTable readGptTable(const Driver& driver) {
  GptTable table;
  const uint64_t sectors = driver.sectorCount();
  if (sectors < 3) return table;
  GptHeader primary;
  GptHeader backup;
  std::vector<uint8_t> primaryArray;
  std::vector<uint8_t> backupArray;
  table.primary = readCopy(driver, 1, primary, primaryArray);
  // A sound primary header names its backup; without one, the backup is
  // where it belongs on a disk of this size.
  const bool named = table.primary.status == GptHeaderStatus::Sound && primary.alternateLba > 1 &&
                     primary.alternateLba < sectors;
  table.backup = readCopy(driver, named ? primary.alternateLba : sectors - 1, backup, backupArray);
  const bool usePrimary = table.primary.sound();
  if (!usePrimary && !table.backup.sound()) return table;
  // A backup alone over a sector 0 that holds a real MBR is what a disk keeps
  // after being repartitioned with an MBR: stale, not the disk's table.
  std::array<uint8_t, kSectorSize> first{};
  if (!usePrimary && driver.readSectors(0, 1, first.data())) {
    const ConstArray mbr(first.data(), kSectorSize);
    if (isPartitionTable(mbr) && !isProtectiveMbr(mbr)) return table;
  }
  table.found = true;
  table.fromBackup = !usePrimary;
  table.header = usePrimary ? primary : backup;
  const std::vector<uint8_t>& array = usePrimary ? primaryArray : backupArray;
  table.entries = decodeGptEntries(table.header, ConstArray(array.data(), static_cast<uint32_t>(array.size())), sectors);
  return table;
}
