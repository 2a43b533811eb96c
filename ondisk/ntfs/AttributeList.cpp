/*
 * Splits an ATTRIBUTE_LIST value into its entries, stepping from byte 0 by each entry's own
 * length. Any entry that is shorter than the fixed fields, runs past the value, or whose name does
 * not fit stops the walk with false and one debug line. The vector is cleared first, so after a
 * failure it holds only the entries before the bad one.
 */
#include "ondisk/ntfs/AttributeList.h"

#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsRecord.h"

namespace ntfs {

namespace {
// Fixed fields up to and including the 2-byte attribute id at 24.
constexpr uint32_t kMinimalEntry = 26;
constexpr uint32_t kLengthField = 4;
constexpr uint32_t kNameLengthField = 6;
constexpr uint32_t kNameOffsetField = 7;
constexpr uint32_t kStartVcnField = 8;
constexpr uint32_t kReferenceField = 16;
constexpr uint32_t kIdField = 24;

bool fail(const char* text) {
  DebugLog() << text << '\n';
  return false;
}
}  // namespace

bool parseAttributeList(ConstArray value, std::vector<AttributeListEntry>& entries) {
  entries.clear();
  uint32_t offset = 0;
  while (offset < value.size()) {
    const uint32_t left = value.size() - offset;
    if (left < kMinimalEntry) return fail("NtfsFileParser(283)");
    AttributeListEntry entry;
    entry.type = value.u32(offset);
    entry.length = value.u16(offset + kLengthField);
    entry.nameLength = value.u8(offset + kNameLengthField);
    entry.nameOffset = value.u8(offset + kNameOffsetField);
    // Checked before anything past the fixed fields is used, so offset + length never passes the
    // value's end.
    if (entry.length > left) return fail("NtfsFileParser(286)");
    if (entry.nameOffset < kMinimalEntry) return fail("NtfsFileParser(290)");
    // The length must at least cover the name, and never be below the
    // minimum: that keeps the walk moving.
    if (entry.length < entry.nameOffset + 2u * entry.nameLength || entry.length < kMinimalEntry)
      return fail("NtfsFileParser(293)");
    entry.startVcn = value.u64(offset + kStartVcnField);
    // The mask keeps the record number and drops the rest of the reference.
    entry.recordNumber = value.u64(offset + kReferenceField) & kRecordNumberMask;
    entry.attributeId = value.u16(offset + kIdField);
    entries.push_back(entry);
    // Each accepted length is at least 26, so the offset grows on every pass and the loop ends.
    offset += entry.length;
  }
  return true;
}

}  // namespace ntfs
