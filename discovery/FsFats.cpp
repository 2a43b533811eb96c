// The FAT copies of each candidate: from its boot sector when there is one,
// otherwise guessed from where the directories put the end of the FAT area and
// the FAT-start hits before it. Each guess is scored by how many sample
// sectors of the two copies agree.
#include <algorithm>
#include <array>
#include <vector>

#include "ondisk/fat/FatEntry.h"
#include "discovery/FsCollectionSteps.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/SectorLayout.h"
#include "storage/Driver.h"

namespace fscollect {

namespace {

constexpr size_t kMaxHypotheses = 5;
constexpr uint32_t kHitBonus = 3;
// Where a volume without a partition entry most likely starts on a hard disk.
constexpr int64_t kDefaultVolumeStart = 63;
// The largest reserved area taken as belonging to the partition it follows.
constexpr int64_t kMaxReservedSectors = 128;
// FAT12/16 roots of at least 224 or 512 entries lie between the FATs and cluster 2.
constexpr int64_t kFat12RootGap = 15;
constexpr int64_t kFat16RootGap = 33;

struct FatHypothesis {
  int64_t fatLba = 0;
  int64_t fatSects = 0;
  uint32_t score = 0;
  int64_t volumeLba = 0;
};

struct VariantPlan {
  FatType type = FatType::None;
  int64_t fatEnd = 0;    // last sector of the second FAT
  int64_t reserved = 0;  // sectors before the first FAT
  int64_t minSize = 0;
  int64_t maxSize = 0;
};

// The variants a directory-based guess may have, each with its FAT end and bounds.
std::vector<VariantPlan> planVariants(const FsCandidate& cand, bool isFloppy) {
  std::array<bool, 3> possible = {isFloppy, !isFloppy, !isFloppy};  // FAT12, FAT16, FAT32
  if (cand.hasPart) {
    auto [kind, variant] = systemIdToKind(cand.partSystemId);
    if (kind == FsKind::FAT)
      for (int i = 0; i < 3; ++i) possible[i] = possible[i] && variant == static_cast<FatType>(i + 1);
  }
  std::array<int64_t, 3> end{};
  int64_t m = 0;
  const int64_t c2 = static_cast<int64_t>(cand.cluster2Lba);
  const int64_t root = static_cast<int64_t>(cand.rootLba);
  if (cand.hasSubDir && cand.hasRootDir) {
    if (root < c2) {
      end = {root - 1, root - 1, 0};
      possible[2] = false;
    } else {
      end = {0, 0, c2 - 1};
      possible[0] = possible[1] = false;
    }
    m = int64_t{std::max(cand.lastCluster, cand.rootLastCluster)} - 1;
  } else if (cand.hasSubDir) {
    end = {c2 - kFat12RootGap, c2 - kFat16RootGap, c2 - 1};
    m = int64_t{cand.lastCluster} - 1;
  } else {
    end = {root - 1, root - 1, root - 1};
    m = int64_t{cand.rootLastCluster} - 1;
  }
  if (m > ondisk::kFat12MaxClusters) possible[0] = false;
  if (m > ondisk::kFat16MaxClusters) possible[1] = false;
  if (m > ondisk::kFat32MaxClusters) possible[2] = false;
  const int64_t entries = m + 2;
  // entries is at least 1: the last cluster number is never negative.
  const auto sectors = [](int64_t bytes) { return static_cast<int64_t>(sectorsFor(static_cast<uint64_t>(bytes))); };
  const std::array<int64_t, 3> minSize = {sectors(entries * 3 / 2), sectors(entries * 2), sectors(entries * 4)};
  const std::array<int64_t, 3> maxSize = {12, 256, 2097152};
  std::vector<VariantPlan> plans;
  for (int i = 0; i < 3; ++i)
    if (possible[i])
      plans.push_back({static_cast<FatType>(i + 1), end[i], i == 2 ? 32 : 1, minSize[i], maxSize[i]});
  return plans;
}

class HypothesisSearch {
 public:
  explicit HypothesisSearch(const StepContext& ctx) : ctx_(ctx) {}

  // Scores the guess unless it is no FAT size or was tried already; false once
  // the search has tried enough.
  bool tryHypothesis(int64_t fatLba, int64_t fatSects, int64_t volumeLba) {
    if (tried_.size() >= kMaxHypotheses) return false;
    if (fatSects <= 0 || fatLba < 0 || volumeLba < 0 || fatSects > int64_t{kMaxSector32}) return true;
    if (fatTypeFromFatSectors(static_cast<uint32_t>(fatSects)) == FatType::None) return true;
    for (const FatHypothesis& h : tried_)
      if (h.fatLba == fatLba && h.fatSects == fatSects) return true;
    ctx_.progress.check();
    tried_.push_back({fatLba, fatSects, score(fatLba, fatSects), volumeLba});
    return tried_.size() < kMaxHypotheses;
  }

  // The guess with the best agreement and FAT-start hits; the first on a tie.
  const FatHypothesis* best() const {
    const FatHypothesis* best = nullptr;
    uint32_t bestTotal = 0;
    for (const FatHypothesis& h : tried_) {
      uint32_t total = h.score + (hitAt(h.fatLba) ? kHitBonus : 0) + (hitAt(h.fatLba + h.fatSects) ? kHitBonus : 0);
      if (!best || total > bestTotal) {
        best = &h;
        bestTotal = total;
      }
    }
    return best;
  }

