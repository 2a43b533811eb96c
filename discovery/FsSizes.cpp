// The size range of each candidate: every piece of evidence lies inside the
// volume (a lower bound) and the FATs or the NTFS bitmap can describe only so
// many clusters (an upper bound); a stated size inside the range settles it.
#include <algorithm>

#include "main/DebugLog.h"
#include "discovery/FsCollectionSteps.h"
#include "discovery/FsKinds.h"

namespace fscollect {

namespace {

// Wide enough that no product of two 64-bit scan values can overflow.
using Wide = __int128;

constexpr Wide kFat12MaxFatClusters = 4080;
constexpr Wide kFat16MaxFatClusters = 65520;
constexpr Wide kFat32MaxFatClusters = 4294967280;
constexpr Wide kFirstDataCluster = 2;
// An NTFS bitmap's last byte may describe up to 63 bits beyond the volume's end
// (its size is rounded up to 8 bytes).
constexpr Wide kBitmapSlackClusters = 63;

struct Bounds {
  Wide min = 1;
  Wide max = 0;
  // Evidence before the volume start gives no bound.
  void atLeast(Wide value) { min = std::max(min, value); }
  void atMost(Wide value) { max = std::min(max, value); }
};

Wide fatClusters(const FsCandidate& cand) {
  const Wide sects = cand.fatSects;
  switch (cand.fatType) {
    case FatType::FAT12: return std::min(sects * 1024 / 3, kFat12MaxFatClusters);
    case FatType::FAT16: return std::min(sects * 256, kFat16MaxFatClusters);
    case FatType::FAT32: return std::min(sects * 128, kFat32MaxFatClusters);
    default: return 0;
  }
}

Bounds evidenceBounds(const FsCandidate& cand, Wide diskRest) {
  Bounds b;
  b.max = diskRest;
  const Wide lba = cand.lba;
  if (cand.hasSubDir) {
    b.atLeast(Wide{cand.cluster2Lba} - lba);
    Wide u = cand.hasFats ? fatClusters(cand) : 0;
    if (u > 1) b.atMost(Wide{cand.cluster2Lba} + Wide{cand.clusterSectors} * (u - kFirstDataCluster) - lba);
  }
  if (cand.hasFats) b.atLeast(Wide{cand.fatLba} + 2 * Wide{cand.fatSects} - lba);
  if (cand.hasRootDir) b.atLeast(Wide{cand.rootLba} - lba);
  // A volume found without its $Bitmap record has no bitmap size to go by.
  if (cand.hasNtfsVolume && cand.bitmapSize != 0) {
    const Wide bits = Wide{cand.bitmapSize} * 8;
    b.atLeast((bits - kBitmapSlackClusters) * cand.ntfsClusterSectors);
    b.atMost(bits * cand.ntfsClusterSectors + 1);
  }
  return b;
}

Wide statedSize(const BootParams& boot) { return fsKindFacts(boot.kind)->statedSectors(boot); }

void applyStatedSize(Bounds& b, const FsCandidate& cand) {
  Wide stated[3];
  int count = 0;
  if (cand.hasBoot && fsKindFacts(cand.boot.kind)) stated[count++] = statedSize(cand.boot);
  if (cand.hasBootBackup && fsKindFacts(cand.bootBackup.kind)) stated[count++] = statedSize(cand.bootBackup);
  if (cand.hasPart) stated[count++] = cand.partSectors;
  for (int i = 0; i < count; ++i) {
    if (stated[i] >= b.min && stated[i] <= b.max) {
      b.min = b.max = stated[i];
      return;
    }
  }
}

std::string wideText(Wide v) {
  if (v < 0) return "-" + wideText(-v);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v > 0);
  return digits;
}

}  // namespace

void computeSizes(FsCollection& collection, const StepContext& ctx) {
  size_t index = 0;
  for (FsCandidate& cand : collection.candidates()) {
    const Wide diskRest = Wide{ctx.totalSectors} - cand.lba;
    Bounds b = evidenceBounds(cand, diskRest);
    applyStatedSize(b, cand);
    if (b.min <= 0) b.min = 1;
    b.atMost(diskRest);
    if (b.min > b.max) {
      DebugLog() << "FSs(1228): " << "min > max: " << wideText(b.min) << "/" << wideText(b.max) << "\n";
      DebugLog() << "FSs(1229)\n";
      dumpCandidate(DebugLog(), cand, index);
      DebugLog() << "\n";
      b.max = b.min;
    }
    cand.minSs = static_cast<uint64_t>(b.min);
    cand.maxSs = static_cast<uint64_t>(b.max);
    ++index;
  }
}

}  // namespace fscollect
