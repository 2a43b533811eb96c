/*
 * Validates and reads the attribute headers of an NTFS file record. parseAttributeHeader checks
 * that a header fits the bytes in use, has a valid resident flag, and that its length covers the
 * fixed header for its form plus any name; the minimalHeader it records is then the lower bound
 * residentValue and nonResidentInfo use for the value or runlist offset. walkAttributes chains
 * headers by length from the record's first attribute to the end marker. Failures write a debug
 * line only while the file-record parser's logging is on.
 */
#include "ondisk/ntfs/NtfsAttribute.h"

#include <algorithm>

#include "main/DebugLog.h"
#include "main/Intl.h"

namespace ntfs {

namespace {

// Offsets inside an attribute header; 16 and 20 mean value length and offset for a resident
// attribute, while 16 is the start VCN for a non-resident one.
constexpr uint32_t kLengthField = 4;
constexpr uint32_t kNonResidentField = 8;
constexpr uint32_t kNameLengthField = 9;
constexpr uint32_t kNameOffsetField = 10;
constexpr uint32_t kFlagsField = 12;
constexpr uint32_t kValueLengthField = 16;
constexpr uint32_t kValueOffsetField = 20;
constexpr uint32_t kStartVcnField = 16;
constexpr uint32_t kRunlistOffsetField = 32;
constexpr uint32_t kCompressionUnitField = 34;
constexpr uint32_t kRealSizeField = 48;

constexpr uint32_t kResidentHeaderSize = 24;
constexpr uint32_t kNonResidentHeaderSize = 64;
// Compressed streams add the compressed size field.
constexpr uint32_t kCompressedHeaderSize = 72;

void fail(const char* text) {
  if (NtfsFileRecordParser::logging()) DebugLog() << text << '\n';
}

}  // namespace

bool parseAttributeHeader(ConstArray record, uint32_t offset, AttributeHeader& attribute) {
  const uint64_t size = record.size();
  // Only the type is needed to see the end marker, so four bytes are checked first.
  if (uint64_t{offset} + 4 > size) {
    fail("NtfsFileRecordParser(75)");
    return false;
  }
  attribute = AttributeHeader{};
  attribute.offset = offset;
  attribute.type = record.u32(offset);
  if (attribute.isEnd()) return true;

  uint32_t minimal = kResidentHeaderSize;
  if (uint64_t{offset} + kResidentHeaderSize > size) {
    fail("NtfsFileRecordParser(80)");
    return false;
  }
  attribute.length = record.u32(offset + kLengthField);
  // The attribute must end inside the record; a zero or too-small length is refused below against
  // the minimal header.
  if (uint64_t{offset} + attribute.length > size) {
    fail("NtfsFileRecordParser(82)");
    return false;
  }
  // Any resident flag other than 0 or 1 marks the header invalid.
  uint8_t nonResident = record.u8(offset + kNonResidentField);
  if (nonResident == 1) {
    attribute.resident = false;
    attribute.startVcn = record.u64(offset + kStartVcnField);
    minimal = kNonResidentHeaderSize;
    if (attribute.length < kNonResidentHeaderSize) {
      fail("NtfsFileRecordParser(91)");
      return false;
    }
    attribute.compressionUnit = record.u8(offset + kCompressionUnitField);
    // A nonzero compression unit needs the 72-byte header.
    if (attribute.compressionUnit != 0) minimal = kCompressedHeaderSize;
  } else if (nonResident != 0) {
    fail("NtfsFileRecordParser(96)");
    return false;
  }
  attribute.flags = record.u16(offset + kFlagsField);
  attribute.nameLength = record.u8(offset + kNameLengthField);
  attribute.nameOffset = record.u16(offset + kNameOffsetField);
  if (attribute.nameLength != 0) {
    if (attribute.nameOffset < minimal) {
      fail("NtfsFileRecordParser(103)");
      return false;
    }
    // A name can only raise the minimum: one at 64 with 4 units moves it to 72.
    minimal = attribute.nameOffset + 2u * attribute.nameLength;
  }
  attribute.minimalHeader = minimal;
  if (attribute.length < minimal) {
    fail("NtfsFileRecordParser(106)");
    return false;
  }
  return true;
}

bool residentValue(ConstArray record, const AttributeHeader& attribute, ResidentValue& value) {
  value = ResidentValue{};
  value.length = record.u32(attribute.offset + kValueLengthField);
  // An empty value succeeds with offset 0, without reading the value offset.
  if (value.length == 0) return true;
  uint32_t valueOffset = record.u16(attribute.offset + kValueOffsetField);
  if (valueOffset < attribute.minimalHeader) {
    fail("NtfsFileRecordParser(116)");
    return false;
  }
  // The value must end inside the attribute: offset 0x18 with length 0x30 in a 0x48-byte attribute
  // ends exactly at its end and is accepted.
  if (uint64_t{valueOffset} + value.length > attribute.length) {
    fail("NtfsFileRecordParser(117)");
    return false;
  }
  value.offset = attribute.offset + valueOffset;
  return true;
}

bool nonResidentInfo(ConstArray record, const AttributeHeader& attribute, NonResidentInfo& info) {
  info = NonResidentInfo{};
  uint32_t runlistOffset = record.u16(attribute.offset + kRunlistOffsetField);
  // A resident attribute has no runlist; its value sits where the offset would be read.
  if (attribute.resident || runlistOffset < attribute.minimalHeader) {
    fail("NtfsFileRecordParser(126)");
    return false;
  }
  if (runlistOffset >= attribute.length) {
    fail("NtfsFileRecordParser(127)");
    return false;
  }
  info.runlistOffset = attribute.offset + runlistOffset;
  // The runlist is taken to run from its offset to the attribute's end.
  info.runlistLength = attribute.length - runlistOffset;
  info.realSize = record.u64(attribute.offset + kRealSizeField);
  return true;
}

ConstArray attributeName(ConstArray record, const AttributeHeader& attribute) {
  // An empty view at the record's start, so callers need no special case.
  if (attribute.nameLength == 0) return ConstArray(record.data(), 0);
  // parseAttributeHeader keeps the name inside the attribute.
  return record.sub(attribute.offset + attribute.nameOffset, 2u * attribute.nameLength);
}

bool walkAttributes(ConstArray record, const FileRecordHeader& header, const AttributeVisitor& visit) {
  // Clipped to the buffer as well, in case bytes in use claims more than was read.
  ConstArray inUse = record.sub(0, std::min(header.bytesInUse, record.size()));
  uint32_t offset = header.firstAttribute;
  for (;;) {
    AttributeHeader attribute;
    if (!parseAttributeHeader(inUse, offset, attribute)) return false;
    if (attribute.isEnd()) return true;
    // A visitor that stops the walk still counts as a success.
    if (!visit(attribute)) return true;
    // Every accepted length is at least 24 bytes, so the walk always moves on.
    offset += attribute.length;
  }
}

std::string attributeTypeName(uint32_t type) {
  static const struct {
    uint32_t type;
    const char* name;
  } kNames[] = {
      {kAttrStandardInformation, N_("STANDARD_INFORMATION")},
      {kAttrAttributeList, N_("ATTRIBUTE_LIST")},
      {kAttrFileName, N_("FILE_NAME")},
      {kAttrObjectId, N_("OBJECT_ID")},
      {kAttrSecurityDescriptor, N_("SECURITY_DESCRIPTOR")},
      {kAttrVolumeName, N_("VOLUME_NAME")},
      {kAttrVolumeInformation, N_("VOLUME_INFORMATION")},
      {kAttrData, N_("DATA")},
      {kAttrIndexRoot, N_("INDEX_ROOT")},
      {kAttrIndexAllocation, N_("INDEX_ALLOCATION")},
      {kAttrBitmap, N_("BITMAP")},
      {kAttrReparsePoint, N_("REPARSE_POINT")},
      {kAttrEaInformation, N_("EA_INFORMATION")},
      {kAttrEa, N_("EA")},
      {kAttrPropertySet, N_("PROPERTY_SET")},
      {kAttrLoggedUtilityStream, N_("LOGGED_UTILITY_STREAM")},
  };
  // Linear lookup; an unlisted type such as 0x1000 is returned as "4096".
  for (const auto& entry : kNames)
    if (entry.type == type) return _(entry.name);
  return std::to_string(type);
}

}  // namespace ntfs
