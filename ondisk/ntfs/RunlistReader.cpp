/*
 * Reads stream sectors through a runlist. DriverVolume adapts a Driver to ClusterVolume, adding
 * overflow and end-of-device checks. RunlistReader::read first takes what the cached unit holds,
 * then moves a forward-only cursor to the entry that covers each sector. readEntry reads normal
 * entries from the volume and zeroes sparse ones, while a ChainEnd makes decompressUnit gather the
 * unit and decompress it into the cache. Cursor and cache persist across reads, and setRunlist
 * resets both.
 */
#include "ondisk/ntfs/RunlistReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsCompression.h"
#include "main/Errors.h"

namespace ntfs {

namespace {

// The largest cluster NTFS formats; it bounds the unit buffers (16 clusters).
constexpr uint64_t kMaxClusterBytes = uint64_t{2} << 20;

void fail(const char* text) { DebugLog() << text << '\n'; }

}  // namespace

DriverVolume::DriverVolume(DriverPtr driver, uint64_t firstLba, uint64_t sectorsPerCluster)
    : driver_(std::move(driver)), firstLba_(firstLba), sectorsPerCluster_(sectorsPerCluster) {
  if (!driver_) throw InternalError("DriverVolume(25)");
}

uint64_t DriverVolume::clusterToLba(uint64_t lcn) const {
  uint64_t offset = 0;
  uint64_t lba = 0;
  // A wrap yields all ones rather than a low LBA that points at an unrelated sector.
  if (__builtin_mul_overflow(lcn, sectorsPerCluster_, &offset) || __builtin_add_overflow(firstLba_, offset, &lba))
    return ~uint64_t{0};
  return lba;
}

bool DriverVolume::readSectors(uint64_t lba, uint64_t count, void* buffer) {
  uint64_t sectors = driver_->sectorCount();
  // Written as a subtraction so that lba + count cannot wrap.
  if (lba > sectors || count > sectors - lba) return false;
  return driver_->readSectors(lba, count, buffer);
}

RunlistReader::RunlistReader(ClusterVolume& volume)
    : volume_(volume),
      bytesPerSector_(volume.bytesPerSector()),
      sectorsPerCluster_(volume.sectorsPerCluster()) {
  // Caps a cluster at 2 MiB, so a 16-cluster unit buffer fits the uint32 sizes decompressUnit
  // uses. Example: 512-byte sectors with 8 per cluster give 4096-byte clusters and 128-sector
  // units of 65536 bytes.
  if (bytesPerSector_ == 0 || sectorsPerCluster_ == 0 || bytesPerSector_ > kMaxClusterBytes ||
      sectorsPerCluster_ > kMaxClusterBytes / bytesPerSector_)
    throw InternalError("RunlistReader(33)");
  bytesPerCluster_ = bytesPerSector_ * sectorsPerCluster_;
  unitSectors_ = kCompressionUnitClusters * sectorsPerCluster_;
  unitBytes_ = kCompressionUnitClusters * bytesPerCluster_;
}

void RunlistReader::setRunlist(std::vector<RunlistEntry> entries) {
  runlist_ = std::move(entries);
  resetCursor();
}

void RunlistReader::resetCursor() {
  cursor_ = 0;
  cursorStart_ = 0;
  chainStart_ = kNone;
  cacheFirst_ = kNone;
  cacheValid_ = 0;
}

// Walks forward from the current entry, adding each passed stream length to cursorStart_; the
// caller resets first when `cluster` lies behind. Zero-length chain elements are stepped over, but
// the first of them is kept in chainStart_ for the ChainEnd that closes the unit.
bool RunlistReader::seek(uint64_t cluster) {
  while (cursor_ < runlist_.size()) {
    const RunlistEntry& entry = runlist_[cursor_];
    if (entry.vcnLength == 0) {
      if (chainStart_ == kNone) chainStart_ = cursor_;
      ++cursor_;
      continue;
    }
    if (cluster - cursorStart_ < entry.vcnLength) return true;
    if (__builtin_add_overflow(cursorStart_, entry.vcnLength, &cursorStart_)) return false;
    chainStart_ = kNone;
    ++cursor_;
  }
  return false;
}

bool RunlistReader::serveFromCache(uint64_t& sector, uint64_t& count, uint8_t*& out) const {
  // Outside the cached unit nothing is served, and that is no error.
  if (cacheFirst_ == kNone || sector < cacheFirst_ || sector - cacheFirst_ >= unitSectors_) return true;
  uint64_t skip = sector - cacheFirst_;
  // Stops at the unit end: with cacheFirst_ 256, sector 300, count 100 and 128-sector units, skip
  // is 44 and n is 84.
  uint64_t n = std::min(count, unitSectors_ - skip);
  if (skip + n > cacheValid_) {
    fail("RunlistReader(200)");
    return false;
  }
  std::memcpy(out, cache_.data() + skip * bytesPerSector_, n * bytesPerSector_);
  sector += n;
  count -= n;
  out += n * bytesPerSector_;
  return true;
}

void RunlistReader::decompressUnit(uint64_t unitFirstSector) {
  // Only streams that are compressed pay for the unit buffers.
  compressed_.resize(unitBytes_);
  cache_.resize(unitBytes_);
  uint64_t collected = 0;  // clusters
  // Pieces are placed one after another in compressed_, starting at the first chain element, or
  // with the ChainEnd alone when none precedes it.
  for (size_t i = chainStart_ == kNone ? cursor_ : chainStart_; i <= cursor_; ++i) {
    const RunlistEntry& entry = runlist_[i];
    if (entry.diskLength > kCompressionUnitClusters - collected) throw InternalError("RunlistReader(144)");
    if (!volume_.readSectors(volume_.clusterToLba(entry.lcn), entry.diskLength * sectorsPerCluster_,
                             compressed_.data() + collected * bytesPerCluster_)) {
      fail("RunlistReader(148)");
      // The pieces already read are still decompressed.
      break;
    }
    collected += entry.diskLength;
  }
  uint32_t outPos = 0;
  uint32_t inPos = 0;
  if (collected > 0) {
    Array output(cache_.data(), static_cast<uint32_t>(unitBytes_));
    ConstArray input(compressed_.data(), static_cast<uint32_t>(collected * bytesPerCluster_));
    if (!decompress(output, outPos, input, inPos))
      DebugLog() << "RunlistReader(167): " << "srcPos: " << inPos << ", dstPos: " << outPos << '\n';
    // A last partial sector is zero-filled and counted, so cacheValid_ covers every output byte;
    // serveFromCache refuses sectors beyond it.
    uint64_t partial = outPos % bytesPerSector_;
    if (partial != 0) {
      uint64_t fill = bytesPerSector_ - partial;
      std::memset(cache_.data() + outPos, 0, fill);
      outPos += static_cast<uint32_t>(fill);
    }
  }
  cacheFirst_ = unitFirstSector;
  cacheValid_ = outPos / bytesPerSector_;
}

bool RunlistReader::readEntry(const RunlistEntry& entry, uint64_t& sector, uint64_t& count, uint8_t*& out) {
  // The entry starts at or before the sector, so its start in sectors cannot wrap.
  uint64_t intoEntry = sector - cursorStart_ * sectorsPerCluster_;
  unsigned __int128 entrySectors = static_cast<unsigned __int128>(entry.vcnLength) * sectorsPerCluster_;
  // Ends at the entry's end; the 128-bit product keeps a huge entry from wrapping.
  uint64_t n = static_cast<uint64_t>(std::min<unsigned __int128>(count, entrySectors - intoEntry));
  RunKind kind = entryKind(entry);
  if (kind == RunKind::Sparse) {
    std::memset(out, 0, n * bytesPerSector_);
  } else {
    uint64_t lba = volume_.clusterToLba(entry.lcn);
    // An entry whose disk extent is not its stream extent cannot be read as
    // plain data: it would take clusters that belong to something else.
    if (kind != RunKind::Normal || __builtin_add_overflow(lba, intoEntry, &lba) ||
        !volume_.readSectors(lba, n, out)) {
      fail("RunlistReader(85)");
      return false;
    }
  }
  sector += n;
  count -= n;
  out += n * bytesPerSector_;
  return true;
}

bool RunlistReader::read(uint64_t first, uint64_t count, void* destination) {
  auto* out = static_cast<uint8_t*>(destination);
  uint64_t sector = first;
  if (!serveFromCache(sector, count, out)) {
    fail("RunlistReader(50)");
    return false;
  }
  while (count > 0) {
    uint64_t cluster = sector / sectorsPerCluster_;
    // seek only moves forward, so an earlier sector restarts from the first entry, which also
    // drops the cache.
    if (cluster < cursorStart_) resetCursor();
    if (!seek(cluster)) {
      fail("RunlistReader(60)");
      return false;
    }
    const RunlistEntry& entry = runlist_[cursor_];
    if (entryKind(entry) == RunKind::ChainEnd) {
      decompressUnit(cursorStart_ * sectorsPerCluster_);
      // A ChainEnd spans exactly one unit starting at cursorStart_, and the sector lies in that
      // unit, so this serves at least one sector or fails: the loop always advances.
      if (!serveFromCache(sector, count, out)) {
        fail("RunlistReader(70)");
        return false;
      }
    } else if (!readEntry(entry, sector, count, out)) {
      return false;
    }
  }
  return true;
}

}  // namespace ntfs
