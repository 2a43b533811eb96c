/*
 * Presents a FAT volume as a tree map. The root listing is read in the constructor, later
 * directory nodes are read on demand through createNode, and file statuses come from
 * FATDrive::checkChain. File data is read through ChainCursor, which follows the FAT and, once the
 * chain stops giving valid clusters, goes on through consecutive clusters, or through free ones
 * for deleted files. The cursor keeps its file, step count and mode, so a forward read of the same
 * file resumes instead of walking again from the first cluster.
 */
#include "fat/FATMapImpl.h"

#include "fat/FatMapIterator.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "main/Intl.h"

namespace tree {

namespace {
// Cluster numbers in FAT start at 2, so key 1 cannot clash with a directory cluster.
constexpr uint64_t kFixedRootKey = 1;  // the FAT12/16 root region stands as cluster 1
}  // namespace

// ---- ChainCursor ----

uint64_t ChainCursor::nextFreeCluster(FatsReader& fats, uint64_t cl) {
  // Scans every cluster after cl; when no free cluster remains, it returns the first invalid
  // number reached.
  for (++cl; fats.isValidCluster(cl); ++cl)
    if (fats.classify(fats.readFatEntryOf(cl)) == FREE_CLUSTER) return cl;
  return cl;
}

void ChainCursor::start(uint64_t first, bool freeOnly) {
  freeOnly_ = freeOnly;
  first_ = first;
  steps_ = 0;
  current_ = first;
  // An invalid first cluster leaves the cursor ended at once.
  mode_ = fats_->isValidCluster(first) ? FOLLOW_FAT : ENDED;
}

void ChainCursor::step() {
  if (mode_ == FOLLOW_FAT) {
    const uint32_t next = fats_->readFatEntryOf(current_);
    if (fats_->isValidCluster(next)) {
      current_ = next;
    } else if (fats_->isValidCluster(nextAfter(current_))) {
      // The chain ends or breaks: assume the rest follows on.
      mode_ = CONTIGUOUS;
      current_ = nextAfter(current_);
    } else {
      mode_ = ENDED;
    }
  } else if (mode_ == CONTIGUOUS) {
    const uint64_t next = nextAfter(current_);
    if (fats_->isValidCluster(next)) current_ = next;
    else mode_ = ENDED;
  }
  ++steps_;
}

void ChainCursor::seek(uint64_t first, uint64_t k, bool freeOnly) {
  // A different file, a different mode or a backward seek restarts from the first cluster. A
  // forward seek continues, so reading clusters 0, 1, 2 in turn costs one step each.
  if (first != first_ || k < steps_ || freeOnly != freeOnly_) start(first, freeOnly);
  while (steps_ < k && mode_ != ENDED) step();
}

// ---- FATMapImpl ----

uint64_t FATMapImpl::rootKeyOf(const FAT_FS_PARAMS& params) {
  return params.rootDirEntries != 0 ? kFixedRootKey : params.rootDirCluster;
}

FATMapImpl::FATMapImpl(DriverPtr source, const FAT_FS_PARAMS& params, const Bitmap& fatCopyChoice,
                       std::vector<DirectoryRun> directoryRuns, std::vector<UnreadableRange> unreadable)
    : MapImpl(rootKeyOf(params), true, true),
      drive_(std::move(source), params, fatCopyChoice, std::move(unreadable)),
      sectorSize_(drive_.sectorSize()),
      sectorsPerCluster_(params.sectorsPerCluster),
      clusterBytes_(drive_.clusterBytes()),
      clusterBuffer_(clusterBytes_, 0),
      directoryRuns_(std::move(directoryRuns)),
      cursor_(drive_.fats()) {
  Node root(Node::ATTACHED, KEY_TOP);
  // The root node is added even when reading it fails, with whatever entries the read produced.
  drive_.readRootDirectory(root);
  addNode(rootKey(), root);
}

Node FATMapImpl::readDirectoryNode(uint64_t key, bool requireDot, Elem& own) {
  Node listing(Node::ATTACHED, KEY_NONE);
  bool deleted = false;
  const bool ok = drive_.readDirectoryChain(key, listing, deleted, requireDot, false, true);
  // A ".." cluster of 0 refers to the root in FAT, and KEY_NONE means no ".." was found; both
  // become the root key.
  if (listing.Parent == KEY_NONE || listing.Parent == 0) listing.Parent = rootKey();
  own = Elem(std::string(), key, NONE64, NONE64, TIME_UNKNOWN);
  own.set(Elem::DIRECTORY, true);
  own.set(Elem::DELETED, deleted);
  // A failed chain read still returns the entries parsed before the failure, flagged on the
  // directory's own entry.
  own.set(Elem::INVALID_DIRECTORY, !ok);
  own.setLinkKind(Elem::FROM);
  return listing;
}

Node* FATMapImpl::createNode(uint64_t key, Elem& out) {
  Node listing = readDirectoryNode(key, true, out);
  return addPendingNode(key, listing);
}

bool FATMapImpl::readEntry(uint64_t, Elem&) { return false; }  // FAT entries have no record of their own

void FATMapImpl::checkStatuses(Node& node) {
  for (Elem& elem : node.Elems) {
    // Directories, pseudo entries and empty files get no chain state here.
    if (elem.isDirectory() || elem.isPseudo() || elem.Size == 0) continue;
    bool unreadable = false;
    // The size is rounded up to whole sectors: 1000 bytes with 512-byte sectors gives 2.
    const uint64_t sectors = (elem.Size + sectorSize_ - 1) / sectorSize_;
    const bool ok = drive_.checkChain(elem.Address, sectors, elem.has(Elem::DELETED), unreadable);
    elem.setChainState(ok ? Elem::CHAIN_VALID : Elem::CHAIN_INVALID);
    elem.set(Elem::HAS_UNREADABLE, unreadable);
  }
  node.State = Node::STATUSES_CHECKED;
}

bool FATMapImpl::sameEntry(const Elem& listed, const Elem& claimed) {
  // Names are not compared: any listed directory matches a claimed directory that read as valid.
  return listed.isDirectory() && claimed.isDirectory() && !claimed.has(Elem::INVALID_DIRECTORY);
}

bool FATMapImpl::betterEntry(const Elem& a, const Elem& b) {
  // When both entries have the same deleted state, the newer one wins, and a tie goes to a.
  // Otherwise the entry that is not deleted wins.
  if (a.has(Elem::DELETED) == b.has(Elem::DELETED)) return a.Time >= b.Time;
  return !a.has(Elem::DELETED);
}

void FATMapImpl::entryInformation(std::ostream& stream, ElemRef ref, Node&, Elem& elem) {
  stream << "---\n" << _("FAT Status") << ":\t" << (elem.chainState() == Elem::CHAIN_VALID ? "GOOD_IN_FAT" : "BAD_IN_FAT")
         << "\n";
  drive_.entryInformationText(stream, ref.key, elem);
  stream << "---\n";
}

uint64_t FATMapImpl::elemLba(uint64_t address) {
  return drive_.isValidCluster(address) ? drive_.clusterLba(address) : NONE64;
}

void FATMapImpl::fsInformation(std::ostream& stream) {
  stream << _("FAT Drive Parameters") << ":\n" << drive_.params().text();
}

int FATMapImpl::readElemData(const Elem& elem, void* buffer, uint32_t length, uint64_t offset) {
  if (length == 0 || elem.Size == NONE64 || offset >= elem.Size) return 0;
  // Only the file's own bytes: the rest of its last cluster is not part of it.
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>({length, elem.Size - offset, INT_MAX}));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // With 4096-byte clusters, offset 10000 lies in cluster k = 2 at byte 1808.
  uint64_t k = offset / clusterBytes_;
  uint64_t pos = offset % clusterBytes_;
  uint32_t done = 0;
  while (done < wanted) {
    cursor_.seek(elem.Address, k, elem.has(Elem::DELETED));
    // -5 reports a chain that ran out or a failed read. Bytes already copied are not counted as
    // read.
    if (cursor_.ended()) return -5;
    const uint64_t n = std::min<uint64_t>(clusterBytes_ - pos, wanted - done);
    // Only the sectors up to the end of the wanted bytes are read: 100 bytes at byte 1808, with
    // 512-byte sectors, read ceil(1908/512) = 4 sectors.
    const uint64_t sectors = (pos + n + sectorSize_ - 1) / sectorSize_;
    if (!drive_.readClusters(cursor_.cluster(), clusterBuffer_.data(), sectors)) return -5;
    std::memcpy(out + done, clusterBuffer_.data() + pos, n);
    done += static_cast<uint32_t>(n);
    // Every cluster after the first is read from its start.
    pos = 0;
    ++k;
  }
  return static_cast<int>(wanted);
}

IteratorHandle FATMapImpl::createIterator(ElemRef ref, bool visibleOnly, bool directoriesOnly) {
  return std::make_shared<FatMapIteratorImpl>(*this, ref, visibleOnly, directoriesOnly);
}

std::vector<StatusFilter> FATMapImpl::statusFilters() const { return fatStatusFilters(); }
std::vector<FilterRow> FATMapImpl::filterRows() const { return fatFilterRows(); }
StatusGrade FATMapImpl::statusGrade(int code, bool deleted) const { return fatStatusGrade(code, deleted); }

void FATMapImpl::checkNodeIntegrity(uint64_t key, const Node& node) { checkFatNodeIntegrity(key, node); }

}  // namespace tree
