#pragma once
// The $I30 directory index: the INDEX_ROOT value, node headers and the index
// entries of a node (in INDEX_ROOT or in an "INDX" record). Pure decoders; a
// failure is a false result plus one debug-log line.
#include <cstdint>
#include <functional>

#include "main/Array.h"

namespace ntfs {

// Where the node header starts in an INDEX_ROOT value and in an INDX record.
constexpr uint32_t kIndexRootNodeOffset = 16;
constexpr uint32_t kIndexRecordNodeOffset = 24;

constexpr uint8_t kIndexEntrySubNode = 0x1;
constexpr uint8_t kIndexEntryLast = 0x2;

struct IndexRootValue {
  uint32_t indexedType = 0;
  uint32_t collationRule = 0;
  uint32_t indexRecordBytes = 0;
  uint8_t clustersPerIndexRecord = 0;
};

bool parseIndexRoot(ConstArray value, IndexRootValue& root);

struct IndexEntry {
  uint32_t offset = 0;         // from the node header
  uint64_t fileReference = 0;  // record number only
  uint16_t sequenceNumber = 0; // of the record when the entry was written; 0 when not kept
  uint16_t length = 0;
  uint16_t keyLength = 0;
  uint8_t flags = 0;
  uint64_t subNodeVcn = 0;     // only with kIndexEntrySubNode
  ConstArray key;              // keyLength bytes at 16 (a FILE_NAME value in $I30)

  bool hasSubNode() const { return (flags & kIndexEntrySubNode) != 0; }
  bool isLast() const { return (flags & kIndexEntryLast) != 0; }
};

// Visits the entries of the node whose header starts `node` in order, the
// last-entry marker included. The visitor returns false to fail the walk.
// Each entry is checked against the node before it is visited.
using IndexEntryVisitor = std::function<bool(const IndexEntry&)>;
bool walkIndexNode(ConstArray node, const IndexEntryVisitor& visit);

}  // namespace ntfs
