// The candidate collection, its parameters and the first two evidence steps:
// partition entries and boot sectors.
#include "discovery/FsCollection.h"

#include <string>

#include "ondisk/fat/FatEntry.h"
#include "discovery/FsCollectionSteps.h"
#include "discovery/FsKinds.h"
#include "ondisk/mbr/Geometry.h"
#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

namespace {

// At the default 255 heads and 63 sectors, this gives 4 × 255 × 63 = 64260 sectors.
constexpr uint32_t kSearchWindowCylinders = 4;

}  // namespace

// The multimap would accept a duplicate key, but this check keeps add from creating one.
FsCandidate* FsCollection::add(const FsCandidate& cand) {
  if (items_.count(cand.lba) != 0) return nullptr;
  return &items_.emplace(cand.lba, cand)->second;
}

FsCandidate* FsCollection::find(Lba lba) {
  auto it = items_.find(lba);
  return it == items_.end() ? nullptr : &it->second;
}

const FsCandidate* FsCollection::find(Lba lba) const {
  auto it = items_.find(lba);
  return it == items_.end() ? nullptr : &it->second;
}

// Extracting and reinserting the node keeps the candidate object itself, with its lba kept equal
// to the key. Iterators to the other candidates stay valid, which addFats relies on while it walks
// a saved list of them.
FsCollection::Items::iterator FsCollection::move(Items::iterator at, Lba newLba) {
  auto node = items_.extract(at);
  node.key() = newLba;
  node.mapped().lba = newLba;
  return items_.insert(std::move(node));
}

CreateFSCollectionParameters::CreateFSCollectionParameters(const ScanResults& results, const Driver& driver,
                                                           uint32_t searchWindow)
    : results_(&results), driver_(&driver), searchWindow_(searchWindow) {}

uint32_t CreateFSCollectionParameters::defaultSearchWindow(const Driver& driver) {
  DiskGeometry g = geometryFromDriver(driver, false);
  // The product is formed in 64 bits before narrowing to 32.
  return static_cast<uint32_t>(uint64_t{kSearchWindowCylinders} * g.heads * g.sectors);
}

uint64_t CreateFSCollectionParameters::totalSectors() const { return driver_->sectorCount(); }

// For example, 1,000,000 sectors with a window of 64260 gives a limit of 1,064,260.
uint64_t CreateFSCollectionParameters::collectionLimit() const { return totalSectors() + searchWindow_; }

bool CreateFSCollectionParameters::isFloppy() const { return driver_->facts().isFloppy; }

// The collection is cleared before anything else. check() runs before each step, so a cancel stops
// between steps as well as during reads.
void createFsCollection(FsCollection& collection, CreateFSCollectionParameters& params) {
  collection.clear();
  fscollect::StepContext ctx{params.results(), params.driver(), params.collectionLimit(), params.totalSectors(),
                             params.isFloppy(), params};
  using Step = void (*)(FsCollection&, const fscollect::StepContext&);
  // The order is fixed: partition entries come first so that boot sectors can join them, and FATs
  // come after the directories because the FAT guesses use their geometry.
  constexpr Step kSteps[] = {
      fscollect::addPartitionEntries, fscollect::addGptEntries,      fscollect::addBootSectors,
      fscollect::addSubDirectories,   fscollect::addRootDirectories, fscollect::addFats,
      fscollect::addNtfsVolumes,      fscollect::computeSizes,
  };
  for (Step step : kSteps) {
    params.check();
    step(collection, ctx);
  }
}

namespace fscollect {

void addPartitionEntries(FsCollection& collection, const StepContext& ctx) {
  for (const auto& [tableLba, table] : ctx.results.partitionTables) {
    for (uint32_t i = 0; i < table.slots.size(); ++i) {
      const PartitionSlot& slot = table.slots[i];
      // Empty slots and extended-partition links describe no volume.
      if (slot.systemId == 0 || isExtendedSystemId(slot.systemId)) continue;
      uint64_t start = slot.startLba;
      uint64_t sectors = slot.sectors;
      // Bounding start and sectors separately first keeps the sum from growing past twice the
      // limit.
      if (start >= ctx.collectionLimit || sectors == 0 || sectors > ctx.collectionLimit ||
          start + sectors > ctx.collectionLimit)
        continue;
      FsCandidate cand;
      cand.lba = slot.startLba;
      cand.hasPart = true;
      cand.partSystemId = slot.systemId;
      cand.partSectors = slot.sectors;
      cand.pTableLba = tableLba;
      cand.pTableEntry = i;
      // A second entry with the same start is dropped by add.
      collection.add(cand);
    }
  }
}

namespace {

FatType bootVariant(const BootParams& params) {
  const FsKindFacts* facts = fsKindFacts(params.kind);
  return facts ? facts->bootVariant(params) : FatType::None;
}

bool hasCompatiblePart(const FsCandidate& cand, const BootParams& params) {
  return cand.hasPart && isSystemIdCompatible(cand.partSystemId, params.kind, bootVariant(params));
}

// A boot sector joins an existing candidate only when that candidate's partition type fits it.
// Otherwise the fresh add does nothing at an occupied start, and this boot sector is not recorded.
void addMainBoot(FsCollection& collection, Lba volumeLba, const BootParams& params) {
  FsCandidate* cand = collection.find(volumeLba);
  if (cand && hasCompatiblePart(*cand, params)) {
    cand->hasBoot = true;
    cand->boot = params;
    return;
  }
  FsCandidate fresh;
  fresh.lba = volumeLba;
  fresh.hasBoot = true;
  fresh.boot = params;
  collection.add(fresh);
}

void addBackupBoot(FsCollection& collection, Lba volumeLba, Lba hitLba, const BootParams& params) {
  FsCandidate* cand = collection.find(volumeLba);
  // A backup also joins a candidate whose own boot sector carries the same parameters.
  if (cand && (hasCompatiblePart(*cand, params) || (cand->hasBoot && sameBootParams(cand->boot, params)))) {
    cand->hasBootBackup = true;
    cand->bootBackup = params;
    cand->bootBackupLba = hitLba;
    return;
  }
  FsCandidate fresh;
  fresh.lba = volumeLba;
  fresh.hasBootBackup = true;
  fresh.bootBackup = params;
  fresh.bootBackupLba = hitLba;
  collection.add(fresh);
}

}  // namespace

void addBootSectors(FsCollection& collection, const StepContext& ctx) {
  const uint64_t limit = ctx.collectionLimit;
  for (const auto& [lba, hit] : ctx.results.bootSectors) {
    const BootParams& params = hit.params;
    const FsKindFacts* facts = fsKindFacts(params.kind);
    if (!facts) continue;
    // The sum is taken in 128 bits so a huge stated size cannot wrap. The same hit may be recorded
    // both as a main boot sector and as the backup of another volume.
    if (__int128{lba} + facts->statedSectors(params) <= limit) addMainBoot(collection, lba, params);
    if (std::optional<uint64_t> volume = facts->backupVolumeLba(params, lba, limit))
      addBackupBoot(collection, *volume, lba, params);
  }
}

}  // namespace fscollect
