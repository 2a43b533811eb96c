// NTFS volumes found through their system records ($MFT, $MFTMirr and the
// copies of both inside $MFTMirr), or confirmed from a boot sector by a $MFT
// record where it says the MFT lies.
#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include "discovery/FsCollectionSteps.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "storage/Driver.h"

namespace fscollect {

namespace {

struct NtfsVolume {
  uint64_t mftLba = 0;
  uint64_t mftMirrLba = 0;
  uint32_t clusterSectors = 0;
  uint32_t recordSectors = 0;
  uint64_t bitmapSize = 0;
};

using Volumes = std::map<uint64_t, NtfsVolume>;  // by volume start; the first found stays

bool knowsLcn(const NtfsSystemRecord& r) { return r.firstLcn != NtfsSystemRecord::kNone; }

// $MFT records directly followed by a $MFTMirr record, in LBA order, as pairs of
// positions into the record list.
std::vector<std::pair<size_t, size_t>> mftPairs(const std::vector<const NtfsSystemRecord*>& records) {
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i + 1 < records.size(); ++i)
    if (records[i]->which == NtfsSystemRecord::MFT && records[i + 1]->which == NtfsSystemRecord::MFTMirr)
      pairs.emplace_back(i, i + 1);
  return pairs;
}

void gatherFromRecords(Volumes& volumes, const ScanResults& results) {
  std::vector<const NtfsSystemRecord*> records;
  for (const auto& [lba, r] : results.ntfsSystemRecords) records.push_back(&r);
  std::vector<std::pair<size_t, size_t>> pairs = mftPairs(records);
  // The mirror copies are found by the LCNs they share with the originals.
  std::multimap<uint64_t, std::pair<size_t, size_t>> pairsByMftLcn;
  for (auto pair : pairs) pairsByMftLcn.emplace(records[pair.first]->firstLcn, pair);
  for (auto [ai, bi] : pairs) {
    const NtfsSystemRecord& a = *records[ai];
    const NtfsSystemRecord& b = *records[bi];
    if (bi + 1 >= records.size() || records[bi + 1]->which != NtfsSystemRecord::Bitmap) continue;
    if (!knowsLcn(a) || !knowsLcn(b) || a.lba >= b.lba || b.firstLcn <= a.firstLcn) continue;
    const NtfsSystemRecord& m = *records[bi + 1];
    const uint64_t lcnGap = b.firstLcn - a.firstLcn;
    auto [from, to] = pairsByMftLcn.equal_range(a.firstLcn);
    for (auto it = from; it != to; ++it) {
      const NtfsSystemRecord& d = *records[it->second.first];
      const NtfsSystemRecord& e = *records[it->second.second];
      if (d.lba <= a.lba || e.firstLcn != b.firstLcn) continue;
      const uint64_t gap = d.lba - a.lba;
      if (gap % lcnGap != 0) continue;
      const uint64_t s = gap / lcnGap;
      if (a.firstLcn > a.lba / s) continue;  // the volume would start before LBA 0
      const uint64_t start = a.lba - a.firstLcn * s;
      const uint32_t recordSectors = static_cast<uint32_t>(std::min<uint64_t>(b.lba - a.lba, kMaxSector32));
      volumes.emplace(start, NtfsVolume{a.lba, d.lba, static_cast<uint32_t>(s), recordSectors, m.dataSize});
    }
  }
}

// Runs of file records tried as anchors for one pair of $MFTMirr copies.
constexpr size_t kMaxAnchorRuns = 64;
constexpr uint64_t kMaxClusterSectors = 128;

// The MFT record number the first record of a scanned run carries (later
// record format), or none.
uint64_t firstRecordNumber(const NtfsRecordRun& run, const StepContext& ctx) {
  std::vector<uint8_t> record(static_cast<size_t>(run.recordSectors) * ctx.driver.sectorSize());
  if (record.size() < ntfs::kRecordSectorSize || !ctx.driver.readSectors(run.startLba, run.recordSectors, record.data()))
    return ntfs::kNoRecordNumber;
  ctx.progress.check();
  // The number lies in the first sector, before any update sequence word.
  return ntfs::recordNumberInRecord(ConstArray(record.data(), static_cast<uint32_t>(record.size())));
}

// Volumes whose $MFT start and both boot sectors are gone: the copies of
// $MFT and $MFTMirr in $MFTMirr name both locations in clusters, and a later
// MFT record that carries its number says where the $MFT starts. Together
// they give the cluster size and the volume's start.
void gatherFromMirror(Volumes& volumes, const StepContext& ctx) {
  const ScanResults& results = ctx.results;
  std::vector<const NtfsSystemRecord*> records;
  for (const auto& [lba, r] : results.ntfsSystemRecords) records.push_back(&r);
  for (auto [ai, bi] : mftPairs(records)) {
    const NtfsSystemRecord& a = *records[ai];  // the $MFT record's copy
    const NtfsSystemRecord& b = *records[bi];  // the $MFTMirr record's copy
    if (!knowsLcn(a) || !knowsLcn(b) || b.firstLcn <= a.firstLcn || b.lba <= a.lba) continue;
    bool explained = false;
    for (const auto& [start, v] : volumes) explained = explained || v.mftLba == a.lba || v.mftMirrLba == a.lba;
    if (explained) continue;
    const uint64_t recordSectors = b.lba - a.lba;
    size_t tried = 0;
    // Nearest first: the $MFT lies before its mirror, other volumes further off.
    auto end = results.ntfsRecordRuns.lower_bound(a.lba);
    for (auto it = std::make_reverse_iterator(end); it != results.ntfsRecordRuns.rend(); ++it) {
      const uint64_t lba = it->first;
      const NtfsRecordRun& run = it->second;
      if (run.recordSectors != recordSectors) continue;
      if (++tried > kMaxAnchorRuns) break;
      const uint64_t n = firstRecordNumber(run, ctx);
      if (n == ntfs::kNoRecordNumber || n == 0 || n > lba / recordSectors) continue;
      const uint64_t mftLba = lba - n * recordSectors;
      const uint64_t lcnGap = b.firstLcn - a.firstLcn;
      if (a.lba <= mftLba || (a.lba - mftLba) % lcnGap != 0) continue;
      const uint64_t s = (a.lba - mftLba) / lcnGap;
      if (s == 0 || s > kMaxClusterSectors || (s & (s - 1)) != 0 || a.firstLcn > mftLba / s) continue;
      volumes.emplace(mftLba - a.firstLcn * s,
                      NtfsVolume{mftLba, a.lba, static_cast<uint32_t>(s), static_cast<uint32_t>(recordSectors), 0});
      break;
    }
  }
}

bool isMftAt(const ScanResults& results, Lba lba) {
  auto it = results.ntfsSystemRecords.find(lba);
  return it != results.ntfsSystemRecords.end() && it->second.which == NtfsSystemRecord::MFT;
}

// lba + cluster x clusterSectors, or none when it passes 64 bits.
bool clusterLba(uint64_t lba, uint64_t cluster, uint64_t clusterSectors, uint64_t& out) {
  if (cluster != 0 && clusterSectors > (std::numeric_limits<uint64_t>::max() - lba) / cluster) return false;
  out = lba + cluster * clusterSectors;
  return true;
}

void confirmFromBoot(Volumes& volumes, uint64_t lba, const NtfsBootParams& boot, const StepContext& ctx) {
  // Without a cluster size the MFT cannot be located, nor the bitmap sized.
  if (boot.sectorsPerCluster == 0) return;
  if (ctx.collectionLimit == 0 || boot.totalSectors > ctx.collectionLimit - 1 ||
      lba > ctx.collectionLimit - 1 - boot.totalSectors)
    return;
  uint64_t mftLba = 0, mftMirrLba = 0;
  if (!clusterLba(lba, boot.MFTCluster, boot.sectorsPerCluster, mftLba) ||
      !clusterLba(lba, boot.MFTMirrCluster, boot.sectorsPerCluster, mftMirrLba))
    return;
  if (!isMftAt(ctx.results, mftLba) && !isMftAt(ctx.results, mftMirrLba)) return;
  uint64_t clusters = (boot.totalSectors + boot.sectorsPerCluster - 1) / boot.sectorsPerCluster;
  volumes.emplace(lba, NtfsVolume{mftLba, mftMirrLba, boot.sectorsPerCluster, boot.sectorsPerFileRecord,
                                  (clusters + 7) / 8});
}

bool hasNtfsEvidence(const FsCandidate& cand) {
  return (cand.hasBoot && cand.boot.kind == FsKind::NTFS) ||
         (cand.hasBootBackup && cand.bootBackup.kind == FsKind::NTFS) ||
         (cand.hasPart && systemIdToKind(cand.partSystemId).first == FsKind::NTFS);
}

void copyVolume(FsCandidate& cand, const NtfsVolume& v) {
  cand.hasNtfsVolume = true;
  cand.mftLba = v.mftLba;
  cand.mftMirrLba = v.mftMirrLba;
  cand.ntfsClusterSectors = v.clusterSectors;
  cand.ntfsRecordSectors = v.recordSectors;
  cand.bitmapSize = v.bitmapSize;
}

}  // namespace

void addNtfsVolumes(FsCollection& collection, const StepContext& ctx) {
  Volumes volumes;
  gatherFromRecords(volumes, ctx.results);
  for (const FsCandidate& cand : collection.candidates()) {
    if (cand.hasBoot && cand.boot.kind == FsKind::NTFS) confirmFromBoot(volumes, cand.lba, cand.boot.ntfs, ctx);
    if (cand.hasBootBackup && cand.bootBackup.kind == FsKind::NTFS)
      confirmFromBoot(volumes, cand.lba, cand.bootBackup.ntfs, ctx);
  }
  gatherFromMirror(volumes, ctx);
  for (const auto& [start, volume] : volumes) {
    auto [from, to] = collection.items().equal_range(start);
    auto owner = from;
    while (owner != to && !hasNtfsEvidence(owner->second)) ++owner;
    if (owner != to) {
      copyVolume(owner->second, volume);
      continue;
    }
    FsCandidate cand;
    cand.lba = start;
    copyVolume(cand, volume);
    collection.add(cand);
  }
}

}  // namespace fscollect
