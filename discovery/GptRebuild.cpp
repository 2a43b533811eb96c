#include "discovery/GptRebuild.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "discovery/GptTable.h"
#include "discovery/Views.h"
#include "main/Intl.h"
#include "ondisk/SectorLayout.h"
#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

namespace {

std::string lbaText(const char* label, Lba lba) { return std::string(_(label)) + std::to_string(lba) + ")"; }

// Adds the change when the rebuilt sector differs from what the Source holds
// (an unreadable sector counts as different: it reads as zeroes here).
void addChange(const Driver& driver, Lba lba, const BootSector& built, const char* label,
               std::vector<LayoutChange>& changes) {
  BootSector old{};
  if (!driver.readSectors(lba, 1, old.data())) old.fill(0);
  if (old != built) changes.push_back({lba, built, old, lbaText(label, lba)});
}

// Whether the copy rebuilt from the sound one lands where such a copy
// belongs: a primary at sector 1 before the usable sectors, a backup at the
// disk's end after them.
bool fitsDisk(const GptHeader& other, bool otherIsPrimary, uint64_t diskSectors) {
  std::array<uint8_t, kSectorSize> sector{};
  encodeGptHeader(other, Array(sector.data(), kSectorSize));
  GptHeader check;
  if (decodeGptHeader(ConstArray(sector.data(), kSectorSize), check) != GptHeaderStatus::Sound) return false;
  if (otherIsPrimary) return other.myLba == 1;
  return other.myLba < diskSectors && other.myLba > other.lastUsableLba;
}

void rebuildCopy(const Driver& driver, const GptTable& table, std::vector<LayoutChange>& changes) {
  const GptHeader other = otherGptCopy(table.header);
  const bool otherIsPrimary = table.fromBackup;
  if (!fitsDisk(other, otherIsPrimary, driver.sectorCount())) return;
  BootSector header{};
  encodeGptHeader(other, Array(header.data(), kSectorSize));
  addChange(driver, other.myLba, header, N_("GPT Header (LBA:"), changes);
  for (uint64_t i = 0; i < other.entriesSectors(); ++i) {
    BootSector sector{};
    std::memcpy(sector.data(), table.entryArray.data() + i * kSectorSize, kSectorSize);
    addChange(driver, other.entriesLba + i, sector, N_("GPT Entries (LBA:"), changes);
  }
}

void rebuildFrom(const Driver& driver, const GptTable& table, std::vector<LayoutChange>& changes) {
  if (!table.found) return;
  const bool otherSound = table.fromBackup ? table.primary.sound() : table.backup.sound();
  if (!otherSound) rebuildCopy(driver, table, changes);

  // A sector 0 without the signature is no MBR at all: the protective one
  // comes back over it, keeping the boot code and disk signature bytes that
  // lie in front of the partition entries.
  BootSector first{};
  if (!driver.readSectors(0, 1, first.data())) return;
  const ConstArray read(first.data(), kSectorSize);
  if (ondisk::hasSectorSignature(read)) return;
  BootSector mbr{};
  encodeProtectiveMbr(driver.sectorCount(), Array(mbr.data(), kSectorSize));
  std::copy(first.begin(), first.begin() + ondisk::kPartitionTableOffset, mbr.begin());
  addChange(driver, 0, mbr, N_("Protective MBR (LBA:"), changes);
}

}  // namespace

void rebuildGpt(const Driver& driver, std::vector<LayoutChange>& changes) {
  rebuildFrom(driver, readGptTable(driver), changes);
}

void applyGpt(DiskLayout& layout, const Driver& driver, std::vector<LayoutChange>& changes, std::ostream& report) {
  const size_t firstChange = changes.size();
  const GptTable table = readGptTable(driver);
  if (!table.found) return;
  rebuildFrom(driver, table, changes);
  const bool changed = changes.size() > firstChange;
  bool placed = false;
  for (auto& [start, entry] : layout.items()) {
    if (!entry.partIsGpt || entry.isTable) continue;
    entry.ptStatus = changed ? ComponentStatus::Replaced : ComponentStatus::Kept;
    entry.ptLba = table.header.myLba;
    placed = true;
  }
  if (!placed && !changed) return;
  viewGpt(report, driver, changes);
  report << "\n";
}
