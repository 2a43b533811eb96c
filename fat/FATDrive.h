#pragma once
// Access to one FAT12/16/32 volume: clusters, directories (the fixed root
// region and cluster chains) turned into tree entries with their long names
// and deleted entries, and the cluster-chain check behind the file statuses.
// Every cluster number read from the volume is checked before use and every
// walk is bounded; damage shows up as return values and flags, never as a throw.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fat/Bitmap.h"
#include "fat/FatsReader.h"
#include "main/Array.h"
#include "ondisk/fat/FatBoot.h"
#include "scan/ScanResults.h"
#include "storage/Driver.h"
#include "tree/Drive.h"
#include "tree/Elem.h"

// The 32-byte entries of the directory cluster being parsed, with the previous
// cluster kept so that the long-name entries in front of an entry can be read
// backwards across the cluster boundary.
class DirEntryWindow {
 public:
  // count 0 throws InternalError "FATDrive(48)"; previous may be null.
  DirEntryWindow(const uint8_t* current, uint64_t count, const uint8_t* previous, uint64_t previousCount);

  uint64_t count() const { return count_; }
  // k at or beyond count() throws InternalError "FATDrive(70)".
  ConstArray entry(uint64_t k) const;
  // Backward walk: start at entry k of the current cluster, then step back.
  void setPosition(uint64_t k);
  // False when no entry lies before the position (the previous cluster included).
  bool stepBack();
  ConstArray atPosition() const;

 private:
  const uint8_t* current_;
  uint64_t count_;
  const uint8_t* previous_;
  uint64_t previousCount_;
  int64_t position_ = 0;  // negative: counted back from the end of the previous cluster
};

// What one parse of a directory buffer saw besides the entries.
struct DirParseResult {
  bool hasDotDot = false;
  uint32_t dotDotCluster = 0;
  bool clean = true;  // no end-of-directory entry and no invalid entry
};

// How a directory's clusters follow each other.
enum class DirChainMode { Undecided, Chain, Contiguous };

class FATDrive : public Drive {
 public:
  static constexpr Lba kNoLba = ~Lba{0};
  static constexpr uint64_t kMaxDirectoryClusters = 1000;
  static constexpr uint64_t kMaxRootSectors = 100;

  FATDrive(DriverPtr driver, const FAT_FS_PARAMS& params, const Bitmap& fatCopyChoice,
           std::vector<UnreadableRange> unreadable);

  const FAT_FS_PARAMS& params() const { return params_; }
  FatsReader& fats() { return fats_; }
  const DriverPtr& driver() const { return driver_; }
  uint64_t clusterBytes() const { return clusterBytes_; }
  uint64_t entriesPerCluster() const { return entriesPerCluster_; }
  uint64_t dataBytes() const { return dataBytes_; }
  uint32_t clusterCount() const { return clusterCount_; }
  bool isValidCluster(uint64_t cl) const { return fats_.isValidCluster(cl); }
  bool hasFixedRoot() const { return params_.rootDirEntries != 0; }
  // Directory clusters already read (bit cl - 2).
  bool isVisited(uint64_t cl) const { return isValidCluster(cl) && visitedClusters_.test(cl - 2); }

  // All ones (and a debug line) for an invalid cluster.
  Lba clusterLba(uint64_t cl) const;
  // sectors 0 reads the whole cluster.
  bool readClusters(uint64_t cl, void* buffer, uint64_t sectors);

  // list.Elems receives the entries; a failed read leaves it empty.
  bool readRootDirectory(tree::Node& list);
  // A directory from its first cluster. list.Parent becomes the ".." cluster
  // when the first cluster has one; deleted says whether the clusters were
  // free (a deleted directory, read as consecutive clusters).
  bool readDirectoryChain(uint64_t first, tree::Node& list, bool& deleted, bool requireDot, bool rejectDot,
                          bool markVisited);
  bool parseDirectoryEntries(const DirEntryWindow& window, uint64_t baseIndex, bool requireDot, bool rejectDot,
                             bool forceDeleted, tree::Node& list, DirParseResult& result) const;

  // Whether the clusters from first cover `sectors` the way the FAT (or, for
  // a deleted file, a run of free clusters) says they should.
  bool checkChain(uint64_t first, uint64_t sectors, bool contiguous, bool& unreadableOut);

  // The directory entry behind elem, dumped for the Properties text.
  void entryInformationText(std::ostream& stream, uint64_t parentKey, const tree::Elem& elem);

  // Modification date and time of a 32-byte entry, as local time without daylight saving.
  static uint32_t dosTimeToSeconds(ConstArray entry);

 private:
  bool readDirectoryCluster(uint64_t cl, uint64_t n, DirChainMode mode, uint64_t baseIndex, bool requireDot,
                            bool rejectDot, tree::Node& list, DirParseResult& result);
  bool entryToElem(const DirEntryWindow& window, uint64_t k, uint64_t baseIndex, bool forceDeleted,
                   tree::Elem& out) const;
  bool locateEntry(std::ostream& stream, uint64_t parentKey, uint64_t index, std::vector<uint8_t>& entry);
  void clusterLine(std::ostream& stream, const char* label, uint64_t cl);

  DriverPtr driver_;
  FAT_FS_PARAMS params_;
  FatsReader fats_;
  uint32_t clusterCount_;
  uint64_t clusterBytes_;
  uint64_t entriesPerCluster_;
  uint64_t dataBytes_;
  std::vector<uint8_t> dirBuffer_;  // two clusters: the current and the previous directory cluster
  Bitmap visitedClusters_;
};
