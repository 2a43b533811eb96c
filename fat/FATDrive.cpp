/*
 * Reads a FAT volume's clusters and turns its directories into tree entries. readDirectoryChain
 * picks chain or contiguous mode from the FAT entry of the first cluster. It reads each cluster
 * into alternating halves of dirBuffer_ through readDirectoryCluster, so that a DirEntryWindow can
 * let the long-name parser step back into the previous cluster. visitedClusters_ persists across
 * calls: with markVisited set, a cluster already read as a directory ends the walk, which stops
 * loops and cross-links. checkChain walks a file's clusters the same bounded way to judge them
 * against the file's size.
 */
#include "fat/FATDrive.h"

#include <algorithm>
#include <stdexcept>

#include "main/DebugLog.h"
#include "ondisk/fat/DirSector.h"
#include "main/Errors.h"
#include "main/FileTime.h"

namespace {
constexpr uint64_t kEntrySize = ondisk::kDirEntrySize;
}  // namespace

// ---- DirEntryWindow ----

DirEntryWindow::DirEntryWindow(const uint8_t* current, uint64_t count, const uint8_t* previous,
                               uint64_t previousCount)
    : current_(current), count_(count), previous_(previous), previousCount_(previous ? previousCount : 0) {
  // A window needs at least one entry, since setPosition and entry(k) both index into the current
  // cluster.
  if (count_ == 0) throw InternalError("FATDrive(48)");
}

ConstArray DirEntryWindow::entry(uint64_t k) const {
  if (k >= count_) throw InternalError("FATDrive(70)");
  return ConstArray(current_ + k * kEntrySize, static_cast<uint32_t>(kEntrySize));
}

void DirEntryWindow::setPosition(uint64_t k) {
  if (k >= count_) throw InternalError("FATDrive(70)");
  position_ = static_cast<int64_t>(k);
}

bool DirEntryWindow::stepBack() {
  if (!current_) throw InternalError("FATDrive(77)");
  // position_ may fall to -previousCount_. With 16 previous entries, positions -1 to -16 reach
  // previous entries 15 to 0. With no previous cluster, previousCount_ is 0, so a walk that
  // reaches position 0 stops there.
  if (position_ <= -static_cast<int64_t>(previousCount_)) return false;
  --position_;
  return true;
}

ConstArray DirEntryWindow::atPosition() const {
  if (position_ >= 0) return entry(static_cast<uint64_t>(position_));
  // Position -1 maps to the last entry of the previous cluster (previousCount_ - 1).
  const uint64_t k = previousCount_ - static_cast<uint64_t>(-position_);
  return ConstArray(previous_ + k * kEntrySize, static_cast<uint32_t>(kEntrySize));
}

// ---- FATDrive ----

FATDrive::FATDrive(DriverPtr driver, const FAT_FS_PARAMS& params, const Bitmap& fatCopyChoice,
                   std::vector<UnreadableRange> unreadable)
    : Drive(driver ? driver->reader() : nullptr, driver ? driver->sectorSize() : 0, std::move(unreadable)),
      driver_(driver),
      params_(params),
      fats_(driver, params, fatCopyChoice),
      clusterCount_(params.clusterCount()),
      clusterBytes_(uint64_t{params.sectorsPerCluster} * sectorSize()),
      entriesPerCluster_(clusterBytes_ / kEntrySize),
      dataBytes_(uint64_t{clusterCount_} * clusterBytes_),
      dirBuffer_(2 * clusterBytes_, 0),
      visitedClusters_(clusterCount_) {}

Lba FATDrive::clusterLba(uint64_t cl) const {
  if (!isValidCluster(cl)) {
    DebugLog() << "FATDrive(577)" << "\n";
    return kNoLba;
  }
  // Data clusters are numbered from 2. With dataClusterLba 1000 and 4 sectors per cluster, cluster
  // 5 starts at 1000 + 3*4 = 1012.
  return params_.dataClusterLba + (cl - 2) * params_.sectorsPerCluster;
}

bool FATDrive::readClusters(uint64_t cl, void* buffer, uint64_t sectors) {
  if (!isValidCluster(cl)) {
    DebugLog() << "FATDrive(565)" << "\n";
    return false;
  }
  if (sectors == 0) sectors = params_.sectorsPerCluster;
  return readSectors(clusterLba(cl), sectors, buffer);
}

bool FATDrive::readRootDirectory(tree::Node& list) {
  if (!hasFixedRoot()) {
    bool deleted = false;
    // A root directory kept in clusters has no dot entries: they are rejected, not required, and
    // its clusters are marked visited.
    return readDirectoryChain(params_.rootDirCluster, list, deleted, false, true, true);
  }
  // The fixed root runs from rootDirLba up to the data area. A data start at or before the root
  // start gives 0 sectors, and the read fails.
  uint64_t sectors = params_.dataClusterLba > params_.rootDirLba ? params_.dataClusterLba - params_.rootDirLba : 0;
  // The cap bounds the read when the volume parameters are damaged.
  if (sectors > kMaxRootSectors) {
    DebugLog() << "FATDrive(153): " << sectors << "\n";
    sectors = kMaxRootSectors;
  }
  if (sectors == 0) return false;
  std::vector<uint8_t> region(sectors * sectorSize());
  if (!readSectors(params_.rootDirLba, sectors, region.data())) return false;
  DirEntryWindow window(region.data(), region.size() / kEntrySize, nullptr, 0);
  DirParseResult result;
  // Entries are parsed into a separate node, and list.Elems is replaced only after the parse
  // succeeds.
  tree::Node parsed(list.State, list.Parent);
  if (!parseDirectoryEntries(window, 0, false, true, false, parsed, result)) return false;
  list.Elems = std::move(parsed.Elems);
  return true;
}

