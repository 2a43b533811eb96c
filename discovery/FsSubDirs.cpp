// Subdirectories reveal a FAT volume's cluster geometry: the "." entry of a
// subdirectory's first sector names its own cluster, so two of them give the
// cluster size and where cluster 2 lies.
#include <algorithm>
#include <map>
#include <vector>

#include "ondisk/fat/FatEntry.h"
#include "discovery/FsCollectionSteps.h"
#include "ondisk/mbr/PartitionTable.h"

namespace fscollect {

namespace {

constexpr uint32_t kMaxClusterSectors = 128;
// Root directory entries and FAT sectors that any real volume of the variant
// has at least between its start and cluster 2.
constexpr uint32_t kMinDataOffsetFat12 = 3;
constexpr uint32_t kMinDataOffsetFat16 = 33;
constexpr uint32_t kMinDataOffsetFat32 = 1056;
// The furthest cluster 2 can lie from the volume start (a FAT32 volume with
// the largest FATs and 32 reserved sectors).
constexpr uint64_t kMaxDataOffset = 4194336;
constexpr uint32_t kFat32Reserved = 32;
constexpr uint32_t kFat1216Reserved = 1;

struct SubDirGroup {
  uint32_t clusterSectors = 0;
  Lba cluster2Lba = 0;
  uint32_t lastCluster = 0;
  uint32_t maxThisCluster = 0;
  uint32_t votes = 0;
};

bool isClusterSize(uint64_t c) { return c >= 1 && c <= kMaxClusterSectors && (c & (c - 1)) == 0; }

// The groups in the order they were found, with an index by cluster 2 LBA.
struct GroupPool {
  std::vector<SubDirGroup> groups;
  std::map<Lba, size_t> byCluster2;
};

void addPair(GroupPool& pool, const DirectoryRun& r, const DirectoryRun& p) {
  // Clusters 0 and 1 do not exist in the data area; a "." naming them is noise.
  if (p.dotCluster <= r.dotCluster || p.dotCluster < ondisk::kFirstDataCluster) return;
  uint64_t c = (p.startLba - r.startLba) / (p.dotCluster - r.dotCluster);
  if (!isClusterSize(c)) return;
  uint64_t base = uint64_t{p.dotCluster - ondisk::kFirstDataCluster} * c;
  if (p.startLba < base + 3) return;
  const Lba cluster2Lba = p.startLba - base;
  uint32_t last = std::max({p.maxCluster, p.dotCluster, r.maxCluster, r.dotCluster});
  auto [at, isNew] = pool.byCluster2.emplace(cluster2Lba, pool.groups.size());
  if (isNew) {
    pool.groups.push_back({static_cast<uint32_t>(c), cluster2Lba, last, p.dotCluster, 2});
    return;
  }
  SubDirGroup& same = pool.groups[at->second];
  if (same.clusterSectors != c) return;
  same.lastCluster = std::max(same.lastCluster, last);
  same.maxThisCluster = std::max(same.maxThisCluster, p.dotCluster);
  ++same.votes;
}

std::vector<SubDirGroup> gatherGroups(const ScanResults& results) {
  GroupPool pool;
  const DirectoryRun* previous = nullptr;
  for (const auto& [lba, run] : results.directoryRuns) {
    if (!run.isFirst) continue;
    if (previous) addPair(pool, *previous, run);
    previous = &run;
  }
  return std::move(pool.groups);
}

// A boot sector's FAT must be able to address the highest subdirectory cluster
// and put cluster 2 exactly where the subdirectories do.
bool fitsBoot(const FsCandidate& cand, const FatBootParams& boot, const SubDirGroup& g) {
  FatType have = fatTypeFromFatSectors(boot.sectorsPerFAT);
  if (have == FatType::None) have = FatType::FAT32;
  return have >= variantForMaxCluster(g.maxThisCluster) &&
         uint64_t{cand.lba} + boot.dataLbaOffset == g.cluster2Lba;
}

uint64_t fatAreaClusterCap(FatType v) {
  if (v == FatType::FAT12) return ondisk::kFat12MaxClusters;
  if (v == FatType::FAT16) return ondisk::kFat16MaxClusters;
  return ondisk::kFat32MaxClusters;
}

// A partition entry alone: the group must fit inside the partition, and the
// room before cluster 2 must hold FATs big enough for the partition's clusters.
bool fitsPartition(const FsCandidate& cand, const SubDirGroup& g) {
  auto [kind, v] = systemIdToKind(cand.partSystemId);
  if (kind != FsKind::FAT) return false;
  uint64_t n = g.maxThisCluster - 1;
  FatType needed = fatTypeFromClusterCount(static_cast<uint32_t>(n));
  if (needed == FatType::None) needed = FatType::FAT32;
  if (v < needed) return false;
  uint64_t d = v == FatType::FAT12 ? kMinDataOffsetFat12 : v == FatType::FAT16 ? kMinDataOffsetFat16 : kMinDataOffsetFat32;
  uint64_t lba = cand.lba;
  uint64_t c2 = g.cluster2Lba;
  uint64_t c = g.clusterSectors;
  uint64_t end = lba + cand.partSectors;
  if (c2 < lba + d || c2 > lba + kMaxDataOffset) return false;
  if (c2 + n * c > end) return false;
  bool fat32 = v == FatType::FAT32;
  uint64_t fatSectors = (c2 - lba - (fat32 ? kFat32Reserved : kFat1216Reserved)) / 2;
  uint64_t describable = std::min(fatSectors * (fat32 ? 128 : 256), fatAreaClusterCap(v));
  return describable >= (end + c - c2 - 1) / c;
}

bool groupFits(const FsCandidate& cand, const SubDirGroup& g) {
  if (cand.hasBoot) return cand.boot.kind == FsKind::FAT && fitsBoot(cand, cand.boot.fat, g);
  if (cand.hasBootBackup) return cand.bootBackup.kind == FsKind::FAT && fitsBoot(cand, cand.bootBackup.fat, g);
  if (cand.hasPart) return fitsPartition(cand, g);
  return false;
}

void copyGroup(FsCandidate& cand, const SubDirGroup& g) {
  cand.hasSubDir = true;
  cand.clusterSectors = g.clusterSectors;
  cand.cluster2Lba = g.cluster2Lba;
  cand.lastCluster = g.lastCluster;
  cand.maxThisCluster = g.maxThisCluster;
  cand.subDirVotes = g.votes;
}

}  // namespace

FatType variantForMaxCluster(uint64_t maxCluster) {
  if (maxCluster <= ondisk::kFat12MaxClusterNumber) return FatType::FAT12;
  if (maxCluster <= ondisk::kFat16MaxClusterNumber) return FatType::FAT16;
  return FatType::FAT32;
}

void addSubDirectories(FsCollection& collection, const StepContext& ctx) {
  std::vector<SubDirGroup> pool = gatherGroups(ctx.results);
  for (FsCandidate& cand : collection.candidates()) {
    if (pool.empty()) break;
    auto best = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it)
      if (groupFits(cand, *it) && (best == pool.end() || it->votes > best->votes)) best = it;
    if (best == pool.end()) continue;
    copyGroup(cand, *best);
    pool.erase(best);
  }
  for (const SubDirGroup& g : pool) {
    FsCandidate cand;
    cand.lba = g.cluster2Lba;
    copyGroup(cand, g);
    collection.add(cand);
  }
}

}  // namespace fscollect
