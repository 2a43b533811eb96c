#include "discovery/GptTable.h"

#include <array>

#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

namespace {

// Reads the header at lba and, when it is sound, the entry array it names.
GptCopyState readCopy(const GptSectorReader& read, Lba lba, std::vector<uint8_t>& array) {
  GptCopyState state;
  state.headerLba = lba;
  std::array<uint8_t, kSectorSize> sector{};
  if (!read(lba, 1, sector.data())) return state;
  GptHeader& header = state.header;
  state.status = decodeGptHeader(ConstArray(sector.data(), kSectorSize), header);
  // A sound header names where it lies; one that claims another place is a
  // stray copy (an image of another disk, a table inside a partition).
  if (state.status == GptHeaderStatus::Sound && header.myLba != lba) state.status = GptHeaderStatus::BadEntriesPlace;
  if (state.status != GptHeaderStatus::Sound) return state;
  // Sound headers keep the array within ondisk::kGptMaxEntriesBytes.
  array.assign(header.entriesSectors() * kSectorSize, 0);
  if (!read(header.entriesLba, header.entriesSectors(), array.data())) return state;
  state.entriesSound = gptEntriesCrcMatches(header, ConstArray(array.data(), static_cast<uint32_t>(array.size())));
  return state;
}

}  // namespace

GptTable readGptTable(const Driver& driver) {
  return readGptTable([&](Lba lba, uint64_t count, uint8_t* buffer) { return driver.readSectors(lba, count, buffer); },
                      driver.sectorCount());
}

GptTable readGptTable(const GptSectorReader& read, uint64_t sectors) {
  GptTable table;
  if (sectors < 3) return table;
  std::vector<uint8_t> primaryArray;
  std::vector<uint8_t> backupArray;
  table.primary = readCopy(read, 1, primaryArray);
  // A sound primary header names its backup; without one, the backup is
  // where it belongs on a disk of this size.
  const GptHeader& primary = table.primary.header;
  const bool named = table.primary.status == GptHeaderStatus::Sound && primary.alternateLba > 1 &&
                     primary.alternateLba < sectors;
  table.backup = readCopy(read, named ? primary.alternateLba : sectors - 1, backupArray);
  const bool usePrimary = table.primary.sound();
  if (!usePrimary && !table.backup.sound()) return table;
  // A backup alone over a sector 0 that holds a real MBR is what a disk keeps
  // after being repartitioned with an MBR: stale, not the disk's table.
  std::array<uint8_t, kSectorSize> first{};
  if (!usePrimary && read(0, 1, first.data())) {
    const ConstArray mbr(first.data(), kSectorSize);
    if (isPartitionTable(mbr) && !isProtectiveMbr(mbr)) return table;
  }
  table.found = true;
  table.fromBackup = !usePrimary;
  table.header = usePrimary ? primary : table.backup.header;
  table.entryArray = usePrimary ? std::move(primaryArray) : std::move(backupArray);
  table.entries = decodeGptEntries(
      table.header, ConstArray(table.entryArray.data(), static_cast<uint32_t>(table.entryArray.size())), sectors);
  return table;
}