bool FATDrive::readDirectoryCluster(uint64_t cl, uint64_t n, DirChainMode mode, uint64_t baseIndex,
                                    bool requireDot, bool rejectDot, tree::Node& list, DirParseResult& result) {
  // The first cluster fills the first half; then the halves alternate, the
  // other one holding the previous cluster.
  uint8_t* first = dirBuffer_.data();
  uint8_t* second = dirBuffer_.data() + clusterBytes_;
  // For an even n the current cluster goes in the first half and the previous one in the second.
  // For example, n = 3 reads into the second half and keeps cluster n = 2 in the first. Only n = 0
  // has no previous cluster.
  uint8_t* current = (n % 2 == 0) ? first : second;
  const uint8_t* previous = n == 0 ? nullptr : (n % 2 == 0 ? second : first);
  if (!readClusters(cl, current, 0)) return false;
  DirEntryWindow window(current, entriesPerCluster_, previous, entriesPerCluster_);
  return parseDirectoryEntries(window, baseIndex, requireDot, rejectDot, mode == DirChainMode::Contiguous, list,
                               result);
}

bool FATDrive::readDirectoryChain(uint64_t first, tree::Node& list, bool& deleted, bool requireDot,
                                  bool rejectDot, bool markVisited) {
  deleted = false;
  uint64_t cl = first;
  uint64_t baseIndex = 0;
  DirChainMode mode = DirChainMode::Undecided;
  for (uint64_t n = 0;; ++n) {
    if (n >= kMaxDirectoryClusters) {
      DebugLog() << "FATDrive(304)" << "\n";
      return false;
    }
    // Running into a cluster already read as a directory is a loop or a cross-link.
    if (!isValidCluster(cl) || (markVisited && isVisited(cl))) return false;
    // The FAT entry is read before the cluster's data, because it decides the mode and the next
    // cluster.
    const uint32_t next = fats_.readFatEntryOf(cl);
    const ClusterKind kind = fats_.classify(next);
    if (n == 0) {
      if (kind == NEXT_CLUSTER || kind == EOF_CLUSTER) mode = DirChainMode::Chain;
      else if (kind == FREE_CLUSTER) mode = DirChainMode::Contiguous;  // deleted: assume consecutive clusters
    } else {
      // Dots may only open a directory.
      requireDot = false;
      rejectDot = true;
    }
    deleted = mode == DirChainMode::Contiguous;
    DirParseResult result;
    if (!readDirectoryCluster(cl, n, mode, baseIndex, requireDot, rejectDot, list, result)) return false;
    // The visited bit is set only after a successful read, at index cl - 2.
    if (markVisited) visitedClusters_.set(cl - 2, true);
    if (n == 0 && result.hasDotDot) list.Parent = result.dotDotCluster;
    // An end marker or an invalid entry ends the directory, and the walk counts as a success.
    if (!result.clean || mode == DirChainMode::Undecided) return true;
    if (mode == DirChainMode::Contiguous) {
      cl = cl + 1;
    } else {
      // A chain that stops at a free or bad entry instead of an end-of-chain mark fails.
      if (kind != NEXT_CLUSTER) return kind == EOF_CLUSTER;
      cl = next;
    }
    // baseIndex numbers the entries across clusters, so the entry numbers stay unique within the
    // directory.
    baseIndex += entriesPerCluster_;
  }
}

bool FATDrive::checkChain(uint64_t first, uint64_t sectors, bool contiguous, bool& unreadableOut) {
  unreadableOut = false;
  const uint64_t perCluster = params_.sectorsPerCluster;
  uint64_t cl = first;
  uint64_t covered = 0;
  uint64_t steps = 0;
  while (covered < sectors) {
    if (!isValidCluster(cl)) return false;
    // The last cluster may be only partly used. With 4 sectors per cluster and 10 sectors, the
    // steps cover 4, 4 and then 2 sectors.
    const uint64_t here = std::min(perCluster, sectors - covered);
    if (!unreadableOut && hasUnreadable(clusterLba(cl), here)) unreadableOut = true;
    const uint32_t next = fats_.readFatEntryOf(cl);
    const ClusterKind kind = fats_.classify(next);
    covered += here;
    // A progress check per cluster costs more than the step; every 256 still answers Stop at once.
    if (++steps % 256 == 0) check();
    // In contiguous mode every cluster must be free and no end mark is needed. In chain mode the
    // intermediate clusters must link onward and the last must hold end-of-chain.
    if (contiguous) {
      // A deleted file: its clusters were freed and are assumed to follow each other.
      if (kind != FREE_CLUSTER) return false;
      cl = cl + 1;
    } else if (covered < sectors) {
      if (kind != NEXT_CLUSTER) return false;
      cl = next;
    } else if (kind != EOF_CLUSTER) {
      return false;
    }
  }
  return true;
}

uint32_t FATDrive::dosTimeToSeconds(ConstArray entry) {
  // The tree has always shown FAT stamps in standard time, and a leap second
  // the entry check lets through as the next minute.
  return dosTimeToUnix(entry.u16(ondisk::kDirDate), entry.u16(ondisk::kDirTime), DosDaylight::Standard,
                       DosFields::Carry);
}
