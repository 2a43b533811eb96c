// Root directories: a FAT12/16 root lies where the boot sector says or just
// before cluster 2; a FAT32 root is an ordinary cluster, recognised by the
// subdirectories of the root that it lists.
#include <algorithm>
#include <set>
#include <vector>

#include "main/DebugLog.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"
#include "discovery/FsCollectionSteps.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/SectorLayout.h"
#include "storage/Driver.h"

namespace fscollect {

namespace {

// A FAT12/16 root directory ends at cluster 2 and holds at most this many sectors.
constexpr uint64_t kMaxRootSectors = 128;

bool bootPointsAt(const FsCandidate& cand, const BootParams& boot, Lba runStart) {
  return boot.kind == FsKind::FAT && cand.lba + boot.fat.rootDirectoryLbaOffset == runStart;
}

struct Variants {
  bool fat12 = false, fat16 = false, fat32 = false;
  void keepOnly(FatType v) {
    fat12 = fat12 && v == FatType::FAT12;
    fat16 = fat16 && v == FatType::FAT16;
    fat32 = fat32 && v == FatType::FAT32;
  }
  bool any() const { return fat12 || fat16 || fat32; }
};

Variants subDirVariants(const FsCandidate& cand) {
  Variants v;
  uint64_t highest = uint64_t{cand.lastCluster} - 1;  // lastCluster is at least 2 from the subdirectory step
  v.fat12 = highest <= ondisk::kFat12MaxClusters;
  v.fat16 = highest <= ondisk::kFat16MaxClusters;
  v.fat32 = true;
  if (cand.hasPart) {
    auto [kind, variant] = systemIdToKind(cand.partSystemId);
    if (kind == FsKind::FAT) v.keepOnly(variant);
  }
  if (v.fat32 && cand.hasBoot && cand.boot.kind == FsKind::FAT)
    v.keepOnly(fatTypeFromFatSectors(cand.boot.fat.sectorsPerFAT));
  if (v.fat32 && cand.hasBootBackup && cand.bootBackup.kind == FsKind::FAT)
    v.keepOnly(fatTypeFromFatSectors(cand.bootBackup.fat.sectorsPerFAT));
  return v;
}

enum class Match { No, Yes, Skip };

Match rootMatches(const FsCandidate& cand, const DirectoryRun& run) {
  if (cand.hasBoot && bootPointsAt(cand, cand.boot, run.startLba)) return Match::Yes;
  if (cand.hasBootBackup && bootPointsAt(cand, cand.bootBackup, run.startLba)) return Match::Yes;
  if (!cand.hasSubDir) return Match::No;
  Variants v = subDirVariants(cand);
  if (!v.any()) {
    DebugLog() << "FSs(689): " << cand.lba << "\n";
    return Match::Skip;
  }
  if (!v.fat12 && !v.fat16) return Match::No;
  return run.startLba < cand.cluster2Lba && cand.cluster2Lba <= uint64_t{run.startLba} + kMaxRootSectors ? Match::Yes
                                                                                                     : Match::No;
}

void addFixedRoots(FsCollection& collection, const StepContext& ctx) {
  for (const auto& [lba, run] : ctx.results.directoryRuns) {
    if (run.isFirst) continue;
    bool matched = false;
    for (FsCandidate& cand : collection.candidates()) {
      if (cand.hasRootDir) continue;
      if (rootMatches(cand, run) != Match::Yes) continue;
      cand.hasRootDir = true;
      cand.rootLba = run.startLba;
      cand.rootLastCluster = run.maxCluster;
      matched = true;
      break;
    }
    // A floppy has no partition table and maybe no boot sector: its root
    // directory may be the only trace of the volume.
    if (!matched && ctx.isFloppy) {
      FsCandidate cand;
      cand.lba = run.startLba;
      cand.hasRootDir = true;
      cand.rootLba = run.startLba;
      cand.rootLastCluster = run.maxCluster;
      collection.add(cand);
    }
  }
}

// The "." clusters of the root's children that lie exactly where this
// candidate's geometry puts them.
std::set<uint32_t> rootChildren(const FsCandidate& cand, const ScanResults& results) {
  std::set<uint32_t> children;
  for (const auto& [lba, run] : results.directoryRuns) {
    if (!run.isFirst || run.dotDotCluster != 0 || run.dotCluster < ondisk::kFirstDataCluster) continue;
    uint64_t at = cand.cluster2Lba + uint64_t{cand.clusterSectors} * (run.dotCluster - ondisk::kFirstDataCluster);
    if (at == run.startLba) children.insert(run.dotCluster);
  }
  return children;
}

// Directory entries of the run that name a child of the root; stops at the
// end-of-directory entry, at the Source's end and at the first unreadable sector.
uint64_t countChildEntries(const DirectoryRun& run, const std::set<uint32_t>& children, const StepContext& ctx) {
  uint64_t count = 0;
  std::vector<uint8_t> sector(kSectorSize);
  uint64_t end = std::min<uint64_t>(uint64_t{run.startLba} + run.sectors, ctx.totalSectors);
  for (uint64_t lba = run.startLba; lba < end; ++lba) {
    if (!ctx.driver.readSectors(lba, 1, sector.data())) return count;
    ConstArray view(sector.data(), kSectorSize);
    for (uint32_t i = 0; i < ondisk::kDirEntriesPerSector; ++i) {
      ConstArray entry = view.sub(i * ondisk::kDirEntrySize, ondisk::kDirEntrySize);
      if (entry.u8(ondisk::kDirName) == ondisk::kDirEntryFree) return count;
      uint8_t attr = entry.u8(ondisk::kDirAttr);
      if (attr == ondisk::kAttrLongName || (attr & ondisk::kAttrDirectory) == 0) continue;
      if (children.count(ondisk::dirEntryFirstCluster(entry))) ++count;
    }
  }
  return count;
}

void findFat32Root(FsCandidate& cand, const StepContext& ctx) {
  std::set<uint32_t> children = rootChildren(cand, ctx.results);
  if (children.empty()) return;
  const DirectoryRun* best = nullptr;
  uint64_t bestScore = 0;
  for (auto it = ctx.results.directoryRuns.lower_bound(cand.cluster2Lba); it != ctx.results.directoryRuns.end(); ++it) {
    const DirectoryRun& run = it->second;
    if (run.isFirst) continue;
    uint64_t score = (run.startLba == cand.cluster2Lba ? 1 : 0) + countChildEntries(run, children, ctx);
    ctx.progress.check();
    if (score > bestScore) {
      best = &run;
      bestScore = score;
    }
  }
  if (!best) return;
  cand.hasRootDir = true;
  cand.rootLba = best->startLba;
  cand.rootLastCluster = best->maxCluster;
}

}  // namespace

void addRootDirectories(FsCollection& collection, const StepContext& ctx) {
  addFixedRoots(collection, ctx);
  for (FsCandidate& cand : collection.candidates()) {
    if (cand.hasRootDir || !cand.hasSubDir) continue;
    if (std::max(cand.maxThisCluster, cand.lastCluster) <= ondisk::kFat16MaxClusterNumber) continue;
    findFat32Root(cand, ctx);
  }
}

}  // namespace fscollect
