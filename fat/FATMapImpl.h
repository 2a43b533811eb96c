#pragma once
// The file tree of a FAT volume: directory nodes read from cluster chains,
// file statuses from the FAT, file data for viewing and recovery, and the
// directories the scan found that no listing reaches.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "fat/Bitmap.h"
#include "fat/FATDrive.h"
#include "ondisk/fat/FatBoot.h"
#include "scan/ScanResults.h"
#include "storage/Driver.h"
#include "tree/MapImpl.h"

namespace tree {

// Walks the clusters of a file for reading at any offset: follows the FAT
// while it leads to valid clusters, then assumes consecutive clusters.
class ChainCursor {
 public:
  enum Mode : int { FOLLOW_FAT = 0, CONTIGUOUS = 1, ENDED = 2 };

  explicit ChainCursor(FatsReader& fats) : fats_(&fats) {}
  // freeOnly: past the end of its chain the file goes on in free clusters
  // only (a deleted file), else in whatever clusters follow.
  void start(uint64_t first, bool freeOnly = false);
  void step();
  // Positions on the k-th cluster of the file that starts at first.
  void seek(uint64_t first, uint64_t k, bool freeOnly = false);

  bool ended() const { return mode_ == ENDED; }
  uint64_t cluster() const { return current_; }

  // The first free cluster after cl; an invalid cluster when none is left.
  static uint64_t nextFreeCluster(FatsReader& fats, uint64_t cl);

 private:
  uint64_t nextAfter(uint64_t cl) const { return freeOnly_ ? nextFreeCluster(*fats_, cl) : cl + 1; }

  FatsReader* fats_;
  bool freeOnly_ = false;
  uint64_t first_ = NONE64;
  uint64_t steps_ = 0;
  uint64_t current_ = 0;
  int mode_ = ENDED;
};

class FATMapImpl : public MapImpl {
 public:
  // Reads the root directory; attach the progress callback afterwards.
  FATMapImpl(DriverPtr source, const FAT_FS_PARAMS& params, const Bitmap& fatCopyChoice,
             std::vector<DirectoryRun> directoryRuns, std::vector<UnreadableRange> unreadable = {});

  void addUnlinkedEntries() override;
  RecoveryResult recoverElem(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) override;
  int readElemData(const Elem& elem, void* buffer, uint32_t length, uint64_t offset) override;
  uint64_t elemLba(uint64_t address) override;
  FsKind fsKind() const override { return FsKind::FAT; }
  IteratorHandle createIterator(ElemRef ref, bool visibleOnly, bool directoriesOnly) override;
  std::vector<StatusFilter> statusFilters() const override;
  std::vector<FilterRow> filterRows() const override;
  StatusGrade statusGrade(int code, bool deleted) const override;
  void fsInformation(std::ostream& stream) override;

  Drive& drive() override { return drive_; }
  const Driver* sourceDriver() const override { return drive_.driver().get(); }
  Node* createNode(uint64_t key, Elem& out) override;
  bool readEntry(uint64_t address, Elem& out) override;
  void checkStatuses(Node& node) override;
  bool sameEntry(const Elem& listed, const Elem& claimed) override;
  bool betterEntry(const Elem& a, const Elem& b) override;
  void entryInformation(std::ostream& stream, ElemRef ref, Node& node, Elem& elem) override;
  void checkNodeIntegrity(uint64_t key, const Node& node) override;

  FATDrive& fatDrive() { return drive_; }

  // The file's bytes piece by piece (at most one cluster each) as recovery
  // sends them; unreadable pieces carry the unreadable fill. True when every
  // byte came from the Source.
  bool streamElemData(const Elem& elem, const std::function<void(const uint8_t*, uint32_t)>& sink);

  // One file through a recovery sink: beginFile(Item{name, size, time}, path),
  // writeData(bytes, length) per piece, endFile(); exceptions of the sink pass through.
  template <class Sink, class Item>
  bool recoverInto(Sink& sink, const std::vector<std::string>& path, const Elem& elem) {
    sink.beginFile(Item{elem.Name, elem.Size, elem.Time}, path);
    const bool complete = streamElemData(elem, [&sink](const uint8_t* bytes, uint32_t length) {
      sink.writeData(bytes, length);
    });
    sink.endFile();
    return complete;
  }

 private:
  static uint64_t rootKeyOf(const FAT_FS_PARAMS& params);
  // The directory at key as a listing and its own entry.
  Node readDirectoryNode(uint64_t key, bool requireDot, Elem& own);
  void addFoundDirectory(uint64_t cl);

  FATDrive drive_;
  uint64_t sectorSize_;
  uint64_t sectorsPerCluster_;
  uint64_t clusterBytes_;
  std::vector<uint8_t> clusterBuffer_;
  std::vector<DirectoryRun> directoryRuns_;
  ChainCursor cursor_;
};

}  // namespace tree
