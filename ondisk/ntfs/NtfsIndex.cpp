/*
 * Decodes $I30 index structures. parseIndexRoot reads the fixed INDEX_ROOT header. walkIndexNode
 * reads the node header, then steps from the first entry to the end offset, checking each entry's
 * length, key and optional sub-node VCN against the node before handing it to the visitor. The
 * walk ends at the entry marked last, or fails on the first bad entry or on a false result from
 * the visitor.
 */
#include "ondisk/ntfs/NtfsIndex.h"

#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsRecord.h"

namespace ntfs {

namespace {

constexpr uint32_t kRootHeaderSize = 16;
constexpr uint32_t kIndexedTypeField = 0;
constexpr uint32_t kCollationField = 4;
constexpr uint32_t kRecordBytesField = 8;
constexpr uint32_t kClustersField = 12;

constexpr uint32_t kNodeHeaderSize = 16;
constexpr uint32_t kFirstEntryField = 0;
constexpr uint32_t kEntriesEndField = 4;

constexpr uint32_t kEntryReferenceField = 0;
constexpr uint32_t kEntryLengthField = 8;
constexpr uint32_t kEntryKeyLengthField = 10;
constexpr uint32_t kEntryFlagsField = 12;
constexpr uint32_t kEntryKeyOffset = 16;
constexpr uint32_t kEntryHeaderSize = 16;
constexpr uint32_t kSubNodeVcnSize = 8;

bool fail(const char* text) {
  DebugLog() << text << '\n';
  return false;
}

}  // namespace

bool parseIndexRoot(ConstArray value, IndexRootValue& root) {
  // The 16-byte header must be present.
  if (value.size() <= kRootHeaderSize - 1) return fail("NtfsFileParser(429)");
  root.indexedType = value.u32(kIndexedTypeField);
  root.collationRule = value.u32(kCollationField);
  root.indexRecordBytes = value.u32(kRecordBytesField);
  root.clustersPerIndexRecord = value.u8(kClustersField);
  return true;
}

bool walkIndexNode(ConstArray node, const IndexEntryVisitor& visit) {
  if (node.size() < kNodeHeaderSize) return fail("NtfsFileParser(453)");
  const uint32_t first = node.u32(kFirstEntryField);
  const uint32_t end = node.u32(kEntriesEndField);
  // A first entry below 16 would overlap the node header.
  if (first < kNodeHeaderSize) return fail("NtfsFileParser(455)");
  if (end > node.size()) return fail("NtfsFileParser(457)");
  uint32_t offset = first;
  for (;;) {
    // Guards the subtraction below against wrapping once offset has moved past end.
    if (end < offset) return fail("NtfsFileParser(459)");
    if (end - offset < kEntryHeaderSize) return fail("NtfsFileParser(461)");
    IndexEntry entry;
    entry.offset = offset;
    const uint64_t reference = node.u64(offset + kEntryReferenceField);
    // The low 48 bits hold the record number and the top 16 bits the sequence number.
    entry.fileReference = reference & kRecordNumberMask;
    entry.sequenceNumber = static_cast<uint16_t>(reference >> kSequenceNumberShift);
    entry.length = node.u16(offset + kEntryLengthField);
    entry.keyLength = node.u16(offset + kEntryKeyLengthField);
    entry.flags = node.u8(offset + kEntryFlagsField);
    // The entry may not extend past the end of the node's entries.
    if (entry.length > end - offset) return fail("NtfsFileParser(466)");
    // The header, the key and, with a sub-node, its VCN must fit the entry;
    // a length below the header would not move the walk on.
    const uint32_t needed = kEntryHeaderSize + entry.keyLength + (entry.hasSubNode() ? kSubNodeVcnSize : 0);
    if (entry.length < needed) return fail("NtfsFileParser(468)");
    entry.key = node.sub(offset + kEntryKeyOffset, entry.keyLength);
    // The sub-node VCN occupies the last 8 bytes of the entry, wherever the key ends.
    if (entry.hasSubNode()) entry.subNodeVcn = node.u64(offset + entry.length - kSubNodeVcnSize);
    if (!visit(entry)) return false;
    // The last-entry marker is visited first and only then ends the walk.
    if (entry.isLast()) return true;
    offset += entry.length;
  }
}

}  // namespace ntfs
