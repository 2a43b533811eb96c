// The $I30 index of the current directory: INDEX_ROOT, then the INDX records
// of INDEX_ALLOCATION in index order, every VCN at most once.
#include <algorithm>
#include <set>

#include "main/DebugLog.h"
#include "main/FileTime.h"
#include "ntfs/NtfsFileParser.h"
#include "ondisk/ntfs/NtfsFileName.h"
#include "ondisk/ntfs/NtfsRecord.h"

namespace ntfs {

struct NtfsFileParser::IndexWalk {
  explicit IndexWalk(tree::Node& n) : node(n) {}
  tree::Node& node;
  uint64_t recordBytes = 0;
  uint64_t recordSectors = 0;
  uint64_t sectorsPerVcn = 0;
  uint64_t counter = 0;
  std::set<uint64_t> visited;
  bool allocationLoaded = false;
  RunlistReader* allocation = nullptr;
};

bool NtfsFileParser::readDirectory(tree::Node& node) {
  if (!isDirectory()) {
    DebugLog() << "NtfsFileParser(803)" << '\n';
    return false;
  }
  ConstArray value(indexRoot_.data(), static_cast<uint32_t>(indexRoot_.size()));
  IndexRootValue root;
  IndexWalk walk(node);
  bool ok = parseIndexRoot(value, root);
  const uint64_t sectorSize = drive_.sectorSize();
  // Index records are a few KiB; a size far beyond is damage, and would be
  // what each index record read allocates.
  if (ok && (root.indexRecordBytes == 0 || root.indexRecordBytes % sectorSize != 0 ||
             root.indexRecordBytes > kMaxIndexRecordBytes)) {
    DebugLog() << "NtfsFileParser(434)" << '\n';
    ok = false;
  }
  if (ok) {
    walk.recordBytes = root.indexRecordBytes;
    walk.recordSectors = root.indexRecordBytes / sectorSize;
    // Index records smaller than a cluster are addressed in 512-byte units.
    walk.sectorsPerVcn = root.indexRecordBytes >= drive_.clusterBytes()
                             ? drive_.sectorsPerCluster()
                             : std::max<uint64_t>(1, kRecordSectorSize / sectorSize);
    walk.allocation = &streamReader_;
    ok = walkIndexNode(walk, value.sub(kIndexRootNodeOffset), 0, false);
    if (!ok) DebugLog() << "NtfsFileParser(443)" << '\n';
  }
  if (!ok) DebugLog() << "NtfsFileParser(807)" << '\n';
  return ok;
}

bool NtfsFileParser::walkIndexNode(IndexWalk& walk, ConstArray node, int depth, bool torn) {
  return ntfs::walkIndexNode(node, [&](const IndexEntry& entry) {
    if (entry.hasSubNode()) {
      if (depth >= kMaxIndexDepth) {
        DebugLog() << "NtfsFileParser(478)" << '\n';
        return false;
      }
      std::vector<uint8_t> record;
      bool subNodeTorn = false;
      if (!readIndexRecord(walk, entry.subNodeVcn, record, subNodeTorn)) {
        DebugLog() << "NtfsFileParser(498)" << '\n' << "NtfsFileParser(478)" << '\n';
        return false;
      }
      ConstArray view(record.data(), static_cast<uint32_t>(record.size()));
      if (!walkIndexNode(walk, view.sub(kIndexRecordNodeOffset), depth + 1, subNodeTorn)) {
        DebugLog() << "NtfsFileParser(512)" << '\n' << "NtfsFileParser(478)" << '\n';
        return false;
      }
    }
    if (entry.isLast()) return true;
    if (!addIndexEntry(walk, entry, torn)) {
      DebugLog() << "NtfsFileParser(488)" << '\n';
      return false;
    }
    return true;
  });
}

bool NtfsFileParser::addIndexEntry(IndexWalk& walk, const IndexEntry& entry, bool torn) {
  FileNameValue name;
  if (!parseFileNameValue(entry.key, name)) {
    DebugLog() << "NtfsFileParser(520)" << '\n';
    return false;
  }
  const uint64_t index = walk.counter++;
  // The DOS name of a long name is listed too; the long one stands for both.
  if (name.nameSpace == kNamespaceDos) return true;
  // The root lists itself as "."; a directory is not its own child.
  if (entry.fileReference == current_) return true;
  tree::Elem elem(fileNameText(entry.key, name), entry.fileReference, index, name.realSize,
                  fileTimeToUnix(name.modificationTime));
  if (name.flags & kFileNameFlagDirectory) {
    elem.set(tree::Elem::DIRECTORY, true);
    elem.Size = 0;
  }
  elem.set(tree::Elem::SYSTEM, (name.flags & kFileNameFlagSystem) != 0);
  elem.set(tree::Elem::TORN, torn);
  elem.Generation = entry.sequenceNumber;
  elem.setLinkKind(tree::Elem::TO);
  walk.node.Elems.push_back(elem);
  return true;
}

bool NtfsFileParser::readIndexRecord(IndexWalk& walk, uint64_t vcn, std::vector<uint8_t>& record, bool& torn) {
  if (!walk.visited.insert(vcn).second) {
    DebugLog() << "NtfsFileParser(534)" << '\n';
    return false;
  }
  if (!walk.allocationLoaded) {
    StreamDescriptor allocation;
    if (!readStreamOf(kAttrIndexAllocation, indexName(), allocation)) {
      DebugLog() << "NtfsFileParser(313)" << '\n' << "NtfsFileParser(541)" << '\n';
      return false;
    }
    if (allocation.resident) {
      DebugLog() << "NtfsFileParser(315)" << '\n' << "NtfsFileParser(541)" << '\n';
      return false;
    }
    walk.allocation->setRunlist(std::move(allocation.runlist));
    walk.allocationLoaded = true;
  }
  record.assign(walk.recordBytes, 0);
  uint64_t first = 0;
  if (__builtin_mul_overflow(vcn, walk.sectorsPerVcn, &first) ||
      !walk.allocation->read(first, walk.recordSectors, record.data())) {
    DebugLog() << "NtfsFileParser(550)" << '\n';
    return false;
  }
  Array view(record.data(), static_cast<uint32_t>(record.size()));
  uint64_t storedVcn = 0;
  if (!checkIndexRecord(view, storedVcn)) {
    DebugLog() << "NtfsFileParser(502)" << '\n';
    return false;
  }
  if (storedVcn != vcn) {
    DebugLog() << "NtfsFileParser(504)" << '\n';
    return false;
  }
  // A torn index record still lists what the folder holds; its entries say
  // that they may be damaged.
  torn = !fixupMatches(view);
  if (torn) DebugLog() << "NtfsFileParser(506): " << "torn index record at VCN " << vcn << '\n';
  if (!applyFixup(view, true)) {
    DebugLog() << "NtfsFileParser(507)" << '\n';
    return false;
  }
  return true;
}

}  // namespace ntfs
