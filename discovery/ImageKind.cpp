#include "discovery/ImageKind.h"

#include <limits>
#include <vector>

#include "discovery/FsKinds.h"
#include "ondisk/BootParams.h"
#include "storage/Driver.h"
#include "storage/Sector.h"

namespace {

// The 5.25" and 3.5" formats, in sectors of 512 bytes: 160K, 180K, 320K,
// 360K, 640K, 720K, 1.2M, 1.44M and 2.88M.
constexpr uint64_t kFloppySectors[] = {320, 360, 640, 720, 1280, 1440, 2400, 2880, 5760};

std::optional<BootParams> bootAt(const Driver& driver, uint64_t lba) {
  std::vector<uint8_t> sector(driver.sectorSize());
  if (lba >= driver.sectorCount() || !driver.readSectors(lba, 1, sector.data())) return std::nullopt;
  return decodeBoot(ConstArray(sector.data(), static_cast<uint32_t>(sector.size())));
}

// The volume image whose own boot sector was wiped: its copy still sits
// where only a volume starting at sector 0 would put it. On a disk the first
// volume starts at 63 or later, so no kind's test can fire there.
bool backupBelongsToSectorZero(const Driver& driver) {
  const uint64_t lastLba = driver.sectorCount() - 1;
  for (const FsKindFacts* facts : fsKinds()) {
    const uint64_t lba = facts->backupLba(0, lastLba);
    std::optional<BootParams> copy = bootAt(driver, lba);
    if (!copy || copy->kind != facts->kind) continue;
    if (facts->backupVolumeLba(*copy, lba, std::numeric_limits<uint64_t>::max()) == uint64_t{0}) return true;
  }
  return false;
}

// A small card or partition copied whole is one volume from sector 0, as a
// floppy is, when its boot sector's kind says so.
bool holdsLoneSmallVolume(const Driver& driver) {
  std::optional<BootParams> boot = bootAt(driver, 0);
  const FsKindFacts* facts = boot ? fsKindFacts(boot->kind) : nullptr;
  return facts && facts->fillsSmallImage && facts->fillsSmallImage(*boot, driver.sectorCount());
}

}  // namespace

bool imageHoldsWholeDisk(const Driver& driver) {
  if (driver.sectorCount() == 0) return true;
  if (bootAt(driver, 0)) return false;
  return !imageIsFloppy(driver) && !backupBelongsToSectorZero(driver);
}

bool imageIsFloppy(const Driver& driver) {
  if (driver.sectorSize() != kSectorSize) return false;
  for (uint64_t sectors : kFloppySectors)
    if (driver.sectorCount() == sectors) return true;
  return holdsLoneSmallVolume(driver);
}
