// File data of the FAT tree for recovery, and the directories the scan found
// that no listing reaches ("Analyzing Found Files").
#include "fat/FATMapImpl.h"

#include <algorithm>

#include "main/DebugLog.h"
#include "tree/Unreadable.h"

namespace tree {

bool FATMapImpl::streamElemData(const Elem& elem, const std::function<void(const uint8_t*, uint32_t)>& sink) {
  FatsReader& fats = drive_.fats();
  // A listed size never exceeds the data area; the bound also holds for entries made elsewhere.
  uint64_t remaining = std::min(elem.Size, drive_.dataBytes());
  uint64_t cl = elem.Address;
  bool followingFat = true;
  bool complete = true;
  while (remaining > 0) {
    const uint64_t piece = std::min(clusterBytes_, remaining);
    const uint64_t sectors = (piece + sectorSize_ - 1) / sectorSize_;
    if (!drive_.isValidCluster(cl) || !drive_.readClusters(cl, clusterBuffer_.data(), sectors)) {
      DebugLog() << "FATMapImpl(105): " << cl << "\n";
      fillUnreadable(clusterBuffer_.data(), piece);
      complete = false;
    }
    sink(clusterBuffer_.data(), static_cast<uint32_t>(piece));
    remaining -= piece;
    if (remaining == 0) break;
    if (followingFat) {
      const uint32_t next = fats.readFatEntryOf(cl);
      if (fats.classify(next) == NEXT_CLUSTER && fats.isValidCluster(next)) {
        cl = next;
        continue;
      }
      // The chain ends early, was freed or leads out of the volume: the rest
      // is assumed to follow on, as when the file is read for viewing.
      followingFat = false;
    }
    // A deleted file's clusters were all freed together; those of live files
    // written between its pieces are none of its data, so they are stepped over.
    cl = elem.has(Elem::DELETED) ? ChainCursor::nextFreeCluster(fats, cl) : cl + 1;
  }
  return complete;
}

void FATMapImpl::addFoundDirectory(uint64_t cl) {
  Elem own;
  Node listing = readDirectoryNode(cl, false, own);
  if (listing.Elems.empty()) return;
  if (Node* existing = findNode(cl)) {
    // The node was made from claims before its listing could be read: keep
    // what its children claimed by linking them into the fresh listing.
    for (const Elem& elem : existing->Elems) {
      if (!elem.isDirectory() || elem.linkKind() == Elem::TO) continue;
      if (elem.isPseudo() || cl == rootKey()) listing.Elems.push_back(elem);
      else linkElem(cl, listing, elem, 0);
    }
    existing->Elems = std::move(listing.Elems);
    existing->Parent = listing.Parent;
    // The fresh entries have not been linked or checked yet.
    existing->State = Node::ATTACHED;
  } else {
    Node* node = addPendingNode(cl, listing);
    linkUpwards(node, own);
  }
  reportPath(cl);
}

void FATMapImpl::addUnlinkedEntries() {
  const FAT_FS_PARAMS& params = drive_.params();
  const uint64_t perCluster = sectorsPerCluster_;
  const uint64_t dataLba = params.dataClusterLba;
  const uint64_t dataEnd = dataLba + uint64_t{drive_.clusterCount()} * perCluster;
  for (const DirectoryRun& run : directoryRuns_) {
    uint64_t start = run.startLba;
    uint64_t sectors = run.sectors;
    bool isFirst = run.isFirst;
    if (start >= dataEnd || sectors == 0) continue;
    if (start < dataLba) {
      if (start + sectors <= dataLba) continue;
      sectors -= dataLba - start;
      start = dataLba;
      isFirst = false;
    }
    if (isFirst) {
      // A run that opens a directory must lie where its "." says.
      if (run.dotCluster < 2 || dataLba + (uint64_t{run.dotCluster} - 2) * perCluster != start) continue;
    } else if ((start - dataLba) % perCluster != 0) {
      continue;
    }
    sectors = std::min(sectors, dataEnd - start);
    const uint64_t firstCluster = (start - dataLba) / perCluster + 2;
    const uint64_t clusters = (sectors + perCluster - 1) / perCluster;
    for (uint64_t cl = firstCluster; cl < firstCluster + clusters; ++cl) {
      if (!drive_.isVisited(cl)) addFoundDirectory(cl);
    }
  }
  checkIntegrity();
}

}  // namespace tree
