/*
 * Reads sector 0 and collects the places where a volume's boot sector could start: sector 0
 * itself, and, when sector 0 carries the sector signature, each used partition entry's start both
 * as written and multiplied by kLargeSectorUnits. Each place is then read in order, and the first
 * sector that decodeForeignSectorBoot accepts yields the sentence. The result is empty when sector
 * 0 cannot be read or when no place holds such a boot sector.
 */
#include "discovery/SectorSizeNote.h"

#include <vector>

#include "discovery/FsKinds.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "ondisk/BootParams.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/SectorLayout.h"
#include "storage/Driver.h"

namespace {

// A disk with 4096-byte sectors counts its partition entries in those.
constexpr uint64_t kLargeSectorUnits = 4096 / kSectorSize;
// Byte offsets, within one partition entry, of its system id and of its 32-bit start sector.
constexpr uint32_t kEntrySystemId = 4;
constexpr uint32_t kEntryStart = 8;

// Places past the Source's end, such as a start multiplied by eight on a small image, are skipped
// before any read is tried.
bool readSector(const Driver& driver, Lba lba, std::vector<uint8_t>& sector) {
  return lba < driver.sectorCount() && driver.readSectors(lba, 1, sector.data());
}

}  // namespace

std::string unsupportedSectorSizeNote(const Driver& driver) {
  std::vector<uint8_t> sector(kSectorSize);
  if (!readSector(driver, 0, sector)) return std::string();
  std::vector<Lba> places = {0};
  const ConstArray first(sector.data(), kSectorSize);
  // The entries are read raw: counted in 4096-byte units they may fail the
  // checks a 512-byte table has to pass.
  for (uint32_t i = 0; ondisk::hasSectorSignature(first) && i < ondisk::kPartitionEntries; ++i) {
    const ConstArray entry = first.sub(ondisk::kPartitionTableOffset + i * ondisk::kPartitionEntrySize,
                                       ondisk::kPartitionEntrySize);
    // An entry starting at 2048 adds places 2048 and 16384. Entries with no type or with start 0
    // add nothing, since sector 0 is already listed.
    const Lba start = entry.u32(kEntryStart);
    if (entry.u8(kEntrySystemId) == 0 || start == 0) continue;
    places.push_back(start);
    places.push_back(start * kLargeSectorUnits);
  }
  for (Lba lba : places) {
    if (!readSector(driver, lba, sector)) continue;
    const auto boot = decodeForeignSectorBoot(ConstArray(sector.data(), kSectorSize));
    if (!boot) continue;
    // The byte offset counts 512-byte Source sectors: place 16384 gives byte 8388608.
    return formatText(_("A %1 volume with %2-byte sectors starts at byte %3 of the Source; volumes whose sectors "
                        "are not 512 bytes long cannot be read by this version."),
                      fsKindName(boot->kind), std::to_string(boot->bytesPerSector),
                      std::to_string(lba * kSectorSize));
  }
  return std::string();
}