  bool hitAt(int64_t lba) const { return lba >= 0 && ctx_.results.fatStarts.count(static_cast<Lba>(lba)); }

 private:
  uint32_t score(int64_t fatLba, int64_t fatSects) const {
    std::vector<uint8_t> first(kSectorSize), second(kSectorSize);
    const int64_t offsets[] = {0, fatSects - 1, fatSects / 2, fatSects / 4, fatSects * 3 / 4};
    uint32_t equal = 0;
    for (int64_t off : offsets) {
      if (!ctx_.driver.readSectors(static_cast<Lba>(fatLba + off), 1, first.data())) continue;
      if (!ctx_.driver.readSectors(static_cast<Lba>(fatLba + fatSects + off), 1, second.data())) continue;
      if (first == second) ++equal;
    }
    return equal;
  }

  const StepContext& ctx_;
  std::vector<FatHypothesis> tried_;
};

// Where a volume whose first FAT is at firstFat starts. A partition entry
// already says where: the reserved area is then whatever lies between it and
// the FAT (formatters reserve 1, 4, 32 or more sectors). Without an entry the
// usual reserved count is all there is to go on.
int64_t volumeStart(int64_t partStart, int64_t firstFat, int64_t usualReserved) {
  if (partStart > 0 && firstFat - partStart >= usualReserved && firstFat - partStart <= kMaxReservedSectors)
    return partStart;
  return firstFat - usualReserved;
}

// FAT-start hits between the volume start and the FAT end, taken as the second
// FAT (the first then lies right before it) and as the first FAT.
bool searchHits(HypothesisSearch& search, const std::vector<VariantPlan>& plans, int64_t partStart,
                const StepContext& ctx) {
  const auto& hits = ctx.results.fatStarts;
  for (const VariantPlan& v : plans) {
    const int64_t low = partStart + v.reserved;
    if (v.fatEnd < low) continue;
    auto it = hits.upper_bound(static_cast<Lba>(v.fatEnd));
    while (it != hits.begin()) {
      --it;
      const int64_t f = static_cast<int64_t>(it->first);
      if (f < low) break;
      const int64_t e = v.fatEnd - f + 1;
      if (e >= v.minSize && e <= v.maxSize && f >= low + e &&
          !search.tryHypothesis(f - e, e, volumeStart(partStart, f - e, v.reserved)))
        return false;
      if (e % 2 == 0 && e / 2 >= v.minSize && e / 2 <= v.maxSize &&
          !search.tryHypothesis(f, e / 2, volumeStart(partStart, f, v.reserved)))
        return false;
    }
  }
  return true;
}

// Without hits: the FATs fill everything from the usual reserved area to the FAT end.
void searchWithoutHits(HypothesisSearch& search, const std::vector<VariantPlan>& plans, int64_t partStart,
                       const StepContext& ctx) {
  if (partStart == 0 && !ctx.isFloppy) partStart = kDefaultVolumeStart;
  for (const VariantPlan& v : plans) {
    const int64_t first = partStart + v.reserved;
    if (first >= v.fatEnd) continue;
    const int64_t both = v.fatEnd - first + 1;
    if (both % 2 != 0 || both / 2 < v.minSize || both / 2 > v.maxSize) continue;
    if (!search.tryHypothesis(first, both / 2, partStart)) return;
  }
}

void gatherHypotheses(HypothesisSearch& search, const FsCandidate& cand, const StepContext& ctx) {
  const BootParams* boot = cand.hasBoot && cand.boot.kind == FsKind::FAT                 ? &cand.boot
                           : cand.hasBootBackup && cand.bootBackup.kind == FsKind::FAT ? &cand.bootBackup
                                                                                       : nullptr;
  if (boot) {
    const int64_t lba = static_cast<int64_t>(cand.lba);
    search.tryHypothesis(lba + boot->fat.reservedSectors, boot->fat.sectorsPerFAT, lba);
    return;
  }
  if (!cand.hasSubDir && !cand.hasRootDir) return;
  std::vector<VariantPlan> plans = planVariants(cand, ctx.isFloppy);
  const int64_t partStart = cand.hasPart ? static_cast<int64_t>(cand.lba) : 0;
  if (searchHits(search, plans, partStart, ctx)) searchWithoutHits(search, plans, partStart, ctx);
}

}  // namespace

void addFats(FsCollection& collection, const StepContext& ctx) {
  std::vector<FsCollection::Items::iterator> order;
  for (auto it = collection.items().begin(); it != collection.items().end(); ++it) order.push_back(it);
  for (auto it : order) {
    FsCandidate& cand = it->second;
    HypothesisSearch search(ctx);
    gatherHypotheses(search, cand, ctx);
    const FatHypothesis* h = search.best();
    if (!h) continue;
    cand.hasFats = true;
    cand.fatLba = static_cast<Lba>(h->fatLba);
    cand.fatSects = static_cast<uint32_t>(h->fatSects);
    cand.fatType = fatTypeFromFatSectors(cand.fatSects);
    cand.fatHit = search.hitAt(h->fatLba);
    cand.mirrorHit = search.hitAt(h->fatLba + h->fatSects);
    const Lba start = static_cast<Lba>(h->volumeLba);
    if (start != cand.lba) collection.move(it, start);
  }
}

}  // namespace fscollect
